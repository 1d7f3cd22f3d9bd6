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
    RunningApp owner;  // its application; unknown when pid is not set
};

// The desktop's windows as the window model knows them from the window manager's events: no
// question waits for an answer. Main thread only (the model lives there); a thread of its own
// takes a copy. Empty without a display or a window manager that lists its windows.
namespace WindowList {

// Ordinary windows that are not minimised and sit on the current desktop or on all of them,
// front to back.
std::vector<OnScreenWindow> onScreenWindows();
// The application of the active window.
std::optional<RunningApp> activeApplication();
// How many desktops the window manager keeps; nothing when it does not say.
std::optional<int> desktopCount();
// Every process with a managed window, in the window manager's list order.
std::vector<RunningApp> runningApplications();

}  // namespace WindowList

}  // namespace skimbolt
