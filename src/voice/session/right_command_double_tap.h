#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/modifier_double_tap.h"
#include "core/voice_trigger.h"

namespace skimbolt {

class Clock;
class GlobalKeyListener;
class Timer;

// The voice trigger's double tap: a clean double tap of one modifier key of the chosen family
// (the left or the right one, the same key both times), fed with GlobalKeyListener::ModifierKey
// bits. It never sees which key other than a modifier went down.
class DoubleTapRecognizer : public ModifierDoubleTap {
public:
    static constexpr int64_t kMaxHoldMs = 300;  // longest press of one tap, inclusive
    static constexpr int64_t kWindowMs = 350;   // first release to second release, inclusive

    DoubleTapRecognizer();

    void setTrigger(VoiceTrigger trigger);
    VoiceTrigger trigger() const { return trigger_; }

    // The two physical keys of a trigger (none for off).
    static uint32_t triggerKeys(VoiceTrigger trigger);

private:
    VoiceTrigger trigger_ = VoiceTrigger::command;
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
