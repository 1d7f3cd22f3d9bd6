#pragma once

#include <QDateTime>
#include <QStringList>
#include <array>
#include <optional>

#include "app/challenge_service.h"
#include "app/milestone.h"

namespace skimbolt {

// What the celebration producers read from the statistics and the leaderboard state.
struct CelebrationFacts {
    qint64 total = 0;
    qint64 voice = 0;
    QStringList celebrated;  // dismissed milestones, recaps and tips
    QStringList used;        // features used: "hide", "drop", "capture"
    std::optional<QDateTime> firstUse;
    qint64 currentStreak = 0;
    qint64 jumpsLastSevenDays = 0;
    bool joined = false;  // of the leaderboard
    QDateTime now;
};

// The producers of the list screen's one celebration or hint. They only read; the screen
// records an id when the user dismisses its item. Jump counts in texts use the default
// locale's digit grouping.
namespace Celebrations {

inline constexpr std::array<qint64, 6> jumpMilestones{100, 500, 1000, 5000, 10000, 50000};
inline constexpr std::array<qint64, 6> hourMilestones{1, 5, 10, 25, 50, 100};

// The first jump, a jump count or a number of hours saved: the last one due and not yet
// celebrated, so an hour milestone wins over jump milestones and higher over lower.
std::optional<Milestone> pendingMilestone(const CelebrationFacts& facts);
// A busy week (15 jumps or more in the last seven days), once per ISO week.
std::optional<Milestone> weeklyRecap(const CelebrationFacts& facts);
// The highest rank badge due on the leaderboard and not yet awarded.
std::optional<Milestone> rankBadge(const ChallengeService::State& state);
// The first hint due at a feature the user has not tried and has not dismissed.
std::optional<Tip> currentTip(const CelebrationFacts& facts, int shortcutCount);

}  // namespace Celebrations

// The ISO 8601 week of a moment in local time: "2026-W3", "2026-W51"; the week-based year of
// the first days of January can be the year before.
QString isoWeekKey(const QDateTime& moment);

}  // namespace skimbolt
