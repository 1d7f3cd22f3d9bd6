#pragma once

#include <QPointer>

#include "platform/window_grab.h"

class QWindow;

namespace skimbolt {

// The whole keyboard taken for one of our own shown windows, on Qt's connection: every key
// press, also one the window manager or another program has bound, comes to that window's
// focused widget, and the window keeps its focus. Given back by release(), destruction, the
// program's end and its crash handler.
class WindowKeyboardGrab : public WindowGrab {
    Q_OBJECT
public:
    explicit WindowKeyboardGrab(QObject* parent = nullptr);
    ~WindowKeyboardGrab() override;

    // False when the window is not on an X display or another program holds the keyboard.
    // Taking it for another window moves the grab there.
    bool grab(QWindow* window) override;
    // Gives the keyboard back at once; nothing when not held.
    void release() override;
    bool isGrabbed() const override { return held_; }

private:
    QPointer<QWindow> window_;
    bool held_ = false;
};

}  // namespace skimbolt
