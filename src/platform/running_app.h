#pragma once

#include <sys/types.h>

#include <QString>

namespace skimbolt {

// A running application as the desktop shows it (in place of a macOS running application).
struct RunningApp {
    pid_t pid = -1;
    QString appId;        // desktop-file id without ".desktop", else the WM_CLASS class
    QString name;         // the desktop entry's Name, else the WM_CLASS class
    QString exe;          // /proc/<pid>/exe
    QString desktopFile;  // full path of the desktop entry, when one was found
    QString wmClass;      // WM_CLASS class of its first window
    QString wmInstance;   // WM_CLASS instance name of that window

    bool isValid() const { return pid > 0; }
    // Whether both are one application as the desktop starts it: one process, or processes
    // of one desktop entry, or (without an entry) of one window class. A terminal that runs a
    // process per window is still one application.
    bool isSameApplication(const RunningApp& other) const {
        if (pid > 0 && pid == other.pid) return true;
        if (!desktopFile.isEmpty() || !other.desktopFile.isEmpty())
            return desktopFile == other.desktopFile;
        return !appId.isEmpty() && appId == other.appId;
    }
    bool operator==(const RunningApp&) const = default;
};

}  // namespace skimbolt
