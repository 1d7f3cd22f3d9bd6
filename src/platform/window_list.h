#pragma once

#include <sys/types.h>

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/running_app.h"

namespace skimbolt {

// One ordinary top-level window the user can see now.
struct OnScreenWindow {
    uint32_t window = 0;
    pid_t pid = -1;
    QString title;
    QString wmClass;     // the class part of WM_CLASS
    QString wmInstance;  // the instance part of WM_CLASS
};

// The desktop's windows as the window manager lists them now, each call asking afresh. Any
// thread; empty without a display or a window manager that lists its windows.
namespace WindowList {

// Ordinary windows that are not hidden and sit on the current desktop or on all of them,
// front to back.
std::vector<OnScreenWindow> onScreenWindows();
// The application of the active window.
std::optional<RunningApp> activeApplication();
// How many desktops the window manager keeps; nothing when it does not say.
std::optional<int> desktopCount();
// Every process with a managed window, in the window manager's list order.
std::vector<RunningApp> runningApplications();
// The application a window of that process and class belongs to.
RunningApp applicationOf(const OnScreenWindow& window);

}  // namespace WindowList

}  // namespace skimbolt
