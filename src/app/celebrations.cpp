#include "app/celebrations.h"

namespace skimbolt {

namespace {

QString plain(qint64 number) {
    return QString::number(number);
}

}  // namespace

QString isoWeekKey(const QDateTime& moment) {
    int year = 0;
    const int week = moment.toLocalTime().date().weekNumber(&year);
    return plain(year) + QStringLiteral("-W") + plain(week);
}

namespace Celebrations {

std::optional<Milestone> rankBadge(const ChallengeService::State& state) {
    if (!state.joined || state.lastRank <= 0) return std::nullopt;
    const qint64 rank = state.lastRank;
    const qint64 field = state.lastOf;
    std::optional<Milestone> result;
    auto offer = [&](bool due, Milestone milestone) {
        if (due && !state.awarded.contains(milestone.id)) result = std::move(milestone);
    };
    offer(true, {QStringLiteral("ch.join"), QStringLiteral("You're on the world board! 🌍"),
                 QStringLiteral("The Global Voza Vidirudav counts your jumps now - rank #") +
                     plain(rank) + QStringLiteral(".")});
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

}  // namespace Celebrations

}  // namespace skimbolt
