/*
 * Lets the user settle a voice decision that has several possible targets, or several people to
 * message. A spoken number or name and a chip click meet in pickChoice, which marks the option
 * and, after a short delay, runs chooseOption; that either jumps to the target or hands over to
 * choosePerson. choiceIndex_ holds the marked option, with -1 for none, and choiceApp_ decides
 * which of the two lists is meant. The listening callbacks arrive late, so they carry the
 * session's run token and do nothing once it has changed or choosing has ended.
 */
#include "core/debug_log.h"
#include "platform/key_table.h"
#include "voice/session/voice_decision_phase.h"
#include "voice/session/voice_model.h"
#include "voice/session/voice_session_rules.h"

namespace skimbolt {

namespace voice_picker {

// Shows the folder a path ends in: "/home/docs/a.txt" splits into home, docs and a.txt and gives
// "docs". Empty pieces are skipped, so "/notes" counts as one piece and is returned whole, as is a
// subtitle without slashes.
QString choiceSubtitle(const QString& subtitle) {
    const QStringList pieces = subtitle.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return pieces.size() >= 2 ? pieces[pieces.size() - 2] : subtitle;
}

QString prompt(int count) {
    return QStringLiteral("Say 1-%1").arg(count);
}

// Wraps at both ends. The remainder of a negative number is negative in C++, hence the added
// count: index 0 moved by -1 among 3 gives -1, then 2, the last option. From -1, a step of +1
// lands on 0. A count of zero would divide by zero, so the index comes back unchanged.
int movedHighlight(int index, int delta, int count) {
    if (count <= 0) return index;
    return ((index + delta) % count + count) % count;
}

const QStringList& numberWords() {
    static const QStringList words{"one", "two", "three", "four", "eins", "zwei", "drei", "vier"};
    return words;
}

// The result is the digit on the key, counted from 1, while pickChoice counts from 0.
std::optional<int> digitOfKey(int keyCode) {
    switch (keyCode) {
        case KeyCode::digit1:
            return 1;
        case KeyCode::digit2:
            return 2;
        case KeyCode::digit3:
            return 3;
        case KeyCode::digit4:
            return 4;
        case KeyCode::digit5:
            return 5;
        default:
            return std::nullopt;
    }
}

// Finds the one option a spoken name clearly means, or nothing. The best hit must reach kSureScore
// and, if there is a second, score at least 1.25 times as much: against a second of 8, a top score
// of 10 passes and 9.9 does not. An empty rank function falls back to rankTargetsWithScores.
std::optional<int> optionByName(const QString& text, const std::vector<JumpTarget>& targets,
                                const std::vector<VocabAlias>& aliases,
                                const voice_decision::RankFunction& rank) {
    const QString phrase = VoiceSessionRules::applyAliases(text, aliases);
    const std::vector<ScoredTarget> hits =
        rank ? rank(phrase, targets, 2) : rankTargetsWithScores(phrase, targets, 2);
    if (hits.empty()) return std::nullopt;
    const ScoredTarget& top = hits.front();
    if (top.score < voice_decision::kSureScore) return std::nullopt;
    if (hits.size() > 1 && top.score < 1.25 * hits[1].score) return std::nullopt;
    // A hit carries the target but not its position, so it is looked up by title and subtitle; of
    // two identical options the first is returned.
    for (size_t i = 0; i < targets.size(); ++i) {
        if (targets[i].title != top.target.title || targets[i].subtitle != top.target.subtitle)
            continue;
        debugLog(QStringLiteral("voice: spoken option '%1' (score %2)")
                     .arg(top.target.title, QString::asprintf("%.1f", top.score)));
        return int(i);
    }
    return std::nullopt;
}

}  // namespace voice_picker

void VoiceDecisionPhase::presentChoices(std::vector<JumpTarget> targets,
                                        std::optional<VoiceCommand::WinVerb> verb, bool reveal,
                                        const QString& heard) {
    if (targets.size() > size_t(kMaxChoices)) targets.resize(kMaxChoices);
    choiceTargets_ = std::move(targets);
    choiceVerb_ = verb;
    choiceReveal_ = reveal;
    host_.setChoosing(true);
    choiceIndex_ = -1;
    choiceHeard_ = heard;
    // A leftover app from an earlier offerPeople would send chooseOption to choosePerson instead
    // of to these targets.
    choiceApp_.reset();
    choicePeople_.clear();
    host_.sendVoiceOutcome(QStringLiteral("pick"));

    QStringList labels;
    QStringList subtitles;
    QStringList rawSubtitles;
    for (const JumpTarget& target : choiceTargets_) {
        labels << VoiceActions::cleanTitle(target);
        subtitles << voice_picker::choiceSubtitle(target.subtitle);
        rawSubtitles << target.subtitle;
    }
    VoiceModel& model = host_.model();
    model.setChoices(labels, subtitles);
    model.setChoiceIndex(-1);
    model.setPrompt(voice_picker::prompt(int(choiceTargets_.size())));
    model.setState(VoiceModel::State::choosing);
    model.setText(heard);
    debugLog(QStringLiteral("voice: choose target among ") + rawSubtitles.join(" / "));
    host_.installKeyTap();
    host_.showPill();
    host_.resizePill();
    listenForChoice(1);
    // The host takes seconds and the constant counts milliseconds.
    host_.scheduleTimeout(kChooseTimeout.count() / 1000.0, QStringLiteral("choose timeout"));
}

// Attempts count from 1, and a third does nothing; the keys and chips still work then. Both delays
// start here, so the microphone's listening time is kChoiceMicRelease less kChoiceListenDelay.
void VoiceDecisionPhase::listenForChoice(int attempt) {
    if (attempt > 2) return;
    host_.stopSpeech();
    const int token = host_.runToken();
    later(kChoiceListenDelay, [this, token, attempt] { startChoiceListening(token, attempt); });
    later(kChoiceMicRelease, [this, token] { releaseChoiceMic(token); });
}

void VoiceDecisionPhase::startChoiceListening(int token, int attempt) {
    if (host_.runToken() != token || !host_.choosing()) return;
    QStringList hints = voice_picker::numberWords();
    for (const JumpTarget& target : choiceTargets_) hints << VoiceActions::cleanTitle(target);
    debugLog(QStringLiteral("voice: choice-listen start (attempt %1, %2 options)")
                 .arg(attempt)
                 .arg(optionCount()));
    // The recognizer may call back after this object is gone, so the watch is tested before any
    // member is touched.
    const LifetimeGuard::Watch alive = lifetime_.watch();
    host_.startChoiceSpeech(
        hints,
        [this, alive, token](const QString& text, bool isFinal) {
            if (alive.alive()) handleChoiceSpeech(token, text, isFinal);
        },
        [this, alive, token, attempt](const QString& message) {
            if (alive.alive()) handleChoiceError(token, attempt, message);
        });
}

// Partial results are acted on too, so a clear answer need not wait for the final text. A number
// is tried before a name, and text that matches neither leaves the choice open.
void VoiceDecisionPhase::handleChoiceSpeech(int token, const QString& text, bool isFinal) {
    if (host_.runToken() != token || !host_.choosing()) return;
    debugLog(QStringLiteral("voice: choice heard '%1'%2")
                 .arg(text, isFinal ? QStringLiteral(" (final)") : QString()));
    const int count = optionCount();
    if (const std::optional<int> number = VoiceCommand::choiceNumber(text, count)) {
        debugLog(QStringLiteral("voice: spoken choice %1").arg(*number));
        pickChoice(*number - 1);
        return;
    }
    if (const std::optional<int> index =
            voice_picker::optionByName(text, choiceTargets_, aliases()))
        pickChoice(*index);
}

void VoiceDecisionPhase::handleChoiceError(int token, int attempt, const QString& message) {
    debugLog(QStringLiteral("voice: choice-listen error: %1 — retry").arg(message));
    later(kChoiceRetryDelay, [this, token, attempt] {
        if (host_.runToken() == token && host_.choosing()) listenForChoice(attempt + 1);
    });
}

// Ends listening only: choosing stays on, so the user can still pick by key or click until the
// time-out.
void VoiceDecisionPhase::releaseChoiceMic(int token) {
    if (host_.runToken() != token || !host_.choosing()) return;
    debugLog(QStringLiteral("voice: choice-listen mic released (quiet)"));
    host_.stopSpeech();
}

void VoiceDecisionPhase::pickChoice(int index) {
    if (index < 0 || !host_.choosing() || index >= optionCount()) return;
    choiceIndex_ = index;
    host_.model().setChoiceIndex(index);
    // chooseOption reads choiceIndex_ when the delay is over, so a highlight moved or an option
    // picked meanwhile takes effect.
    later(kPickDelay, [this] { chooseOption(); });
}

void VoiceDecisionPhase::moveChoiceHighlight(int delta) {
    const int count = optionCount();
    if (!host_.choosing() || count == 0) return;
    choiceIndex_ = voice_picker::movedHighlight(choiceIndex_, delta, count);
    host_.model().setChoiceIndex(choiceIndex_);
}

void VoiceDecisionPhase::chipClicked(int index) {
    debugLog(QStringLiteral("voice: chip %1 clicked").arg(index + 1));
    pickChoice(index);
}

void VoiceDecisionPhase::chooseOption() {
    // Several picks can be waiting on the delay; the first to succeed turns choosing off and the
    // others stop here.
    if (!host_.choosing()) return;
    // Confirming with nothing marked takes the first target. A person must be marked explicitly,
    // since a message may go out to them.
    if (choiceIndex_ < 0 && !choiceApp_ && !choiceTargets_.empty()) {
        choiceIndex_ = 0;
        host_.model().setChoiceIndex(0);
    }
    host_.stopSpeech();
    if (choiceApp_) {
        choosePerson();
        return;
    }
    if (choiceIndex_ < 0 || choiceIndex_ >= int(choiceTargets_.size())) return;
    // Copied first, because abandonChoice clears all three. choiceHeard_ survives it and is passed
    // on directly.
    const JumpTarget target = choiceTargets_[size_t(choiceIndex_)];
    const std::optional<VoiceCommand::WinVerb> verb = choiceVerb_;
    const bool reveal = choiceReveal_;
    abandonChoice();
    host_.removeKeyTap();
    debugLog(QStringLiteral("voice: chose target ") + target.subtitle);
    performJump(target, verb, reveal, choiceHeard_, QString());
}

// Sets up the state for choosing a person; setting choiceApp_ is what makes chooseOption call
// choosePerson.
void VoiceDecisionPhase::offerPeople(MessagingRouter::App app,
                                     std::vector<ContactsLookup::Person> people,
                                     std::optional<QString> message) {
    choiceApp_ = std::move(app);
    choicePeople_ = std::move(people);
    choiceMessage_ = std::move(message);
    choiceIndex_ = -1;
    host_.setChoosing(true);
}

void VoiceDecisionPhase::choosePerson() {
    // With nobody marked the choice stays open and the key tap stays installed.
    if (choiceIndex_ < 0 || choiceIndex_ >= int(choicePeople_.size())) return;
    const ContactsLookup::Person person = choicePeople_[size_t(choiceIndex_)];
    host_.setChoosing(false);
    host_.removeKeyTap();
    debugLog(QStringLiteral("voice: chose ") + person.name);
    host_.model().setState(VoiceModel::State::jumping);
    host_.model().setResultTitle(choiceApp_->display + QStringLiteral(" · ") + person.name);
    if (services_.openPerson) services_.openPerson(*choiceApp_, person, choiceMessage_);
    closeAfter(kClosePerson);
}

// Leaves choiceApp_ and choicePeople_ alone; presentChoices resets them before the next list of
// targets.
void VoiceDecisionPhase::abandonChoice() {
    host_.setChoosing(false);
    choiceTargets_.clear();
    choiceVerb_.reset();
    choiceReveal_ = false;
}

}  // namespace skimbolt
