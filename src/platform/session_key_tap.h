#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>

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

    // Takes only Escape, Return and keypad Enter, keeping whatever the desktop grants; what it
    // refused ("Escape", "Caps Lock+Return", …), empty when every key is held.
    virtual QStringList takeSessionKeys() = 0;
    // Takes every key; false when the desktop refused.
    virtual bool takeKeyboard() = 0;
    virtual void release() = 0;
    virtual bool isHeld() const = 0;

Q_SIGNALS:
    // A taken key went down: its stored key code (0xFFFF when it has none) and the character
    // it types without modifiers (empty when it types none).
    void keyPressed(uint16_t keyCode, const QString& character);
};

}  // namespace skimbolt
