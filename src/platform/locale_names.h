#pragma once

#include <QString>

namespace skimbolt {

// The name of a locale ("en-US", "de_DE") in the current user's language ("English (United
// States)"), or nothing when the locale data has no name for it.
QString localeDisplayName(const QString& identifier);

}  // namespace skimbolt
