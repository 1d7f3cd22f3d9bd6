#pragma once

#include <QObject>
#include <QString>
#include <cstdint>

namespace skimbolt {

// The whole keyboard taken for one of our panels: while held, every key press reaches the
// holder and no other program, and no window's focus changes. Released on every exit path:
// release(), destruction, the program's end and its crash handler.
class KeyboardGrab : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~KeyboardGrab() override = default;

    // Takes the keyboard; false when the desktop refused (another program holds it). Taking
    // it again while held does nothing and succeeds.
    virtual bool grab() = 0;
    virtual void release() = 0;
    virtual bool isGrabbed() const = 0;
    // Hands the key press being reported now on to the window with the focus, as if the
    // keyboard had not been taken, and takes the keyboard again.
    virtual void passOn() {}

Q_SIGNALS:
    // A key went down while grabbed: its stored key code (0xFFFF when the key has none) and
    // the modifiers held (command 1, option 2, control 4, shift 8).
    void keyPressed(uint16_t keyCode, uint32_t modifiers);
    // The same press in full: whether it is the key's auto-repeat, and the text the key types
    // under the modifiers and locks in effect (empty when it types none). Emitted after
    // keyPressed.
    void keyDown(uint16_t keyCode, uint32_t modifiers, bool autorepeat, const QString& text);
    // The grab ended without release(): another program or the desktop took it away.
    void lost();
};

}  // namespace skimbolt
