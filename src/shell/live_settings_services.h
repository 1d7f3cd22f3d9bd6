#pragma once

#include "settings/settings_inline_view.h"

namespace skimbolt {

// What the settings screen works with on the desktop: the permission probes, the autostart
// entry, the update checker, the installed speech models and microphones, the statistics, the
// leaderboard and message boxes.
SettingsInlineView::Services liveSettingsServices();

}  // namespace skimbolt
