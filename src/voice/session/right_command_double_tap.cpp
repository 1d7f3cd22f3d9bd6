#include "voice/session/right_command_double_tap.h"

#include "core/debug_log.h"
#include "platform/clock.h"
#include "platform/global_key_listener.h"
#include "platform/main_thread.h"

namespace skimbolt {

namespace {
using Key = GlobalKeyListener::ModifierKey;
// The four modifier families a spoiling press is checked against (locks are left out).
constexpr uint32_t kFamilies[] = {
    Key::leftSuper | Key::rightSuper,
    Key::leftAlt | Key::rightAlt,
    Key::leftControl | Key::rightControl,
    Key::leftShift | Key::rightShift,
};
constexpr uint32_t kAllFamilies = kFamilies[0] | kFamilies[1] | kFamilies[2] | kFamilies[3];
}  // namespace

uint32_t DoubleTapRecognizer::triggerKeys(VoiceTrigger trigger) {
    switch (trigger) {
        case VoiceTrigger::command:
            return kFamilies[0];
        case VoiceTrigger::option:
            return kFamilies[1];
        case VoiceTrigger::shift:
            return kFamilies[3];
        case VoiceTrigger::off:
            return 0;
    }
    return 0;
}

DoubleTapRecognizer::DoubleTapRecognizer()
    : ModifierDoubleTap({.watchedKeys = kAllFamilies,
                         .maxHoldMs = kMaxHoldMs,
                         .maxGapMs = kWindowMs,
                         .spoiledTapDropsWaitingTap = true}) {
    setTriggerKeys(triggerKeys(trigger_));
}

void DoubleTapRecognizer::setTrigger(VoiceTrigger trigger) {
    trigger_ = trigger;
    setTriggerKeys(triggerKeys(trigger));
}

RightCommandDoubleTap::RightCommandDoubleTap(Clock& clock, GlobalKeyListener* listener,
                                             QObject* parent)
    : QObject(parent), clock_(clock), listener_(listener) {}

RightCommandDoubleTap::~RightCommandDoubleTap() {
    stop();
}

void RightCommandDoubleTap::stop() {
    if (watchdog_) watchdog_->stop();
    watchdog_.reset();
    for (const auto& c : connections_) QObject::disconnect(c);
    connections_.clear();
    armed_ = false;
}

void RightCommandDoubleTap::install() {
    stop();
    if (trigger() == Trigger::off) return;
    if (!listener_ || !listener_->start()) {
        debugLog(
            QStringLiteral("voice: double-tap monitor failed (no key events on this display)"));
        return;
    }
    recognizer_.setTrigger(trigger());
    connections_.push_back(connect(listener_, &GlobalKeyListener::keyPressed, this,
                                   [this] { recognizer_.keyDown(); }));
    connections_.push_back(
        connect(listener_, &GlobalKeyListener::modifiersChanged, this, [this](uint32_t held) {
            // Timed as the desktop saw the keys when it says (our own busy moments between two
            // reads would stretch a quick tap), else on the monotonic clock: a wall clock set or
            // stepped between the two taps would make or spoil a gesture.
            const int64_t when = listener_->eventTimeMs().value_or(clock_.monotonicMs());
            if (!recognizer_.modifiersChanged(held, when)) return;
            QPointer<RightCommandDoubleTap> self(this);
            onMain([self] {
                if (self && self->onDoubleTap_) self->onDoubleTap_();
            });
        }));
    armed_ = true;
    debugLog(QStringLiteral("voice: double-tap monitor installed (left or right)"));
    watchdog_ = clock_.createTimer();
    watchdog_->start(kWatchdogPeriod, true, [this] { checkTapHealth(); });
}

void RightCommandDoubleTap::checkTapHealth() {
    if (!armed_ || trigger() == Trigger::off) return;
    if (!listener_) return;
    // A listener whose connection broke has stopped itself; starting it connects anew and
    // selects the events again.
    if (!listener_->isRunning()) {
        debugLog(QStringLiteral("voice: gesture tap invalidated - reinstalling"));
        install();
    }
}

}  // namespace skimbolt
