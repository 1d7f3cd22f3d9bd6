#pragma once

#include <memory>

#include "voice/session/voice_controller.h"
#include "voice/session/voice_decision_phase.h"
#include "voice/session/voice_session_host.h"

namespace skimbolt {

// The session host the picker, the correction and the move work through, realised by the
// voice controller: its fields, flags, timers and speech.
class VoiceControllerHost final : public VoiceSessionHost {
public:
    // The controller comes after the decision it is given, so it is attached afterwards.
    void attach(VoiceController* controller) { controller_ = controller; }

    VoiceModel& model() override { return c().model(); }
    const std::vector<JumpTarget>& index() const override { return c().index(); }
    const std::vector<VocabAlias>& aliases() const override { return c().aliases(); }
    const VoiceUtterance& utterance() const override { return c().utterance(); }
    void scheduleClose(double seconds) override { c().scheduleClose(seconds); }
    void sendVoiceOutcome(const QString& outcome) override { c().sendVoiceOutcome(outcome); }
    void recordVoiceJump(const QString& title) override { c().recordVoiceJump(title); }
    void showPill() override { c().showPill(); }
    void resizePill() override { c().resizePill(); }

    int runToken() const override { return c().runToken(); }
    Clock& clock() override { return c().clock(); }
    void setAliases(std::vector<VocabAlias> aliases) override {
        c().setAliases(std::move(aliases));
    }
    bool choosing() const override { return c().choosing; }
    void setChoosing(bool on) override { c().choosing = on; }
    bool fixing() const override { return c().fixing; }
    void setFixing(bool on) override { c().fixing = on; }
    bool confirming() const override { return c().confirming; }
    void setConfirming(bool on) override { c().confirming = on; }
    void installKeyTap() override { c().installKeyTap(); }
    void removeKeyTap() override { c().removeKeyTap(); }
    void scheduleTimeout(double seconds, const QString& reason) override {
        c().scheduleTimeout(seconds, reason);
    }
    void stopCloseTimer() override { c().stopCloseTimer(); }
    void cancelSession(const QString& reason) override { c().cancelSession(reason); }
    void startChoiceSpeech(const QStringList& hints, ChoiceResult onResult,
                           ChoiceError onError) override {
        c().startChoiceSpeech(hints, std::move(onResult), std::move(onError));
    }
    void stopSpeech() override { c().stopSpeech(); }

private:
    VoiceController& c() const { return *controller_; }
    VoiceController* controller_ = nullptr;
};

// The decision phase with the host it works through, made before the controller it is given
// to and attached to it afterwards.
class VoiceDecisionBundle {
public:
    explicit VoiceDecisionBundle(VoiceDecisionServices services)
        : phase_(std::make_unique<VoiceDecisionPhase>(host_, std::move(services))) {}

    VoiceDecisionPhase& phase() { return *phase_; }
    void attach(VoiceController& controller) { host_.attach(&controller); }

private:
    VoiceControllerHost host_;
    std::unique_ptr<VoiceDecisionPhase> phase_;
};

}  // namespace skimbolt
