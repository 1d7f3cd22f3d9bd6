#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

namespace skimbolt {

// The figures the time-saved section and the statistics card show, read when they are built.
struct StatsFigures {
    qint64 total = 0;
    qint64 month = 0;
    qint64 today = 0;
    int currentStreak = 0;
    int bestStreak = 0;
    std::optional<QDateTime> firstUse;
    bool joined = false;
    qint64 lastRank = 0;
};

// Writes a calendar day; the screens pass the ICU skeleton formatter of the user's locale.
using DayFormatter = std::function<QString(const QDate&)>;

// Every text of the "Your time saved" section.
struct StatsSummary {
    struct Tile {
        QString value;
        QString label;
        QString sub;
    };
    QString total;              // plain digits, no grouping
    QString totalRun;           // "total jumps · 12 min saved"
    QString rankRun;            // " · 🌍 #7" while joined at a known rank, else ""
    QString sinceRun;           // " · since" and the day and month, never breaking, else ""
    std::array<Tile, 3> tiles;  // this month, today, streak

    static StatsSummary make(const StatsFigures& figures, const DayFormatter& dayAndMonth);
};

// Every text of the statistics card; a row that does not apply is absent.
struct StatsCardModel {
    QString host;
    QString total;  // with the locale's grouping
    QString savedLine;
    std::optional<QString> rankLine;    // "#1 worldwide - Global Voza Vidirudav"
    std::optional<QString> streakLine;  // "longest streak: 3 days"
    std::optional<QString> sinceLine;   // "counting since Mar 5, 2026"

    static StatsCardModel make(qint64 jumps, const QString& saved, int longestStreak,
                               const std::optional<QDate>& since,
                               const std::optional<qint64>& worldRank, const QString& host,
                               const QLocale& locale, const DayFormatter& fullDate);
};

// The eight-character referral code of a leaderboard identifier: hyphens removed, the first
// eight characters (all when fewer), lower-cased.
QString referralCode(const QString& id);
// The text shared with the card: the pitch, then the host with the referral link.
QString shareMessage(const QString& host, const QString& id);

// What the share menu lists: the entries the desktop offers without the plain copy ones (the
// system copy entry's title when there is one, "Copy" and "Kopieren"), then "Copy image + link"
// and "Copy link".
QStringList shareMenuTitles(const QStringList& offered,
                            const std::optional<QString>& systemCopyTitle);

}  // namespace skimbolt
