#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "core/vocab_alias.h"
#include "voice/understanding/jump_target.h"

namespace skimbolt {

class Clock;
class VoiceModel;

// What the voice session controller lends the decision, the picker and the correction: its
// session counter, the index and aliases of the session, the pill, the key tap, the one close
// timer slot, speech and the outcome report. Main thread only.
class VoiceSessionHost {
public:
    using ChoiceResult = std::function<void(const QString& text, bool isFinal)>;
    using ChoiceError = std::function<void(const QString& message)>;

    virtual ~VoiceSessionHost() = default;

    virtual int runToken() const = 0;
    virtual Clock& clock() = 0;
    virtual const std::vector<JumpTarget>& index() const = 0;
    virtual const std::vector<VocabAlias>& aliases() const = 0;
    virtual void setAliases(std::vector<VocabAlias> aliases) = 0;

    // The pill's published state.
    virtual VoiceModel& model() = 0;
    virtual void showPill() = 0;
    // Re-fits the pill on a later turn of the main loop, after this turn has set its texts.
    virtual void resizePillLater() = 0;
    virtual void installKeyTap() = 0;
    virtual void removeKeyTap() = 0;

    // Hides the pill after `delay`, replacing a pending close or time-out.
    virtual void scheduleClose(std::chrono::milliseconds delay) = 0;
    // Cancels the session with `reason` after `delay` unless a close replaces it first.
    virtual void scheduleTimeout(std::chrono::milliseconds delay, const QString& reason) = 0;
    // Stops a pending close or time-out.
    virtual void stopCloseTimer() = 0;
    virtual void cancelSession(const QString& reason) = 0;
    // The one-line outcome report ("hit", "miss", "pick", "fix").
    virtual void sendVoiceOutcome(const QString& outcome) = 0;

    // Starts recognition of a spoken choice with these hints; results and errors that arrive
    // after the run token moved on are the controller's to drop.
    virtual void startChoiceSpeech(const QStringList& contextualStrings, ChoiceResult onResult,
                                   ChoiceError onError) = 0;
    virtual void stopSpeech() = 0;
};

}  // namespace skimbolt
