#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <QString>
#include <optional>
#include <string>
#include <utility>

#include "platform/linux/x11_connection.h"
#include "platform/running_app.h"

namespace skimbolt {

// Ties windows to the running applications that own them: the window's _NET_WM_PID and
// WM_CLASS, the process's executable, and the desktop entry that starts it.
namespace X11RunningApps {

// The application of a top-level window; nothing when the window names no process.
std::optional<RunningApp> forWindow(X11Connection& x, xcb_window_t window);
// The application of a process whose window has the given WM_CLASS class and instance.
RunningApp describe(pid_t pid, const QString& wmClass, const QString& wmInstance);
// The process's window-class pair from WM_CLASS ("instance", "Class").
std::optional<std::pair<QString, QString>> wmClass(X11Connection& x, xcb_window_t window);
// The ("instance", "Class") pair of a WM_CLASS property's bytes.
std::pair<QString, QString> splitWmClass(const std::string& text);
std::optional<pid_t> windowPid(X11Connection& x, xcb_window_t window);
// The window's title: _NET_WM_NAME, else WM_NAME (Latin-1 unless typed UTF8_STRING); nothing when
// it has neither.
std::optional<QString> windowTitle(X11Connection& x, xcb_window_t window);

// A window's title asked for at once and read when wanted: the titles of many windows then
// share one round trip.
class TitleRead {
public:
    TitleRead(X11Connection& x, xcb_window_t window);
    std::optional<QString> title();

private:
    X11Connection& x_;
    X11PropertyRead modern_, legacy_;
};

}  // namespace X11RunningApps

}  // namespace skimbolt
