#pragma once

#include "platform/permission_probes.h"

namespace skimbolt {

// What the desktop lets the program do with other applications.
namespace DesktopPermissions {
// An X display with an EWMH window manager, XTEST and XInput2 2.0 or later.
bool accessibilityTrusted();
// Which of those is missing first; none when all are there.
ControlGap controlGap();
// The Composite extension, which window thumbnails need.
bool screenCaptureAvailable();
}  // namespace DesktopPermissions

}  // namespace skimbolt
