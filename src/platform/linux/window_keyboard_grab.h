#pragma once

#include <QObject>
#include <QPointer>

class QWindow;

namespace skimbolt {

// The whole keyboard taken for one of our own shown windows, on Qt's connection: every key
// press, also one the window manager or another program has bound, comes to that window's
// focused widget, and the window keeps its focus. Given back by release(), destruction, the
// program's end and its crash handler.
class WindowKeyboardGrab : public QObject {
    Q_OBJECT
public:
    explicit WindowKeyboardGrab(QObject* parent = nullptr);
    ~WindowKeyboardGrab() override;

    // False when the window is not on an X display or another program holds the keyboard.
    // Taking it for another window moves the grab there.
    bool grab(QWindow* window);
    // Gives the keyboard back at once; nothing when not held.
    void release();
    bool isGrabbed() const { return held_; }

private:
    QPointer<QWindow> window_;
    bool held_ = false;
};

}  // namespace skimbolt
