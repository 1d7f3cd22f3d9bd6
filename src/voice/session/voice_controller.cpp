/*
 * Runs a voice session as a set of phases driven by callbacks and timers: a trigger shows the pill
 * and asks for permission, recognition results fill utterance_, silence or a key ends the speech,
 * and the collected finals are weighed before anything is acted on. listening_ and
 * collectingFinals_ mark the phases handled here, while choosing, confirming and fixing are set by
 * the decision phase and read here to route keys and triggers. Session callbacks carry the
 * runToken_ they were started under and are dropped or limited once it has moved on. Outcomes end
 * in closeTimer_, whose one slot holds either the pill's closing or a time-out.
 */
#include "voice/session/voice_controller.h"

#include <QLocale>
#include <QNetworkRequest>

#include "app/web_service.h"
#include "core/debug_log.h"
#include "platform/clock.h"
#include "platform/session_key_tap.h"
#include "platform/speech_recognition.h"
#include "platform/user_defaults.h"
#include "voice/session/right_command_double_tap.h"
#include "voice/session/speech_service.h"
#include "voice/session/voice_decision_rules.h"
#include "voice/understanding/target_scoring.h"
#include "voice/understanding/voice_command.h"

namespace skimbolt {

namespace {
// Rounds instead of truncating, so a product that lands a hair below a whole number does not lose
// a millisecond: 1.1 s gives 1100 ms, 0.15 s gives 150 ms.
std::chrono::milliseconds ms(double seconds) {
    return std::chrono::milliseconds(qRound64(seconds * 1000));
}
}  // namespace

// The timers are made from services_.clock, not from the parameter, which has been moved from by
// then. That relies on services_ being declared before the timers in the class, and on a clock
// that is not null.
VoiceController::VoiceController(Services services, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      silenceTimer_(services_.clock->createTimer()),
      finalsTimer_(services_.clock->createTimer()),
      closeTimer_(services_.clock->createTimer()) {
    // The end of speech and the decision after it are felt: never a wake-up shared late.
    silenceTimer_->setPrecise();
    finalsTimer_->setPrecise();
    // From here on decision is never null, so the rest of the class calls it unchecked. The
    // fallback is a member and lives as long as the controller.
    if (!services_.decision) services_.decision = &simpleDecision_;
    gesture_ = std::make_unique<RightCommandDoubleTap>(*services_.clock, services_.listener);
    if (services_.keyTap) {
        connect(services_.keyTap, &SessionKeyTap::keyPressed, this,
                [this](uint16_t code, ModifierFlags modifiers, const QString& character) {
                    handleKey(code, modifiers.rawValue, character);
                });
        connect(services_.keyTap, &SessionKeyTap::refused, this, &VoiceController::keysRefused);
    }
}

// Ending lifetime_ comes first, so guarded delays and an index still being built can no longer
// call into a controller that is going away. Then the keys are given back, or they would stay
// taken.
VoiceController::~VoiceController() {
    lifetime_.end();
    removeKeyTap();
}

// The guard covers the controller's life, not the session's, and a delay started here cannot be
// taken back. Work that belongs to one session must therefore compare runToken_ itself when it
// runs.
void VoiceController::later(int delayMs, std::function<void()> work) {
    services_.clock->after(std::chrono::milliseconds(delayMs), lifetime_.guard(std::move(work)));
}

void VoiceController::armGesture(VoiceTrigger trigger) {
    gesture_->setOnDoubleTap([this] { toggle(); });
    gesture_->setTrigger(trigger);
    gesture_->install();
}

// What a press means depends on the phase, and the order of the tests decides between them: a move
// being confirmed comes before the picker, the picker before listening. Once speech has ended
// listening_ is false, so a press then starts a new session.
void VoiceController::toggle() {
    if (!services_.loadConfig().voiceSearchOn()) {
        debugLog(QStringLiteral("voice: toggle ignored - voice search disabled in settings"));
        return;
    }
    if (confirming) {
        services_.decision->handleKey({VoiceSessionRules::KeyAction::confirmMove, true}, *this);
    } else if (choosing) {
        debugLog(QStringLiteral("voice: double-tap during picker → new session"));
        // The token moves before the speech is stopped, so a callback that still holds the old
        // number, even one set off by stop(), no longer matches.
        ++runToken_;
        services_.speech->stop();
        choosing = false;
        silenceTimer_->stop();
        removeKeyTap();
        startSession();
    } else if (listening_) {
        finalizeUtterance();
    } else {
        startSession();
    }
}

// The pill shows the listening state before permission is known, so the trigger is answered at
// once. listening_ itself turns true in beginListening(), after the grant.
void VoiceController::startSession() {
    // A new session owns the pill: the last outcome's close or time-out and its correction
    // mode must not reach into it, nor keep the keys that mode took.
    closeTimer_->stop();
    fixing = false;
    removeKeyTap();
    model_.setCanFix(false);
    model_.setText({});
    model_.setResultTitle({});
    model_.setState(VoiceModel::State::listening);
    showPill();
    services_.speech->requestPermissions(
        [this](bool granted, const QString& message) { handleAuthorization(granted, message); });
}

// On refusal no run begins: the pill shows the denied state for 3.5 s. The pane is picked from the
// message text, where a lower-case "microphone" selects that pane and anything else selects speech
// recognition.
void VoiceController::handleAuthorization(bool granted, const QString& message) {
    if (granted) {
        beginListening();
        return;
    }
    debugLog(QStringLiteral("voice: not authorized — %1").arg(message));
    removeKeyTap();
    model_.setText({});
    model_.setState(VoiceModel::State::denied);
    showPill();
    scheduleClose(3.5);
    if (services_.missingSettingsPane)
        services_.missingSettingsPane(message.contains(QLatin1String("microphone"))
                                          ? QStringLiteral("Microphone")
                                          : QStringLiteral("Speech Recognition"));
}

// The order of the sources is their priority, because the list is cut from the end at 240. If 100
// distinct words come before the index's names, at most 140 of its up to 180 names remain and the
// file names drop out altogether. While index_ is empty, names of the previous build take its
// place.
QStringList VoiceController::vocabulary(const AppConfiguration& config,
                                        const QString& locale) const {
    QStringList all = VoiceCommand::verbWords(locale);
    if (locale.startsWith(QLatin1String("en"))) all << VoiceCommand::spaceNames(desktopCount());
    if (services_.runningApplicationNames)
        for (const QString& name : services_.runningApplicationNames())
            if (!name.isEmpty()) all << name;
    if (services_.topTargets) all << services_.topTargets(kTopTargets);
    all << config.vocabularyTerms.value_or(QStringList());
    for (const VocabAlias& alias : aliases_) all << alias.canonical;
    if (!index_.empty())
        all << VoiceTargetIndex::contextualStrings(index_, kIndexVocabularyLimit);
    else if (services_.indexVocabulary)
        all << services_.indexVocabulary().mid(0, kIndexVocabularyLimit);
    // After the index's names: they are cut last when the list is too long.
    if (services_.fileNames) all << services_.fileNames();
    QSet<QString> seen;
    QStringList unique = VoiceCommand::uniqueCaseInsensitive(all, seen);
    if (unique.size() > kVocabularyLimit) unique = unique.mid(0, kVocabularyLimit);
    return unique;
}

// Clears what the last utterance left, moves to a new run and starts the engines. With an index
// still being built the engines start without names and get them from giveNames(); with no index
// builder they are started with the full vocabulary at once.
void VoiceController::beginListening() {
    const AppConfiguration config = services_.loadConfig();
    const QString locale = chooseLocale(
        config, services_.localeEnvironment(services_.speech->brokenLocales().locales()));
    index_.clear();
    indexReady_ = false;
    // This run's number ahead of time, since runToken_ is raised further down: at 4, the build
    // carries 5. buildIndex has to deliver after this function has moved on, because a delivery
    // from inside the call would still meet the old number and be dropped when no phase is active.
    const int token = runToken_ + 1;
    if (services_.buildIndex) {
        services_.buildIndex(lifetime_.guard([this, token](std::vector<JumpTarget> list) {
            handleIndexBuilt(token, std::move(list));
        }));
    } else {
        indexReady_ = true;
    }
    aliases_ = config.vocabularyAliases.value_or(std::vector<VocabAlias>());
    utterance_ = {};
    collectingFinals_ = false;
    unsure_ = false;
    lastWordsAt_ = QDateTime();
    // Holds until the engines are running and can be counted. Until then a single final is enough
    // for a decision.
    expectedFinals_ = 1;
    choosing = false;
    // A fallback of an earlier utterance must not finalize this one.
    pendingIndexWork_ = nullptr;
    ++runToken_;
    listening_ = true;
    model_.setTheme(appThemeFromConfig(config.themeRaw));
    model_.setText({});
    model_.setResultTitle({});
    model_.setState(VoiceModel::State::listening);
    showPill();
    // Has to follow the change of listening_ above: keyMode() reads it, and with no mode set the
    // whole keyboard would be taken instead of the session keys.
    installKeyTap();
    rebuildUsageMap();
    locale_ = locale;
    const int run = runToken_;
    auto onResult = [this, run](const QString& engine, const SpeechResult& result) {
        handleRecognition(run, engine, result);
    };
    // The run is compared here because handleSpeechError() gets no token. Results take theirs
    // along to handleRecognition(), which compares it there.
    auto onError = [this, run](const QString& message) {
        if (run == runToken_) handleSpeechError(message);
    };
    if (!indexReady_) {
        // The names are this session's: the engines wait for the index, the audio for them.
        debugLog(QStringLiteral("voice: listening (names when the index is built, locales=%1)")
                     .arg(locale));
        services_.speech->startAwaitingNames({locale}, onResult, onError);
        // An index that is slow must not hold the audio back without end. After 1.5 s the engines
        // get the names known by then.
        later(int(kNamesWait.count()), [this, run] {
            if (run == runToken_) giveNames();
        });
    } else {
        const QStringList words = vocabulary(config, locale);
        lastVocabulary_ = words;
        debugLog(QStringLiteral("voice: listening (index=%1, ctx=%2, locales=%3)")
                     .arg(index_.size())
                     .arg(words.size())
                     .arg(locale));
        services_.speech->start({locale}, words, onResult, onError);
        // The test allows for start() calling back before it returns: an error clears listening_,
        // and then there are no finals to count on.
        if (listening_ && run == runToken_) expectedFinals_ = services_.speech->engineCount();
    }
    later(10000, [this, run] { checkNoInput(run); });
}

// Reached when the index arrives, when kNamesWait runs out and when the wait at the end of speech
// does, so it returns unless the engines are still waiting. The engine count is taken again
// afterwards, as long as finals of this utterance can still matter.
void VoiceController::giveNames() {
    if (!services_.speech->awaitingNames()) return;
    const QStringList words = vocabulary(services_.loadConfig(), locale_);
    lastVocabulary_ = words;
    debugLog(
        QStringLiteral("voice: names (index=%1, ctx=%2)").arg(index_.size()).arg(words.size()));
    services_.speech->namesReady(words);
    if (listening_ || collectingFinals_) expectedFinals_ = services_.speech->engineCount();
}

// Keeps the number within 1 to 9: 4 stays 4, 12 becomes 9, and an unknown, zero or negative count
// also gives 9, so that no desktop is ruled out for want of an answer.
int VoiceController::desktopCount() const {
    const std::optional<int> count =
        services_.desktopCount ? services_.desktopCount() : std::nullopt;
    return count && *count > 0 ? std::min(*count, 9) : 9;
}

// Titles that differ only in case share one entry, and their counts are added, not overwritten:
// "Mail" with 3 and "mail" with 2 give "mail" with 5.
void VoiceController::rebuildUsageMap() {
    if (!services_.usage) return;
    QHash<QString, int> usage;
    const QHash<QString, int> raw = services_.usage();
    for (auto it = raw.cbegin(); it != raw.cend(); ++it) usage[it.key().toLower()] += it.value();
    setUsageMap(usage);
}

// A list from an older run is still used while a later one is listening or collecting finals,
// since it beats an empty index. Only a list of the current run releases the names to the engines,
// though. With an old token and no such phase it is dropped.
void VoiceController::handleIndexBuilt(int token, std::vector<JumpTarget> list) {
    if (runToken_ != token && !listening_ && !collectingFinals_) return;
    index_ = std::move(list);
    indexReady_ = true;
    rebuildUsageMap();
    if (token == runToken_) giveNames();
    if (pendingIndexWork_) {
        // Taken out and cleared before it runs, because the work may set pendingIndexWork_ again.
        // The explicit null is needed as well: a moved-from std::function is not guaranteed to be
        // empty.
        auto work = std::move(pendingIndexWork_);
        pendingIndexWork_ = nullptr;
        work();
    }
}

// Finals are kept by engine, and a newer one replaces the older. One that arrives while still
// listening is stored and then treated like a partial, so it updates the pill and restarts the
// silence wait; one that arrives after the end may complete the set and bring on the decision.
void VoiceController::handleRecognition(int token, const QString& engine,
                                        const SpeechResult& result) {
    const QString& text = result.text;
    const bool isFinal = result.isFinal;
    const double confidence = result.confidence();
    // A late result of an earlier run must not speak into this one.
    if (token != runToken_) return;
    if (isFinal) {
        debugLog(QStringLiteral("voice: final %1 '%2' (conf %3)%4")
                     .arg(engine, text, QString::asprintf("%.2f", confidence),
                          collectingFinals_ ? QStringLiteral(" after the end") : QString()));
        // An empty final is not stored and so does not count towards expectedFinals_. If one of
        // two engines heard nothing, the count stays at 1 of 2 and finalsTimer_ or a sure command
        // brings the decision.
        if (!text.isEmpty())
            utterance_.finals[engine] = {text, confidence, result.segmentConfidences,
                                         result.segmentSpans};
        // A phrase engine sure of a command decides once the general engine had its short
        // while to say it heard something else.
        if (collectingFinals_ && (int(utterance_.finals.size()) >= expectedFinals_ ||
                                  (graceOver_ && voice_decision::holdsSureCommand(utterance_)))) {
            decideUtterance();
            return;
        }
        // A sure final that came after the session gave up waiting for it is still what was
        // said: while the pill shows what was heard, it is acted on.
        if (unsure_ && !text.isEmpty() &&
            voice_decision::sureFinal(engine, utterance_.finals.at(engine))) {
            debugLog(QStringLiteral("voice: late final decides"));
            unsure_ = false;
            // decideUtterance() returns at once unless finals are being collected, so the phase is
            // opened again for this one call, which closes it itself.
            collectingFinals_ = true;
            showPill();
            decideUtterance();
            return;
        }
    }
    if (!listening_) return;
    // An empty partial leaves the engine's earlier words in place, so the pill does not go blank
    // in the middle of a sentence.
    if (!text.isEmpty()) utterance_.partials[engine] = text;
    // The pill shows what a phrase engine hears, which is what acts; else the longest.
    QString longest;
    bool any = false, phrase = false;
    // The first phrase engine met beats any general one, whatever the length: "open mail" from a
    // phrase engine wins over "open mail settings" from a general one. Within the same kind the
    // longer text wins, and at equal length the one met first stays.
    for (const auto& [name, partial] : utterance_.partials) {
        const bool ofPhrase = isPhraseEngine(name);
        if (!any || (ofPhrase && !phrase) ||
            (ofPhrase == phrase && partial.size() > longest.size())) {
            longest = partial;
            any = true;
            phrase = ofPhrase;
        }
    }
    utterance_.lastText = any ? longest : text;
    lastWordsAt_ = services_.clock->now();
    model_.setText(utterance_.lastText);
    previewPartial(utterance_.lastText);
    resizePill();
    restartSilenceTimer();
}

// For display only; the decision is made later from the finals. Aliases are applied first, so that
// a learned word finds its target here too, and when nothing ranks the earlier title is cleared.
void VoiceController::previewPartial(const QString& text) {
    const QString phrase = VoiceSessionRules::applyAliases(text, aliases_);
    const auto ranked = rankTargets(phrase, index_, 1);
    model_.setResultTitle(ranked.empty() ? QString() : ranked.front().title);
}

// Each result accepted while listening starts the wait afresh, even when the words are unchanged.
// The interval is asked for every time because it depends on the text so far.
void VoiceController::restartSilenceTimer() {
    silenceTimer_->start(ms(VoiceSessionRules::silenceInterval(utterance_.lastText)), false,
                         [this] { finalizeUtterance(); });
}

// Clearing listening_ also disarms a finalize that waits for the index: when that work runs,
// finalizeUtterance() returns at once. A message containing "authorized" shows as denied, any
// other as a microphone error.
void VoiceController::handleSpeechError(const QString& message) {
    debugLog(QStringLiteral("voice: error %1").arg(message));
    model_.setState(message.contains(QLatin1String("authorized")) ? VoiceModel::State::denied
                                                                  : VoiceModel::State::micError);
    silenceTimer_->stop();
    removeKeyTap();
    scheduleClose(2.5);
    listening_ = false;
}

// The silence timer first starts with a result, so without this check a session in which no engine
// reports anything would go on listening. Once words have been heard, silence ends it instead.
void VoiceController::checkNoInput(int token) {
    if (runToken_ != token || !listening_ || !utterance_.lastText.isEmpty()) return;
    debugLog(QStringLiteral("voice: no input after 10s - ending session"));
    services_.speech->stop();
    listening_ = false;
    silenceTimer_->stop();
    removeKeyTap();
    model_.setState(VoiceModel::State::micError);
    scheduleClose(2.5);
}

// Ends the speech in up to two steps. Without an index it only leaves itself as pending work and
// listening goes on; with one it moves from listening to collecting finals, and decides at once if
// they are all there.
void VoiceController::finalizeUtterance() {
    if (!listening_) return;
    if (!indexReady_) {
        debugLog(QStringLiteral("voice: finalize waits for index"));
        pendingIndexWork_ = [this] { finalizeUtterance(); };
        const int token = runToken_;
        // The index gets 1.5 s from here. The token keeps this wait from ending a later session's
        // speech.
        later(1500, [this, token] {
            if (token == runToken_) onIndexWaitTimeout();
        });
        return;
    }
    // The flags change before finish() is called, so that a final delivered during that call
    // already counts as one after the end.
    listening_ = false;
    silenceTimer_->stop();
    removeKeyTap();
    collectingFinals_ = true;
    graceOver_ = false;
    endedAt_ = services_.clock->now();
    debugLog(QStringLiteral("voice: end of speech - %1 ms after the last words heard")
                 .arg(lastWordsAt_.isValid() ? lastWordsAt_.msecsTo(endedAt_) : -1));
    services_.speech->finish();
    if (int(utterance_.finals.size()) >= expectedFinals_) {
        decideUtterance();
        return;
    }
    const int token = runToken_;
    finalsTimer_->start(kFinalsGrace, false, [this, token] {
        if (runToken_ != token) return;
        // From now on handleRecognition() may decide on a sure command alone, without waiting for
        // the other engines.
        graceOver_ = true;
        // Partials alone are never acted on: when something was heard but a final is still
        // missing (a busy machine; the phrase engine's first utterance, heard twice), the
        // session waits a while longer for it, unless what came is sure already.
        if (utterance_.partials.empty() || int(utterance_.finals.size()) >= expectedFinals_ ||
            voice_decision::holdsSureCommand(utterance_)) {
            decideUtterance();
            return;
        }
        // The last limit: 280 ms and 1700 ms make 1980 ms after the end of speech, and then
        // whatever finals have come are decided on.
        finalsTimer_->start(std::chrono::milliseconds(1700), false, [this, token] {
            if (runToken_ == token) decideUtterance();
        });
    });
}

// If the index came in time, the pending work is gone and nothing happens. Otherwise the index is
// declared ready as it is, or finalizeUtterance() would start waiting again, and the engines get
// their names before they are asked to finish.
void VoiceController::onIndexWaitTimeout() {
    if (!pendingIndexWork_) return;
    indexReady_ = true;
    giveNames();
    pendingIndexWork_ = nullptr;
    finalizeUtterance();
}

// A final, a timer or the end of speech can lead here, and collectingFinals_ lets one of them
// through per utterance. The text then has to pass in turn: not empty, trustworthy, and not a
// desktop that is missing. What is left goes to the decision phase.
void VoiceController::decideUtterance() {
    if (!collectingFinals_) return;
    collectingFinals_ = false;
    finalsTimer_->stop();
    debugLog(QStringLiteral("voice: deciding %1 ms after the end of speech")
                 .arg(endedAt_.msecsTo(services_.clock->now())));
    // Has to come before the transcript is picked, since the decision can read the utterance
    // through its host and trustworthy() must judge the same one.
    utterance_ = voice_decision::withNameHeardWhole(utterance_, lastVocabulary_);
    const QString text = services_.decision->pickBestTranscript(*this);
    unsure_ = false;
    if (text.isEmpty()) {
        debugLog(QStringLiteral("voice: finalize empty → no match feedback"));
        model_.setState(VoiceModel::State::noMatch);
        scheduleClose(1.1);
        return;
    }
    // A guess is never acted on: what was heard shows, and nothing else happens, unless an
    // engine still to answer is sure of something before the pill closes.
    if (!voice_decision::trustworthy(utterance_, text, lastVocabulary_)) {
        model_.setText(text);
        model_.setState(VoiceModel::State::noMatch);
        sendVoiceOutcome(QStringLiteral("miss"));
        const bool finalsMissing = int(utterance_.finals.size()) < expectedFinals_;
        // With 1 of 2 finals in, the pill stays for 4 s and a sure late final can still act; with
        // both in, nothing more can come and it closes after 1.1 s. hidePill() ends that chance by
        // clearing the flag.
        unsure_ = finalsMissing;
        scheduleClose(finalsMissing ? kLateFinalWait.count() / 1000.0 : 1.1);
        return;
    }
    // Desktop numbers are settled here, before resolveAndAct() sees the text. With 4 desktops, 3
    // switches and 5 ends as no match.
    if (const auto space = VoiceCommand::spaceNumber(text)) {
        // A desktop that does not exist is a name of nothing.
        if (*space > desktopCount()) {
            debugLog(QStringLiteral("voice: space %1 of %2 does not exist - no action")
                         .arg(*space)
                         .arg(desktopCount()));
            model_.setText(text);
            model_.setState(VoiceModel::State::noMatch);
            sendVoiceOutcome(QStringLiteral("miss"));
            scheduleClose(1.1);
            return;
        }
        debugLog(QStringLiteral("voice: space %1").arg(*space));
        model_.setState(VoiceModel::State::jumping);
        model_.setResultTitle(QStringLiteral("Space %1").arg(*space));
        model_.setText(text);
        if (services_.switchToSpace) services_.switchToSpace(*space);
        scheduleClose(0.4);
        return;
    }
    services_.decision->resolveAndAct(text, *this);
}

// A pill still on the screen is enough to cancel, so this also works after the speech has ended or
// while an outcome shows. The token moves before the engines stop, which makes the run's remaining
// callbacks stale. The pill then closes after 0.15 s.
void VoiceController::cancelSession(const QString& reason) {
    const bool visible = services_.pill && services_.pill->isVisible();
    if (!listening_ && !choosing && !confirming && !visible) return;
    debugLog(QStringLiteral("voice: cancel (%1)").arg(reason));
    ++runToken_;
    services_.speech->stop();
    listening_ = false;
    choosing = false;
    confirming = false;
    collectingFinals_ = false;
    finalsTimer_->stop();
    fixing = false;
    model_.setCanFix(false);
    silenceTimer_->stop();
    removeKeyTap();
    pendingIndexWork_ = nullptr;
    model_.setState(VoiceModel::State::idle);
    scheduleClose(0.15);
}

// Changes the model and the pill but starts no speech and leaves listening_ alone, so keys and
// triggers do not take it for a session.
void VoiceController::voiceBarPreview(const QString& transcript, unsigned themeChoice,
                                      bool noMatch) {
    static constexpr AppTheme kChoices[] = {AppTheme::light, AppTheme::dark, AppTheme::brand};
    model_.setTheme(themeChoice < 3 ? kChoices[themeChoice]
                                    : appThemeFromConfig(services_.loadConfig().themeRaw));
    model_.setText(transcript);
    model_.setResultTitle(transcript.isEmpty() ? QString() : QStringLiteral("Claude"));
    model_.setState(noMatch ? VoiceModel::State::noMatch : VoiceModel::State::listening);
    showPill();
    scheduleClose(8.0);
}

// Shares its timer with scheduleTimeout(): the later call of the two replaces the earlier, so a
// pill never has both a closing and a time-out pending.
void VoiceController::scheduleClose(double seconds) {
    closeTimer_->start(ms(seconds), false, [this] { hidePill(); });
}

// Unlike a plain close this goes through cancelSession(), which stops the engines and resets the
// modes before the pill goes.
void VoiceController::scheduleTimeout(double seconds, const QString& reason) {
    closeTimer_->start(ms(seconds), false, [this, reason] { cancelSession(reason); });
}

void VoiceController::stopCloseTimer() {
    closeTimer_->stop();
}

// Results go straight to the caller, past handleRecognition(), so utterance_ stays as the session
// left it. No run token is compared here; telling a stale result from a current one is up to the
// caller.
void VoiceController::startChoiceSpeech(
    const QStringList& hints, std::function<void(const QString& text, bool isFinal)> onResult,
    std::function<void(const QString& message)> onError) {
    const QString locale =
        chooseLocale(services_.loadConfig(),
                     services_.localeEnvironment(services_.speech->brokenLocales().locales()));
    services_.speech->start(
        {locale}, hints,
        [onResult = std::move(onResult)](const QString&, const SpeechResult& result) {
            onResult(result.text, result.isFinal);
        },
        std::move(onError));
}

void VoiceController::stopSpeech() {
    services_.speech->stop();
}

// Clearing unsure_ ties late finals to what can be seen: after the pill is gone, none of them may
// act.
void VoiceController::hidePill() {
    unsure_ = false;
    // No key stays taken once the pill is gone.
    removeKeyTap();
    if (services_.pill) services_.pill->hide();
    model_.setCanFix(false);
}

void VoiceController::showPill() {
    if (!services_.pill) return;
    const QString placement = services_.pill->show();
    if (model_.state() == VoiceModel::State::listening)
        debugLog(QStringLiteral("voice: pill at %1").arg(placement));
}

void VoiceController::resizePill() {
    if (services_.pill && services_.pill->isVisible()) services_.pill->resize();
}

void VoiceController::sendVoiceOutcome(const QString& outcome) {
    if (services_.sendOutcome) services_.sendOutcome(outcome);
}

void VoiceController::recordVoiceJump(const QString& title) {
    if (services_.recordVoiceJump) services_.recordVoiceJump(title);
}

// The order is the precedence when more than one flag is set: correction first, listening last.
VoiceSessionRules::KeyMode VoiceController::keyMode() const {
    using M = VoiceSessionRules::KeyMode;
    if (fixing) return M::fixing;
    if (confirming) return M::confirming;
    if (choosing) return M::choosing;
    if (listening_) return M::listening;
    return M::none;
}

// Set the mode's flag before calling this, as the choice is made from keyMode(). The release at
// the start keeps the keys of the old mode from being held along with those of the new one.
void VoiceController::installKeyTap() {
    removeKeyTap();
    if (!services_.keyTap) return;
    if (keyMode() != VoiceSessionRules::KeyMode::listening)
        services_.keyTap->takeKeyboard();
    else
        services_.keyTap->takeSessionKeys();
}

void VoiceController::keysRefused(const QStringList& keys) {
    // The keys the desktop keeps for itself are named; the others still work.
    if (!services_.keyTap->isHeld())
        debugLog(QStringLiteral("voice: key tap failed — Esc/Return unavailable"));
    else
        debugLog(QStringLiteral("voice: key tap partial — %1 unavailable")
                     .arg(keys.join(QStringLiteral(", "))));
}

// Called on many ways out of a mode, often with no keys held, so release() has to put up with
// being repeated.
void VoiceController::removeKeyTap() {
    if (services_.keyTap) services_.keyTap->release();
}

void VoiceController::handleKey(uint16_t keyCode, uint32_t modifiers, const QString& character) {
    using A = VoiceSessionRules::KeyAction;
    // While the picker, the correction or a move holds the whole keyboard, the voice hot key
    // comes here instead of to its grab: it still toggles. Typing (at most Shift) reads no
    // configuration.
    constexpr uint32_t kCommandOptionControl = 1 | 2 | 4;
    // The mask only decides whether the configuration is worth reading. The combination compared
    // is built from the full modifiers, so an added Shift is part of it.
    if (modifiers & kCommandOptionControl) {
        const AppConfiguration config = services_.loadConfig();
        if (config.voiceSearchOn() &&
            KeyCombo{keyCode, KeyCombo::ModifierFlags(modifiers)} == config.voice()) {
            toggle();
            return;
        }
    }
    const auto route = VoiceSessionRules::routeKey(keyMode(), keyCode, character);
    switch (route.action) {
        case A::none:
            return;
        case A::finalize:
            finalizeUtterance();
            return;
        case A::cancel:
            cancelSession(QStringLiteral("escape"));
            return;
        // Ending and cancelling concern the session and are handled above; the other actions
        // belong to the picker, the correction or a move, and the route goes on unchanged.
        default:
            services_.decision->handleKey(route, *this);
    }
}

// One control with two meanings: it commits a correction while one is open and otherwise ends the
// speech, which does nothing when the session is not listening.
void VoiceController::pillConfirm() {
    if (fixing)
        services_.decision->handleKey({VoiceSessionRules::KeyAction::commitFix, true}, *this);
    else
        finalizeUtterance();
}

void VoiceController::pillFix() {
    services_.decision->handleKey({VoiceSessionRules::KeyAction::enterFixMode, false}, *this);
}

void VoiceController::pillChoose(int n) {
    services_.decision->handleKey({VoiceSessionRules::KeyAction::chipClicked, false, n}, *this);
}

// Nothing is sent when crash reports are off or no install identifier is stored. The request is
// sent without waiting for an answer, so a failure does not reach the session.
void sendVoiceOutcome(const QString& outcome, const AppConfiguration& config) {
    if (!config.crashReportsOn()) return;
    const auto id = UserDefaults::standard().string(QStringLiteral("sk.install.id"));
    if (!id || id->isEmpty()) return;
    const QStringList name = QLocale::system().name().split(QLatin1Char('_'));
    // The part before the underscore is the language: "de_DE" gives "de". The C locale is named
    // "C", which is no language, so it is sent as empty.
    const QString language = QLocale::system().language() == QLocale::C ? QString() : name.value(0);
    const auto url =
        WebService::address(QStringLiteral("/voice.php"), {{QStringLiteral("o"), outcome},
                                                           {QStringLiteral("id"), *id},
                                                           {QStringLiteral("l"), language}});
    if (!url) return;
    WebService::shared().getAndForget(QNetworkRequest(*url));
}

}  // namespace skimbolt
