#pragma once

#include <QObject>

class QWindow;

namespace skimbolt {

// The whole keyboard taken for one of our own shown windows: every key press, also one the
// window manager or another program has bound, comes to that window's focused widget, and the
// window keeps its focus. Given back by release(), destruction, the program's end and its
// crash handler. Main thread only.
class WindowGrab : public QObject {
public:
    using QObject::QObject;
    ~WindowGrab() override = default;

    // False when the window is not on the display or another program holds the keyboard.
    // Taking it for another window moves the grab there.
    virtual bool grab(QWindow* window) = 0;
    // Gives the keyboard back at once; nothing when not held.
    virtual void release() = 0;
    virtual bool isGrabbed() const = 0;

    // The desktop's grab, owned by `parent`.
    static WindowGrab* create(QObject* parent);
};

}  // namespace skimbolt
