#pragma once

#include <sys/types.h>

#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/running_app.h"

namespace skimbolt {

// Another application's top-level window as the window system names it.
using WindowId = uint64_t;

// Reading and raising other applications' windows (in place of Accessibility window
// elements): what the window manager knows of each top-level window. Every request reports a
// numeric result, 0 for success. Main thread only.
class WindowAccess {
public:
    // The results of the focus step's requests, each 0 for success.
    struct FocusResults {
        int main = 0;
        int focus = 0;
        int raise = 0;
        int front = 0;
    };

    virtual ~WindowAccess() = default;

    // The desktop's windows on the main thread's connection, made on first use.
    static WindowAccess& shared();

    // Whether other applications' windows can be read and driven at all.
    virtual bool isTrusted() = 0;
    // The same answer handed to `then`, on this thread; where it must be asked of the server,
    // without the caller waiting for it.
    virtual void whenTrustKnown(std::function<void(bool)> then) { then(isTrusted()); }
    // The process's top-level windows, front to back; nothing when the list cannot be read.
    virtual std::optional<std::vector<WindowId>> windows(pid_t pid) = 0;
    // The top-level windows of every process of the application (RunningApp::isSameApplication),
    // front to back.
    virtual std::optional<std::vector<WindowId>> applicationWindows(const RunningApp& app) {
        return windows(app.pid);
    }
    // Whether the window is an ordinary document window (not a dialog, panel or menu).
    virtual std::optional<bool> isStandard(WindowId window) = 0;
    virtual std::optional<QString> title(WindowId window) = 0;
    // Origin and size in screen pixels, origin at the top left of the screen.
    virtual std::optional<QRect> frame(WindowId window) = 0;
    virtual std::optional<bool> isMinimized(WindowId window) = 0;
    virtual int setMinimized(WindowId window, bool minimized) = 0;
    // The window that has the keyboard focus, when it belongs to the process.
    virtual std::optional<WindowId> focusedWindow(pid_t pid) = 0;
    // The process's front window that is not minimised.
    virtual std::optional<WindowId> mainWindow(pid_t pid) = 0;
    // Brings the window and its application to the front and gives it the focus.
    virtual FocusResults focusWindow(pid_t pid, WindowId window) = 0;

    // The same answers handed to `then` on this thread; where the window system must be asked,
    // without the caller waiting for it (a busy display answers late).
    virtual void whenMinimizedKnown(WindowId window,
                                    std::function<void(std::optional<bool>)> then) {
        then(isMinimized(window));
    }
    // setMinimized(window, false)'s error code.
    virtual void unminimizeThen(WindowId window, std::function<void(int)> then) {
        then(setMinimized(window, false));
    }
    virtual void focusWindowThen(pid_t pid, WindowId window,
                                 std::function<void(FocusResults)> then) {
        then(focusWindow(pid, window));
    }
    // The process's focused window (on X11 also one of another process of its application),
    // else its main window, and that window's title.
    virtual void whenFocusedKnown(
        pid_t pid, std::function<void(std::optional<WindowId>, std::optional<QString>)> then) {
        std::optional<WindowId> focused = focusedWindow(pid);
        if (!focused) focused = mainWindow(pid);
        then(focused, focused ? title(*focused) : std::nullopt);
    }

    // What isStandard, title and frame give, for several windows at once: a window system may
    // ask about all of them before reading any answer.
    struct Facts {
        std::optional<bool> standard;
        std::optional<QString> title;
        std::optional<QRect> frame;
    };
    virtual std::vector<Facts> facts(const std::vector<WindowId>& windows) {
        std::vector<Facts> result;
        result.reserve(windows.size());
        for (const WindowId w : windows) result.push_back(Facts{isStandard(w), title(w), frame(w)});
        return result;
    }
};

}  // namespace skimbolt
