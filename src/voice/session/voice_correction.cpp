/*
 * Runs the two endings of a voice session that wait for the user's keys: correcting a misheard
 * phrase and confirming a file move. A miss or a jump leaves its phrase in `lastHeard_`; fix mode
 * then searches the index again on each edit of `fixQuery_`, and the commit jumps to the top hit
 * after trying to store the phrase as an alias for it. A move waits in `pendingMove_` beside the
 * host's confirming flag, set and cleared together. Both modes install the key tap on entry, and
 * their commits remove it and schedule the close.
 */
#include <QDir>
#include <QFileInfo>

#include "core/debug_log.h"
#include "voice/session/voice_decision_phase.h"
#include "voice/session/voice_model.h"
#include "voice/understanding/target_scoring.h"

namespace skimbolt {
namespace {

// Spaces and tabs only: a heard text keeps its line breaks.
QString trimBlanks(const QString& text) {
    // The kept range is half-open: " a b " gives start 1 and end 4, so "a b". An all-blank text
    // ends with start equal to end and yields an empty string.
    qsizetype start = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text[start])) ++start;
    while (end > start && blank(text[end - 1])) --end;
    return text.mid(start, end - start);
}

}  // namespace

void VoiceDecisionPhase::offerFix(const QString& heard) {
    const QString trimmed = trimBlanks(heard);
    if (trimmed.isEmpty()) return;
    lastHeard_ = trimmed;
    host_.model().setCanFix(true);
}

void VoiceDecisionPhase::enterFixMode() {
    if (!host_.model().canFix() || host_.fixing()) return;
    host_.setFixing(true);
    // The outcome that offered the fix has already scheduled a close, which would hide the pill in
    // the middle of typing.
    host_.stopCloseTimer();
    fixQuery_.clear();
    VoiceModel& model = host_.model();
    model.setCanFix(false);
    model.setState(VoiceModel::State::correcting);
    model.setPrompt(QStringLiteral("Heard “") + lastHeard_ + QStringLiteral("” · type the target"));
    model.setText(QString());
    model.setResultTitle(QString());
    host_.installKeyTap();
    host_.showPill();
    host_.resizePill();
    debugLog(QStringLiteral("voice: fix mode for '%1'").arg(lastHeard_));
    // 15000 ms become 15.0 s. The time-out is set once on entry; the typing methods here do not
    // extend it.
    host_.scheduleTimeout(kFixTimeout.count() / 1000.0, QStringLiteral("fix timeout"));
}

void VoiceDecisionPhase::updateFixSearch() {
    QString best;
    if (!fixQuery_.isEmpty()) {
        const std::vector<JumpTarget> top = rankTargets(fixQuery_, host_.index(), 1);
        if (!top.empty()) best = top.front().title;
    }
    host_.model().setText(fixQuery_);
    host_.model().setResultTitle(best);
    host_.resizePill();
}

void VoiceDecisionPhase::typeFixCharacter(const QString& character) {
    if (!host_.fixing()) return;
    fixQuery_ += character;
    updateFixSearch();
}

void VoiceDecisionPhase::deleteFixCharacter() {
    if (!host_.fixing()) return;
    fixQuery_.chop(1);
    updateFixSearch();
}

void VoiceDecisionPhase::commitFix() {
    if (!host_.fixing() || fixQuery_.isEmpty()) return;
    // Ranked again because the search kept only the title, and the jump needs the target's
    // `commit`. With no hit, fix mode stays on and typing can go on.
    const std::vector<JumpTarget> found = rankTargets(fixQuery_, host_.index(), 1);
    if (found.empty()) return;
    const JumpTarget top = found.front();
    host_.setFixing(false);
    host_.removeKeyTap();

    // performJump stores its phrase untrimmed, unlike offerFix.
    const QString heard = trimBlanks(lastHeard_);
    // A phrase that differs from the title only in case is not stored, such as "safari" for
    // "Safari".
    if (!heard.isEmpty() && heard.toLower() != top.title.toLower()) {
        const auto stored =
            services_.learnAlias ? services_.learnAlias(heard, top.title) : std::nullopt;
        // Only an alias the configuration kept is learned: a refused save teaches nothing.
        if (stored) {
            host_.setAliases(*stored);
            debugLog(QStringLiteral("voice: learned alias '%1' → '%2'").arg(heard, top.title));
        }
    }

    host_.sendVoiceOutcome(QStringLiteral("fix"));
    host_.recordVoiceJump(top.title);
    host_.model().setState(VoiceModel::State::jumping);
    host_.model().setResultTitle(top.title);
    host_.model().setCanFix(false);
    if (top.commit) top.commit();
    closeAfter(kCloseAfterFix);
}

void VoiceDecisionPhase::proposeMove(const QString& file, const QString& destFolder) {
    host_.setConfirming(true);
    pendingMove_ = std::make_pair(file, destFolder);
    host_.model().setState(VoiceModel::State::confirming);
    host_.installKeyTap();
    host_.showPill();
}

void VoiceDecisionPhase::dropPendingMove() {
    host_.setConfirming(false);
    pendingMove_.reset();
}

void VoiceDecisionPhase::confirmMove() {
    if (!host_.confirming() || !pendingMove_) return;
    // Copied, since dropPendingMove destroys the stored pair.
    const auto [file, dest] = *pendingMove_;
    dropPendingMove();
    host_.removeKeyTap();

    const VoiceActions::MoveResult result = services_.moveFile
                                                ? services_.moveFile(file, dest)
                                                : VoiceActions::moveFileUniquely(file, dest);
    if (!result.path) {
        debugLog(QStringLiteral("filesort: move failed ") + result.error);
        host_.model().setState(VoiceModel::State::noMatch);
        host_.model().setResultTitle(QStringLiteral("Move failed"));
        closeAfter(kCloseMoveFailed);
        return;
    }
    debugLog(QStringLiteral("filesort: moved → ") + *result.path);
    host_.model().setState(VoiceModel::State::jumping);
    // cleanPath drops a trailing slash: "/home/docs/" would otherwise give an empty name instead
    // of "docs".
    host_.model().setResultTitle(QStringLiteral("Moved to ") +
                                 QFileInfo(QDir::cleanPath(dest)).fileName());
    if (services_.reveal) services_.reveal(*result.path);
    closeAfter(kCloseMoved);
}

}  // namespace skimbolt
