#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "core/vocab_alias.h"
#include "voice/session/voice_decision.h"

namespace skimbolt {

class Clock;

// What the picker, the correction and the move need of the session beyond the decision's
// host: the session counter, the mode flags the key routing reads, the key tap, the time-outs
// in the close timer's slot, cancelling, speech for a spoken choice and the session's learned
// aliases. Main thread only.
class VoiceSessionHost : public VoiceDecisionHost {
public:
    using ChoiceResult = std::function<void(const QString& text, bool isFinal)>;
    using ChoiceError = std::function<void(const QString& message)>;

    virtual int runToken() const = 0;
    virtual Clock& clock() = 0;
    virtual void setAliases(std::vector<VocabAlias> aliases) = 0;

    virtual bool choosing() const = 0;
    virtual void setChoosing(bool on) = 0;
    virtual bool fixing() const = 0;
    virtual void setFixing(bool on) = 0;
    virtual bool confirming() const = 0;
    virtual void setConfirming(bool on) = 0;

    virtual void installKeyTap() = 0;
    virtual void removeKeyTap() = 0;
    // Cancels the session with `reason` after `seconds`, in the close timer's slot: a later
    // close replaces it.
    virtual void scheduleTimeout(double seconds, const QString& reason) = 0;
    // Stops a pending close or time-out.
    virtual void stopCloseTimer() = 0;
    virtual void cancelSession(const QString& reason) = 0;

    // Starts recognition of a spoken choice with these hints.
    virtual void startChoiceSpeech(const QStringList& contextualStrings, ChoiceResult onResult,
                                   ChoiceError onError) = 0;
    virtual void stopSpeech() = 0;
};

}  // namespace skimbolt
