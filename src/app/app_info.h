#pragma once

#include <QString>

namespace skimbolt {

// The running program's marketing version ("1.4.2") and build number ("57").
struct AppInfo {
    QString version;
    QString build;

    static AppInfo current();
};

}  // namespace skimbolt
