#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/voice_trigger.h"

namespace skimbolt {

class Clock;
class GlobalKeyListener;
class Timer;

// Recognises a clean double tap of one modifier key (the left or the right one, the same key
// both times). Pure: fed with the held modifier keys after each modifier change, key presses
// and the moment of each, it says when the gesture is complete. It never sees which key
// other than a modifier went down.
class DoubleTapRecognizer {
public:
    static constexpr int64_t kMaxHoldMs = 300;  // longest press of one tap, inclusive
    static constexpr int64_t kWindowMs = 350;   // first release to second release, inclusive

    void setTrigger(VoiceTrigger trigger);
    VoiceTrigger trigger() const { return trigger_; }

    // `heldKeys` are GlobalKeyListener::ModifierKey bits after the change. True when this
    // change completes a double tap.
    bool modifiersChanged(uint32_t heldKeys, int64_t nowMs);
    // A key that is no modifier went down: spoils the tap in progress and a pending first tap.
    void keyDown();

    // The two physical keys of a trigger (none for off).
    static uint32_t triggerKeys(VoiceTrigger trigger);

private:
    VoiceTrigger trigger_ = VoiceTrigger::command;
    uint32_t previousHeld_ = 0;
    int64_t downAt_ = 0;
    bool tapDirty_ = true;
    int64_t lastCleanTap_ = 0;
    bool hasCleanTap_ = false;
    uint32_t lastCode_ = 0;
};

// The voice trigger on the desktop: listens to the shared key listener and runs `onDoubleTap`
// (later, from the event loop) when the chosen modifier is double-tapped. A watchdog starts
// the listener again every 20 s when the display connection broke.
class RightCommandDoubleTap : public QObject {
    Q_OBJECT
public:
    using Trigger = VoiceTrigger;
    static constexpr std::chrono::seconds kWatchdogPeriod{20};

    RightCommandDoubleTap(Clock& clock, GlobalKeyListener* listener, QObject* parent = nullptr);
    ~RightCommandDoubleTap() override;

    Trigger trigger() const { return recognizer_.trigger(); }
    void setTrigger(Trigger trigger) { recognizer_.setTrigger(trigger); }
    void setOnDoubleTap(std::function<void()> action) { onDoubleTap_ = std::move(action); }

    // (Re)arms for the current trigger; disarms for off.
    void install();
    void stop();
    bool isArmed() const { return armed_; }
    void checkTapHealth();

private:
    Clock& clock_;
    QPointer<GlobalKeyListener> listener_;
    DoubleTapRecognizer recognizer_;
    std::function<void()> onDoubleTap_;
    std::unique_ptr<Timer> watchdog_;
    std::vector<QMetaObject::Connection> connections_;
    bool armed_ = false;
};

}  // namespace skimbolt
