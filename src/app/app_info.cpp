/*
 * Takes the version and build number from macros set at compile time.
 */
#include "app/app_info.h"

namespace skimbolt {

AppInfo AppInfo::current() {
    return {QStringLiteral(SKIMBOLT_VERSION), QStringLiteral(SKIMBOLT_BUILD_NUMBER)};
}

}  // namespace skimbolt
