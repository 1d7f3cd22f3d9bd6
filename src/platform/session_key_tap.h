#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

#include "platform/modifier_flags.h"

namespace skimbolt {

// The keys a floating session panel takes without taking the focus: either a few keys
// (Escape, Return, keypad Enter) while everything else still reaches the front application,
// or the whole keyboard. Released on every exit path: release(), destruction, the program's
// end and its crash handler.
class SessionKeyTap : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SessionKeyTap() override = default;

    // The desktop's key tap.
    static std::unique_ptr<SessionKeyTap> create();

    // Asks for only Escape, Return and keypad Enter, keeping whatever the desktop grants. The
    // desktop's answers are not waited for: what it refused comes as refused().
    virtual void takeSessionKeys() = 0;
    // Asks for every key; a refusal comes as refused().
    virtual void takeKeyboard() = 0;
    // Gives back every key taken, also those whose answer has not come.
    virtual void release() = 0;
    // Asked for or held: until release(), or until everything asked for was refused.
    virtual bool isHeld() const = 0;

Q_SIGNALS:
    // A taken key went down: its stored key code (0xFFFF when it has none), the modifiers held
    // and the character it types with Shift, Caps Lock and AltGr as held (empty when it types
    // none, and for the few keys of a session).
    void keyPressed(uint16_t keyCode, ModifierFlags modifiers, const QString& character);
    // The desktop refused keys asked for since the last release(): the session keys it refused
    // ("Escape", "Caps Lock+Return", …), none named for the whole keyboard. isHeld() tells
    // whether others are held.
    void refused(const QStringList& keys);
};

}  // namespace skimbolt
