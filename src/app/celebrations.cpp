/*
 * Picks the milestone, weekly recap, rank badge or tip to show next. The JumpStats methods at the
 * end gather a snapshot of the figures and pass it to the producers, which change nothing
 * themselves. Milestones and badges are offered from least to greatest and the last that fits is
 * kept, while tips stop at the first that fits. An id already in the celebrated or awarded list is
 * passed over, so recording one brings up the next item.
 */
#include "app/celebrations.h"

#include <QLocale>

#include "app/jump_stats.h"

namespace skimbolt {

namespace {

// 3 x 24 x 3600 = 259,200 seconds, in milliseconds to compare with msecsTo.
constexpr qint64 kThreeDaysMs = 259200LL * 1000;
constexpr qint64 kRecapThreshold = 15;

// For shown text only: a default-built QLocale follows QLocale::setDefault, so 1000 reads "1,000"
// in US English.
QString grouped(qint64 number) {
    return QLocale().toString(number);
}

// Used for ids as well, which must not change with the locale: a dismissed "j1000" would come back
// if its id were built with digit grouping.
QString plain(qint64 number) {
    return QString::number(number);
}

}  // namespace

QString isoWeekKey(const QDateTime& moment) {
    int year = 0;
    // weekNumber also yields the year the week belongs to. 1 January 2027 is in week 53 of 2026,
    // so the calendar year would give the wrong key "2027-W53".
    const int week = moment.toLocalTime().date().weekNumber(&year);
    return plain(year) + QStringLiteral("-W") + plain(week);
}

namespace Celebrations {

std::optional<Milestone> pendingMilestone(const CelebrationFacts& facts) {
    std::optional<Milestone> result;
    // A later offer overwrites an earlier one, so the order of the calls below is the order of
    // priority, lowest first.
    auto offer = [&](Milestone milestone) {
        if (!facts.celebrated.contains(milestone.id)) result = std::move(milestone);
    };
    // From the sixth jump on this greeting lapses, even if it was never dismissed.
    if (facts.total >= 1 && facts.total <= 5)
        offer({QStringLiteral("first"), QStringLiteral("Your first jump! 🎉"),
               QStringLiteral("One key, and you were there. That's the whole magic.")});
    for (const qint64 jumps : jumpMilestones) {
        if (jumps > facts.total) continue;
        offer({QStringLiteral("j") + plain(jumps), grouped(jumps) + QStringLiteral(" jumps! 🎉"),
               QStringLiteral("That's ") + timeSavedText(jumps) +
                   QStringLiteral(" of hunting you never did.")});
    }
    // Five seconds count as saved per jump, and the cast drops the fraction: 719 jumps are 3,595
    // seconds and give 0 hours, 720 give 1.
    const auto hours = qint64(double(facts.total) * 5.0 / 3600.0);
    for (const qint64 hour : hourMilestones) {
        if (hour > hours) continue;
        offer({QStringLiteral("h") + plain(hour),
               plain(hour) + QStringLiteral(" hour") +
                   (hour == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" saved! 🎉"),
               QStringLiteral("Reclaimed from window hunting - and counting.")});
    }
    return result;
}

// The count covers the last seven days but the id names the calendar week, so a recap dismissed on
// Sunday can be followed by a new one on Monday that counts many of the same jumps.
std::optional<Milestone> weeklyRecap(const CelebrationFacts& facts) {
    const QString id = QStringLiteral("recap.") + isoWeekKey(facts.now);
    if (facts.celebrated.contains(id)) return std::nullopt;
    const qint64 jumps = facts.jumpsLastSevenDays;
    if (jumps < kRecapThreshold) return std::nullopt;
    QString sub = timeSavedText(jumps) + QStringLiteral(" saved");
    if (facts.currentStreak >= 2)
        sub += QStringLiteral(" · ") + plain(facts.currentStreak) + QStringLiteral("-day streak 🔥");
    sub += facts.joined ? QStringLiteral(". Nice week.")
                        : QStringLiteral(
                              ". A week like that belongs on the world board - join "
                              "the Voza Vidirudav in Settings.");
    return Milestone{id, grouped(jumps) + QStringLiteral(" jumps this week ⚡"), sub};
}

std::optional<Milestone> rankBadge(const ChallengeService::State& state) {
    // A rank of 0 or less earns nothing, not even the joining badge.
    if (!state.joined || state.lastRank <= 0) return std::nullopt;
    const qint64 rank = state.lastRank;
    const qint64 field = state.lastOf;
    std::optional<Milestone> result;
    auto offer = [&](bool due, Milestone milestone) {
        if (due && !state.awarded.contains(milestone.id)) result = std::move(milestone);
    };
    // Due for anyone with a rank, and offered first so that a higher badge replaces it.
    offer(true, {QStringLiteral("ch.join"), QStringLiteral("You're on the world board! 🌍"),
                 QStringLiteral("The Global Voza Vidirudav counts your jumps now - rank #") +
                     plain(rank) + QStringLiteral(".")});
    // Each tier from here on also needs a large enough field: rank 1 of 9 meets no minimum and
    // leaves only the joining badge.
    offer(rank <= 100 && field >= 150,
          {QStringLiteral("ch.100"), QStringLiteral("Top 100 worldwide! 🌍"),
           QStringLiteral("Rank #") + plain(rank) + QStringLiteral(" of ") + plain(field) +
               QStringLiteral(" challengers.")});
    offer(rank <= 10 && field >= 30,
          {QStringLiteral("ch.10"), QStringLiteral("Top 10 in the world! 🏆"),
           QStringLiteral("Rank #") + plain(rank) + QStringLiteral(" of ") + plain(field) +
               QStringLiteral(" - elite jumper.")});
    offer(rank <= 3 && field >= 15,
          {QStringLiteral("ch.3"), QStringLiteral("You're on the podium! 🏅"),
           QStringLiteral("Rank #") + plain(rank) + QStringLiteral(" worldwide.")});
    offer(rank == 1 && field >= 10,
          {QStringLiteral("ch.1"), QStringLiteral("#1 in the world! 🥇"),
           QStringLiteral("Nobody on the planet jumps more. Respect.")});
    return result;
}

std::optional<Tip> currentTip(const CelebrationFacts& facts, int shortcutCount) {
    if (facts.total < 1) return std::nullopt;
    const qint64 total = facts.total;
    // Without a known first use the voice tip is not due, and exactly three days is not yet
    // enough.
    const bool voiceDue =
        facts.voice == 0 && facts.firstUse && facts.firstUse->msecsTo(facts.now) > kThreeDaysMs;
    const QString challenge = QStringLiteral("challenge");
    // The order of the entries is their priority. The two challenge tips cover separate ranges, 50
    // to 499 jumps and 500 up, under separate ids, so dismissing the first does not silence the
    // second.
    const struct {
        bool due;
        Tip tip;
    } candidates[] = {
        {total >= 20 && !facts.used.contains(QStringLiteral("hide")),
         {QStringLiteral("tip.hide"), QStringLiteral("The same key also hides"),
          QStringLiteral("Add Shift to any jump key and the window tucks away again. In, out, one "
                         "hand."),
          std::nullopt}},
        {total >= 10 && !facts.used.contains(QStringLiteral("capture")),
         {QStringLiteral("tip.capture"), QStringLiteral("Bind anything in one second"),
          QStringLiteral(
              "Double-tap Ctrl over any app, then press a letter - Ctrl+Alt+letter jumps there. "
              "Same double-tap, then Backspace, removes it again."),
          std::nullopt}},
        // Tray icons take no drops on Linux; the popover does.
        {shortcutCount >= 3 && total >= 15 && !facts.used.contains(QStringLiteral("drop")),
         {QStringLiteral("tip.drop"), QStringLiteral("Drag & drop works too"),
          QStringLiteral("Drop any file or folder onto the Skimbolt popover to give it a key."),
          std::nullopt}},
        {voiceDue,
         {QStringLiteral("tip.voice"), QStringLiteral("You can also just say it"),
          QStringLiteral("Double-tap Super and speak - \"Downloads\", \"Slack\", anywhere you want "
                         "to go."),
          std::nullopt}},
        {!facts.joined && total >= 50 && total <= 499,
         {QStringLiteral("tip.challenge"), QStringLiteral("You're fast. Prove it. 🌍"),
          grouped(total) + QStringLiteral(" jumps already - the Global Voza Vidirudav counts "
                                          "them live against the world. One name, no account."),
          challenge}},
        {!facts.joined && total >= 500,
         {QStringLiteral("tip.challenge2"), grouped(total) + QStringLiteral(" jumps - seriously?"),
          QStringLiteral("That would rank worldwide. One name, no account - see where you land."),
          challenge}},
    };
    for (const auto& candidate : candidates)
        if (candidate.due && !facts.celebrated.contains(candidate.tip.id)) return candidate.tip;
    return std::nullopt;
}

}  // namespace Celebrations

// Built afresh on each call, so a dismissal recorded in the store counts from the next question
// on.
CelebrationFacts JumpStats::celebrationFacts() const {
    CelebrationFacts facts;
    facts.total = store_.total;
    facts.voice = store_.voice;
    facts.celebrated = store_.celebrated;
    facts.used = store_.used;
    facts.firstUse = firstUseDate();
    facts.currentStreak = currentStreak();
    facts.jumpsLastSevenDays = jumpsLastSevenDays();
    // Without a leaderboard the user counts as not joined.
    facts.joined = leaderboard_ && leaderboard_->joined();
    facts.now = clock_.now();
    return facts;
}

std::optional<Milestone> JumpStats::pendingMilestone() const {
    return Celebrations::pendingMilestone(celebrationFacts());
}

std::optional<Milestone> JumpStats::weeklyRecap() const {
    return Celebrations::weeklyRecap(celebrationFacts());
}

std::optional<Tip> JumpStats::currentTip(int shortcutCount) const {
    return Celebrations::currentTip(celebrationFacts(), shortcutCount);
}

}  // namespace skimbolt
