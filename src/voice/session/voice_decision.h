#pragma once

#include <QString>
#include <map>
#include <utility>
#include <vector>

#include "core/vocab_alias.h"
#include "platform/speech_recognition.h"
#include "voice/session/voice_session_rules.h"
#include "voice/understanding/jump_target.h"

namespace skimbolt {

class VoiceModel;

// What one utterance produced, per recognition engine.
struct VoiceUtterance {
    struct Final {
        QString text;
        double confidence = 0;
        // Each word's posterior, when the engine gave them: `confidence` is their mean.
        std::vector<double> words;
        // Where each word was heard and how well the audio fits it, when the engine says.
        std::vector<SpeechResult::Span> spans;
    };
    std::map<QString, QString> partials;  // engine → its latest non-empty partial
    std::map<QString, Final> finals;      // engine → its non-empty final
    QString lastText;                     // the longest partial, shown while speaking
};

// The session as the decision phase sees it: the controller implements it.
class VoiceDecisionHost {
public:
    virtual ~VoiceDecisionHost() = default;
    virtual VoiceModel& model() = 0;
    // The session's voice targets (possibly empty when the index was late).
    virtual const std::vector<JumpTarget>& index() const = 0;
    virtual const std::vector<VocabAlias>& aliases() const = 0;
    virtual const VoiceUtterance& utterance() const = 0;
    // Hides the pill after `seconds`, replacing any pending close or time-out.
    virtual void scheduleClose(double seconds) = 0;
    virtual void sendVoiceOutcome(const QString& outcome) = 0;
    // Counts a voice jump to `title` in the statistics.
    virtual void recordVoiceJump(const QString& title) = 0;
    virtual void showPill() = 0;
    virtual void resizePill() = 0;
};

// The decision phase: receives the finished utterance (every engine's final transcript and
// confidence, the partials, the longest text), the session's ranked voice targets and learned
// aliases through the host, and drives the pill through the host's model and close timer.
// Everything runs on the main thread.
class VoiceDecision {
public:
    virtual ~VoiceDecision() = default;
    // The transcript to act on.
    virtual QString pickBestTranscript(const VoiceDecisionHost& host) = 0;
    // Whether the outcome is settled before every final arrived. Partials never settle it: the
    // session acts only on a sure final, so deciding on partials alone acts on nothing.
    virtual bool canDecideEarly(const VoiceDecisionHost& host) = 0;
    // Takes a non-empty transcript that names no desktop to its outcome; ends with a close.
    virtual void resolveAndAct(const QString& text, VoiceDecisionHost& host) = 0;
    // A key of the picker, confirmation or correction mode, or a pill control of those modes
    // (the fix button, a chip). Modes this decision never enters ignore it.
    virtual void handleKey(const VoiceSessionRules::KeyRoute& route, VoiceDecisionHost& host) = 0;
};

// The plain decision: the most confident transcript, and a jump to the best-ranked target
// when it scores at least the floor, else no match.
class SimpleVoiceDecision final : public VoiceDecision {
public:
    static constexpr double kScoreFloor = 3.0;

    QString pickBestTranscript(const VoiceDecisionHost& host) override;
    bool canDecideEarly(const VoiceDecisionHost&) override { return false; }
    void resolveAndAct(const QString& text, VoiceDecisionHost& host) override;
    void handleKey(const VoiceSessionRules::KeyRoute&, VoiceDecisionHost&) override {}
};

}  // namespace skimbolt
