/*
 * Turns plain jump figures into the finished strings of the time-saved section and the statistics
 * card, and composes the referral link and the share menu's titles. Both make functions fill a
 * fresh value from their arguments alone, with no shared state. Dates go through the caller's
 * formatter, and an optional part without data stays empty or absent.
 */
#include "settings/stats_text.h"

#include "app/jump_stats.h"

namespace skimbolt {

namespace {

const QChar kNoBreakSpace(0x00A0);
// A separator that stays with the phrase after it when the line wraps.
const QString kSeparator = QStringLiteral(" ·") + kNoBreakSpace;

}  // namespace

// The rank and since runs begin with their own separator, so an empty one leaves no stray dot when
// the three runs are joined.
StatsSummary StatsSummary::make(const StatsFigures& figures, const DayFormatter& dayAndMonth) {
    StatsSummary s;
    s.total = QString::number(figures.total);
    s.totalRun = QStringLiteral("total jumps") + kSeparator + timeSavedText(figures.total) +
                 QStringLiteral(" saved");
    // A rank can outlast membership, and 0 stands for none known, so both are checked.
    if (figures.joined && figures.lastRank > 0)
        s.rankRun = kSeparator + QStringLiteral("🌍") + kNoBreakSpace + QStringLiteral("#") +
                    QString::number(figures.lastRank);
    // Calling an empty std::function throws, so the formatter is tested too.
    if (figures.firstUse && dayAndMonth) {
        // Local time comes first, since a UTC moment near midnight may fall on a neighbouring
        // local day.
        QString day = dayAndMonth(figures.firstUse->toLocalTime().date());
        day.replace(QChar(u' '), kNoBreakSpace);
        s.sinceRun = kSeparator + QStringLiteral("since") + kNoBreakSpace + day;
    }
    s.tiles[0] = {QString::number(figures.month), QStringLiteral("this month"),
                  timeSavedText(figures.month) + QStringLiteral(" saved")};
    s.tiles[1] = {QString::number(figures.today), QStringLiteral("today"),
                  timeSavedText(figures.today)};
    // Streaks of 0, 6 and 7 days give "—", "6d" and "7d", the last with the flame in its label.
    s.tiles[2] = {
        figures.currentStreak > 0 ? QString::number(figures.currentStreak) + "d"
                                  : QStringLiteral("—"),
        figures.currentStreak >= 7 ? QStringLiteral("streak 🔥") : QStringLiteral("streak"),
        QStringLiteral("best: ") + QString::number(figures.bestStreak) + "d"};
    return s;
}

StatsCardModel StatsCardModel::make(qint64 jumps, const QString& saved, int longestStreak,
                                    const std::optional<QDate>& since,
                                    const std::optional<qint64>& worldRank, const QString& host,
                                    const QLocale& locale, const DayFormatter& fullDate) {
    StatsCardModel m;
    m.host = host;
    m.total = locale.toString(jumps);
    m.savedLine = QStringLiteral("jumps - ") + saved + QStringLiteral(" of window hunting skipped");
    if (worldRank)
        m.rankLine = "#" + QString::number(*worldRank) +
                     QStringLiteral(" worldwide - Global Voza Vidirudav");
    // A single day is no streak, so the plural "days" holds.
    if (longestStreak >= 2)
        m.streakLine =
            QStringLiteral("longest streak: ") + QString::number(longestStreak) + " days";
    if (since && fullDate) m.sinceLine = QStringLiteral("counting since ") + fullDate(*since);
    return m;
}

QString referralCode(const QString& id) {
    QString code = id;
    // Hyphens go before the cut, so "ABCD-EFGHI" gives "abcdefgh" and not seven letters.
    code.remove(QChar(u'-'));
    return code.left(8).toLower();
}

QString shareMessage(const QString& host, const QString& id) {
    return QStringLiteral("My Skimbolt stats 🚀 One key - and I'm there. ") + host +
           QStringLiteral("/?r=") + referralCode(id);
}

QStringList shareMenuTitles(const QStringList& offered,
                            const std::optional<QString>& systemCopyTitle) {
    QStringList kept;
    for (const QString& title : offered) {
        // The match is exact and case-sensitive, so longer titles that merely contain "Copy" stay.
        if (systemCopyTitle && title == *systemCopyTitle) continue;
        if (title == QLatin1String("Copy") || title == QLatin1String("Kopieren")) continue;
        kept.append(title);
    }
    kept << QStringLiteral("Copy image + link") << QStringLiteral("Copy link");
    return kept;
}

}  // namespace skimbolt
