#pragma once

#include <sys/types.h>

#include <QString>
#include <optional>
#include <vector>

#include "platform/running_app.h"
#include "platform/window_list.h"

namespace skimbolt {

namespace X11WindowList {

// Normal windows (or windows without a type) that are not hidden and sit on the current
// desktop or on all of them, front to back, read on a connection of its own. Any thread;
// empty without a display or an EWMH window manager.
std::vector<OnScreenWindow> onScreenWindows();

// The application of the active window, read on a connection of its own. Any thread.
std::optional<RunningApp> activeApplication();
// How many desktops the window manager keeps (_NET_NUMBER_OF_DESKTOPS); nothing when it does
// not say. Any thread: reads on a connection of its own.
std::optional<int> desktopCount();

// Every process with a managed window, in the window manager's list order. Any thread.
std::vector<RunningApp> runningApplications();

}  // namespace X11WindowList

}  // namespace skimbolt
