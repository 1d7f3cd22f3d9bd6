#pragma once

#include <QObject>
#include <QString>
#include <cstdint>

#include "platform/modifier_flags.h"

namespace skimbolt {

// The whole keyboard taken for one of our panels: while held, every key press reaches the
// holder and no other program, and no window's focus changes. Released on every exit path:
// release(), destruction, the program's end and its crash handler.
class KeyboardGrab : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~KeyboardGrab() override = default;

    // Asks for the keyboard without waiting for the desktop's answer; a refusal (another
    // program holds it, or there is no display) comes as refused(). Asking again while asked
    // or held does nothing.
    virtual void grab() = 0;
    // Gives the keyboard back, also when the answer to grab() has not come yet.
    virtual void release() = 0;
    // Asked for or held: from grab() until release(), refused() or lost().
    virtual bool isGrabbed() const = 0;
    // Hands the key press being reported now on to the window with the focus, as if the
    // keyboard had not been taken, and takes the keyboard again (a refusal then comes as
    // lost()).
    virtual void passOn() {}

Q_SIGNALS:
    // A key went down while grabbed: its stored key code (0xFFFF when the key has none) and
    // the modifiers held.
    void keyPressed(uint16_t keyCode, ModifierFlags modifiers);
    // The same press in full: whether it is the key's auto-repeat, and the text the key types
    // with Shift, Caps Lock, Num Lock and AltGr applied, not Ctrl, Alt or Super (empty when it
    // types none). Emitted after keyPressed.
    void keyDown(uint16_t keyCode, ModifierFlags modifiers, bool autorepeat, const QString& text);
    // The grab ended without release(): another program or the desktop took it away.
    void lost();
    // The desktop refused the grab asked for: the keyboard was never taken.
    void refused();
};

}  // namespace skimbolt
