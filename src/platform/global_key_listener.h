#pragma once

#include <QObject>
#include <cstdint>
#include <optional>

namespace skimbolt {

// Keys pressed anywhere on the desktop, whichever program receives them (listen
// only, nothing is swallowed). It tells which modifier keys are held and that some other key
// went down, never which one: it is no key logger.
class GlobalKeyListener : public QObject {
    Q_OBJECT
public:
    // One bit per physical modifier key held.
    enum ModifierKey : uint32_t {
        leftControl = 1u << 0,
        rightControl = 1u << 1,
        leftShift = 1u << 2,
        rightShift = 1u << 3,
        leftAlt = 1u << 4,
        rightAlt = 1u << 5,
        leftSuper = 1u << 6,
        rightSuper = 1u << 7,
        capsLock = 1u << 8,
        numLock = 1u << 9,
    };

    using QObject::QObject;
    ~GlobalKeyListener() override = default;

    // False when the desktop cannot report such events (then nothing is emitted).
    virtual bool start() = 0;
    virtual void stop() = 0;
    // False once the desktop connection broke (or before start()); start() connects again.
    virtual bool isRunning() const = 0;
    // The modifier keys held now (ModifierKey bits).
    virtual uint32_t heldModifierKeys() const = 0;
    // When the desktop says the change or key being reported now happened, in milliseconds of
    // a steady clock of its own (only differences between two mean anything); none when it does
    // not say. Read while handling a signal: a tap read late, behind a busy moment of ours or of
    // the desktop's, is timed as it happened, not as it was read.
    virtual std::optional<int64_t> eventTimeMs() const { return std::nullopt; }

    // Held keys as modifier bits, left and right merged, locks left out: command (Super) 1,
    // option (Alt) 2, control 4, shift 8.
    static uint32_t modifierFlags(uint32_t heldKeys) {
        uint32_t flags = 0;
        if (heldKeys & (leftSuper | rightSuper)) flags |= 1;
        if (heldKeys & (leftAlt | rightAlt)) flags |= 2;
        if (heldKeys & (leftControl | rightControl)) flags |= 4;
        if (heldKeys & (leftShift | rightShift)) flags |= 8;
        return flags;
    }

Q_SIGNALS:
    // A modifier key (Caps Lock and Num Lock included) went down or up; `heldKeys` are the
    // ModifierKey bits held after the change.
    void modifiersChanged(uint32_t heldKeys);
    // A key that is no modifier went down.
    void keyPressed();
};

}  // namespace skimbolt
