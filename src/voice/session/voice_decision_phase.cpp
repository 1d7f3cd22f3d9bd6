/*
 * Carries a transcript to its outcome and routes the keys of the picker, fix and move modes.
 * `voice_decision::decide` names the kind of outcome, two checks may lower it to a miss, and a
 * switch hands it to the method that performs it. The outcome methods here write the pill through
 * the host's model, reach the desktop through `services_` and end by scheduling a close. Services
 * called here may be unset, so they are tested first. A miss or a jump also leaves its phrase in
 * `lastHeard_`, from which the correction starts.
 */
#include "voice/session/voice_decision_phase.h"

#include "core/debug_log.h"
#include "platform/clock.h"
#include "voice/session/voice_model.h"

namespace skimbolt {

using voice_decision::Decision;

// Only a reference to `host` is kept, so the host must outlive the phase's use of it.
VoiceDecisionPhase::VoiceDecisionPhase(VoiceSessionHost& host, VoiceDecisionServices services)
    : host_(host), services_(std::move(services)) {}

VoiceDecisionPhase::~VoiceDecisionPhase() {
    // Ended before the members are destroyed, so that work still queued by later() does not run on
    // a dead object.
    lifetime_.end();
}

// Work passed here may capture `this`, because the guard ties it to the phase's lifetime; a direct
// call to the clock has no such protection.
void VoiceDecisionPhase::later(std::chrono::milliseconds delay, std::function<void()> work) {
    host_.clock().after(delay, lifetime_.guard(std::move(work)));
}

void VoiceDecisionPhase::closeAfter(std::chrono::milliseconds delay) {
    // The host counts in seconds. Dividing by 1000.0 keeps the fraction: 500 ms give 0.5, where an
    // integer division would give 0.
    host_.scheduleClose(delay.count() / 1000.0);
}

QString VoiceDecisionPhase::pickBestTranscript(const VoiceDecisionHost& host) {
    return voice_decision::pickBestTranscript(host.utterance(), host.index(), host.aliases());
}

bool VoiceDecisionPhase::canDecideEarly(const VoiceDecisionHost& host) {
    return voice_decision::holdsSureCommand(host.utterance());
}

// The host argument is ignored: the methods work on `host_` from the constructor. The fix and move
// methods check their own mode, so a key that arrives outside it does nothing.
void VoiceDecisionPhase::handleKey(const VoiceSessionRules::KeyRoute& route, VoiceDecisionHost&) {
    using Action = VoiceSessionRules::KeyAction;
    switch (route.action) {
        case Action::commitFix:
            commitFix();
            break;
        case Action::deleteFixCharacter:
            deleteFixCharacter();
            break;
        case Action::typeFixCharacter:
            typeFixCharacter(route.character);
            break;
        case Action::confirmMove:
            confirmMove();
            break;
        case Action::chooseOption:
            chooseOption();
            break;
        case Action::highlightNext:
            moveChoiceHighlight(+1);
            break;
        case Action::highlightPrevious:
            moveChoiceHighlight(-1);
            break;
        case Action::pickChoice:
            pickChoice(route.choice);
            break;
        case Action::enterFixMode:
            enterFixMode();
            break;
        case Action::chipClicked:
            chipClicked(route.choice);
            break;
        // These actions change nothing in this phase.
        case Action::none:
        case Action::finalize:
        case Action::cancel:
            break;
    }
}

void VoiceDecisionPhase::resolveAndAct(const QString& transcript) {
    voice_decision::DecisionInputs inputs;
    inputs.index = host_.index();
    inputs.aliases = aliases();
    inputs.runningApps = services_.runningApps;
    inputs.searchFiles = services_.searchFiles;
    if (services_.fileNames) inputs.fileNames = services_.fileNames();
    Decision decision = voice_decision::decide(transcript, inputs);
    // The phrase engine knew the session's names and heard none: the general engine's words
    // name a target only by saying its title (files, which the phrase engine does not know,
    // are found as the general engine heard them).
    if ((decision.kind == Decision::Kind::jump || decision.kind == Decision::Kind::picker) &&
        voice_decision::generalEngineAlone(host_.utterance(), transcript) &&
        decision.targets.front().kind != JumpTarget::Kind::file &&
        !voice_decision::saysWholeTitle(transcript, decision.targets.front())) {
        // Only the first target is tested, so a picker is dropped as a whole when its front entry
        // fails. The lowered kind also keeps the next check, which is for jumps, from running.
        debugLog(QStringLiteral("voice: '%1' names '%2' only by sound, and the phrase engine "
                                "heard no name - no action")
                     .arg(transcript, decision.targets.front().title));
        decision.kind = Decision::Kind::belowFloor;
    }
    // A picker passes this check untouched, since the user still chooses there. A jump that fails
    // it goes to noMatch(), which can offer the correction.
    if (decision.kind == Decision::Kind::jump &&
        voice_decision::partOfNameUnheard(host_.utterance(), transcript,
                                          decision.targets.front())) {
        debugLog(QStringLiteral("voice: '%1' names '%2' by part of its title only - no action")
                     .arg(transcript, decision.targets.front().title));
        decision.kind = Decision::Kind::belowFloor;
    }
    switch (decision.kind) {
        case Decision::Kind::back:
            runBack(transcript);
            break;
        case Decision::Kind::appWindow:
            runAppWindow(*decision.app, transcript);
            break;
        case Decision::Kind::noTargets:
            noMatch(transcript, kCloseNoTargets);
            break;
        case Decision::Kind::belowFloor:
            noMatch(transcript, kCloseBelowFloor);
            break;
        case Decision::Kind::picker:
            presentChoices(decision.targets, decision.verb, decision.reveal, transcript);
            break;
        case Decision::Kind::jump:
            performJump(decision.targets.front(), decision.verb, decision.reveal, transcript,
                        decision.phrase);
            break;
    }
}

void VoiceDecisionPhase::noMatch(const QString& transcript,
                                 std::chrono::milliseconds closeWithoutFix) {
    host_.model().setState(VoiceModel::State::noMatch);
    host_.sendVoiceOutcome(QStringLiteral("miss"));
    // Must come before the delay is chosen, because it sets `canFix`. A transcript below the floor
    // then closes after 3400 ms instead of 1400, leaving time to start the correction.
    offerFix(transcript);
    closeAfter(host_.model().canFix() ? kCloseMissWithFix : closeWithoutFix);
}

void VoiceDecisionPhase::runBack(const QString& transcript) {
    const std::optional<RunningApp> front =
        services_.frontmost ? services_.frontmost() : std::nullopt;
    const auto onScreen = services_.hasWindowOnScreen;
    const std::optional<RunningApp> chosen = voice_decision::chooseBackApp(
        services_.previousApp ? services_.previousApp() : std::nullopt,
        services_.history ? services_.history() : std::vector<RunningApp>{}, front,
        [this](const RunningApp& app) {
            // Without the service, an application counts as still running.
            return services_.isTerminated && services_.isTerminated(app);
        },
        [onScreen](const RunningApp& app) {
            return voice_decision::isSwitchableApp(app, onScreen);
        });
    // Having nowhere to go back to is not a misheard phrase: the pill shows no match for 1200 ms,
    // without the correction that noMatch() would offer.
    if (!chosen) {
        host_.model().setState(VoiceModel::State::noMatch);
        closeAfter(kCloseNoBack);
        return;
    }
    const QString& name = chosen->name;
    debugLog(QStringLiteral("voice: back → ") + (name.isEmpty() ? QStringLiteral("?") : name));
    host_.recordVoiceJump(name);  // empty: a jump without a target name
    host_.model().setState(VoiceModel::State::jumping);
    host_.model().setText(transcript);
    host_.model().setResultTitle(name.isEmpty() ? QStringLiteral("Back")
                                                : QStringLiteral("← ") + name);
    if (services_.activate) services_.activate(*chosen);
    closeAfter(kCloseBack);
}

void VoiceDecisionPhase::runAppWindow(const RunningApp& app, const QString& transcript) {
    const QString& name = app.name;
    debugLog(QStringLiteral("voice: app-window intent → ") +
             (name.isEmpty() ? QStringLiteral("?") : name));
    host_.recordVoiceJump(name);  // empty: a jump without a target name
    host_.sendVoiceOutcome(QStringLiteral("hit"));
    host_.model().setState(VoiceModel::State::jumping);
    host_.model().setText(transcript);
    host_.model().setResultTitle((name.isEmpty() ? QStringLiteral("App") : name) +
                                 QStringLiteral(" · next window"));
    const std::optional<RunningApp> front =
        services_.frontmost ? services_.frontmost() : std::nullopt;
    // Activating an application already in front would not change its window, so that case steps
    // to the next one. When the front application is unknown, the target is activated.
    if (front && front->isSameApplication(app)) {
        if (services_.nextWindow) services_.nextWindow();
    } else if (services_.activate) {
        services_.activate(app);
    }
    closeAfter(kCloseAppWindow);
}

void VoiceDecisionPhase::performJump(const JumpTarget& target,
                                     std::optional<VoiceCommand::WinVerb> verb, bool reveal,
                                     const QString& heard, const QString& phrase) {
    debugLog(
        QStringLiteral("voice: jump → '%1' verb=%2 reveal=%3")
            .arg(target.title,
                 verb ? QString::fromLatin1(VoiceCommand::winVerbName(*verb)) : QStringLiteral("-"),
                 reveal ? QStringLiteral("true") : QStringLiteral("false")));
    host_.recordVoiceJump(target.title);
    host_.sendVoiceOutcome(QStringLiteral("hit"));
    // Stored even when empty, so that a phrase from an earlier outcome cannot be corrected against
    // this jump. `heard` is only shown; `phrase` is what an alias would be learned for.
    lastHeard_ = phrase;
    const bool canFix = !phrase.isEmpty();
    host_.model().setState(VoiceModel::State::jumping);
    host_.model().setText(heard);
    host_.model().setCanFix(canFix);

    // Showing a file replaces the jump: neither `commit` nor the verb runs. A target without a URL
    // falls through to the ordinary jump.
    if (reveal && target.url) {
        host_.model().setResultTitle(QStringLiteral("Show · ") + target.title);
        host_.resizePill();
        if (services_.reveal) services_.reveal(target.url->toLocalFile());
        closeAfter(canFix ? kCloseJumpWithFix : kCloseReveal);
        return;
    }

    host_.model().setResultTitle(verb ? voice_decision::verbLabel(*verb, target.title)
                                      : target.title);
    host_.resizePill();
    // Runs before the verb is timed, which gives the target's application 500 ms to come to the
    // front.
    if (target.commit) target.commit();
    if (!verb) {
        closeAfter(canFix ? kCloseJumpWithFix : kCloseJump);
        return;
    }
    // The verb acts on whatever is in front then: only on the target's own application.
    const auto inFront = services_.targetInFront;
    // Copied so that the delayed work does not capture `this`: it goes straight to the clock, and
    // the verb can still run after the phase is gone.
    const auto perform = services_.performWindowVerb;
    host_.clock().after(kVerbDelay, [target, verb, inFront, perform] {
        // A missing check counts as not in front. Skipping the verb keeps it from closing or
        // moving a window of some other application when the jump was slow or failed.
        if (!inFront || !inFront(target)) {
            debugLog(QStringLiteral("voice: %1 skipped - '%2' is not in front")
                         .arg(QString::fromLatin1(VoiceCommand::winVerbName(*verb)), target.title));
            return;
        }
        if (perform) perform(*verb);
    });
    // The close comes 400 ms after the verb's turn: 900 ms against 500. It is the same whether or
    // not a correction is offered.
    closeAfter(kCloseWithVerb);
}

}  // namespace skimbolt
