#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "platform/running_app.h"

namespace skimbolt {

// Synthetic key input into whatever application is in front (XTest on its own connection).
// One instance per worker thread; every call blocks until the server has the events.
class SyntheticKeyboard {
public:
    enum class Key { find, down, enter, closeTab, copy };  // Ctrl+F, Down, Return, Ctrl+W, Ctrl+C

    virtual ~SyntheticKeyboard() = default;

    // The application of the active window, read on this keyboard's own connection.
    virtual std::optional<RunningApp> frontmostApplication() = 0;
    virtual bool tap(Key key) = 0;
    // Types the text as it stands; characters the keymap lacks go through a spare keycode.
    virtual bool type(const QString& text) = 0;
    // One physical key (a stored key code) going down or up, with no modifier added.
    virtual bool postKey(uint16_t keyCode, bool down) {
        (void)keyCode;
        (void)down;
        return false;
    }
    // Why the last call failed.
    virtual QString lastError() const = 0;

    // A keyboard on a new connection to the display; none without one.
    static std::unique_ptr<SyntheticKeyboard> open();
};

// Virtual desktops and whole-application window requests (EWMH). Main thread only.
class DesktopControl {
public:
    virtual ~DesktopControl() = default;
    // Switches to the desktop with this 0-based index; false when the request failed.
    virtual bool switchToDesktop(int index) = 0;
    // Asks every ordinary window of the process to close, as its close button would.
    virtual bool closeWindows(pid_t pid) = 0;
    // Asks the window manager to close one window of the process, as its close button would:
    // the active window when it is the process's, else its topmost ordinary one.
    virtual bool closeFrontWindow(pid_t pid) = 0;

    static DesktopControl& shared();
};

}  // namespace skimbolt
