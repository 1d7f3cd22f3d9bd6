/*
 * Settles an utterance without a picker, a confirmation or a correction. One transcript is chosen
 * across the engines, then reduced to its command target, passed through the aliases and ranked
 * against the host's index; the top score, held against the floor, decides between a jump and a
 * miss. Nothing is kept between calls, and both outcomes schedule a close.
 */
#include "voice/session/voice_decision.h"

#include <QSet>

#include "core/debug_log.h"
#include "voice/session/voice_model.h"
#include "voice/understanding/target_scoring.h"
#include "voice/understanding/voice_command.h"

namespace skimbolt {

QString SimpleVoiceDecision::pickBestTranscript(const VoiceDecisionHost& host) {
    const VoiceUtterance& u = host.utterance();
    QStringList engines;
    for (const auto& [engine, _] : u.partials) engines << engine;
    for (const auto& [engine, _] : u.finals)
        if (!engines.contains(engine)) engines << engine;
    std::vector<VoiceUtterance::Final> candidates;
    for (const QString& engine : engines) {
        // An engine's final hides its partial unless the final is blank. Partials enter at
        // confidence 0, so a final at 0.6 beats them.
        if (auto f = u.finals.find(engine);
            f != u.finals.end() && !f->second.text.trimmed().isEmpty())
            candidates.push_back({f->second.text.trimmed(), f->second.confidence});
        else if (auto p = u.partials.find(engine);
                 p != u.partials.end() && !p->second.trimmed().isEmpty())
            candidates.push_back({p->second.trimmed(), 0});
    }
    if (candidates.empty()) return u.lastText.trimmed();
    // The strict comparison keeps the earlier candidate on a tie, such as two partials at 0.
    const VoiceUtterance::Final* best = &candidates.front();
    for (const auto& c : candidates)
        if (c.confidence > best->confidence) best = &c;
    if (candidates.size() > 1)
        debugLog(QStringLiteral("voice: picked '%1' (conf %2) from %3 engines")
                     .arg(best->text)
                     .arg(best->confidence, 0, 'f', 2)
                     .arg(candidates.size()));
    return best->text;
}

void SimpleVoiceDecision::resolveAndAct(const QString& text, VoiceDecisionHost& host) {
    QString phrase = VoiceCommand::parse(text).target;
    // A text with no parsed target is ranked whole.
    if (phrase.isEmpty()) phrase = text;
    phrase = VoiceSessionRules::applyAliases(phrase, host.aliases());
    const auto ranked = rankTargetsWithScores(phrase, host.index(), 1);
    VoiceModel& model = host.model();
    model.setText(text);
    // The empty test must come first, as `front()` needs an element. A score of 2.9 misses, 3.0
    // jumps.
    if (ranked.empty() || ranked.front().score < kScoreFloor) {
        debugLog(QStringLiteral("voice: no match for '%1'").arg(phrase));
        model.setState(VoiceModel::State::noMatch);
        host.sendVoiceOutcome(QStringLiteral("miss"));
        host.scheduleClose(ranked.empty() ? 1.6 : 1.4);
        return;
    }
    const JumpTarget& top = ranked.front().target;
    debugLog(QStringLiteral("voice: simple jump '%1' → %2 (top %3)")
                 .arg(phrase, top.title)
                 .arg(ranked.front().score, 0, 'f', 1));
    host.recordVoiceJump(top.title);
    host.sendVoiceOutcome(QStringLiteral("hit"));
    model.setResultTitle(top.title);
    model.setState(VoiceModel::State::jumping);
    if (top.commit) top.commit();
    host.scheduleClose(0.5);
}

}  // namespace skimbolt
