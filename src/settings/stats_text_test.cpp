/*
 * Checks the section, card and share texts against literal expectations, and the dates of
 * formatDateSkeleton in two locales. Summary and referral cases run from tables, with fixed date
 * formatters in place of the ICU one. One test lays a summary out with QTextLayout over many
 * widths, because the no-break spaces show their effect just when a line wraps.
 */
#include "settings/stats_text.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QTextLayout>

#include "platform/locale_names.h"

namespace skimbolt {
namespace {

const QString kNbsp = QString(QChar(0x00A0));

// Gives "Mar 5" with an ordinary space, so the expected no-break space proves that make replaced
// it.
QString fixedDay(const QDate& day) {
    return day.toString(QStringLiteral("MMM d"));
}

TEST(StatsSummaryTest, TextsOfTheTimeSavedSection) {
    // Built in local time, so toLocalTime leaves it on March 5 whatever the machine's time zone.
    const QDateTime first(QDate(2026, 3, 5), QTime(9, 0));
    struct Case {
        const char* name;
        StatsFigures figures;
        QString total, line, tile0Sub, tile1Sub, streak, streakLabel, best;
    };
    // The figures are listed in field order: total, month, today, current streak, best streak,
    // first use, joined, rank. The expected times fit five seconds a jump, rounded to minutes:
    // 12345 jumps are 61725 s or 1028.75 min, shown as 17 h 9 min, and 6 jumps are half a minute,
    // shown as 1 min.
    const Case cases[] = {
        {"nothing recorded",
         {},
         "0",
         "total jumps ·" + kNbsp + "<1 min saved",
         "<1 min saved",
         "<1 min",
         "—",
         "streak",
         "best: 0d"},
        {"no grouping; joined without a rank yet",
         {12345, 12345, 6, 6, 9, std::nullopt, true, 0},
         "12345",
         "total jumps ·" + kNbsp + "17 h 9 min saved",
         "17 h 9 min saved",
         "1 min",
         "6d",
         "streak",
         "best: 9d"},
        {"rank while joined; first use",
         {720, 12, 12, 7, 7, first, true, 42},
         "720",
         "total jumps ·" + kNbsp + "1 h 0 min saved ·" + kNbsp + "🌍" + kNbsp + "#42 ·" + kNbsp +
             "since" + kNbsp + "Mar" + kNbsp + "5",
         "1 min saved",
         "1 min",
         "7d",
         "streak 🔥",
         "best: 7d"},
        {"a rank kept after leaving is not shown",
         {6, 0, 0, 0, 3, std::nullopt, false, 5},
         "6",
         "total jumps ·" + kNbsp + "1 min saved",
         "<1 min saved",
         "<1 min",
         "—",
         "streak",
         "best: 3d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StatsSummary s = StatsSummary::make(c.figures, &fixedDay);
        EXPECT_EQ(s.total, c.total);
        // Comparing the joined runs also checks the separators at their seams, and that an absent
        // rank or date adds nothing.
        EXPECT_EQ(s.totalRun + s.rankRun + s.sinceRun, c.line);
        EXPECT_EQ(s.tiles[0].value, QString::number(c.figures.month));
        EXPECT_EQ(s.tiles[0].label, "this month");
        EXPECT_EQ(s.tiles[0].sub, c.tile0Sub);
        EXPECT_EQ(s.tiles[1].value, QString::number(c.figures.today));
        EXPECT_EQ(s.tiles[1].label, "today");
        EXPECT_EQ(s.tiles[1].sub, c.tile1Sub);
        EXPECT_EQ(s.tiles[2].value, c.streak);
        EXPECT_EQ(s.tiles[2].label, c.streakLabel);
        EXPECT_EQ(s.tiles[2].sub, c.best);
    }
}

// Wrapped as the section wraps it, a line never ends in a separator: each goes to the next line
// with the phrase after it.
TEST(StatsSummaryTest, AWrappedSummaryKeepsEachSeparatorWithThePhraseAfterIt) {
    const StatsSummary s = StatsSummary::make(
        {720, 12, 12, 7, 7, QDateTime(QDate(2026, 3, 5), QTime(9, 0)), true, 42}, &fixedDay);
    const QString text = s.totalRun + s.rankRun + s.sinceRun;
    QFont font;
    font.setPixelSize(12);
    int wrapped = 0;
    // Tries 51 widths, so that the break falls at many different places in the text.
    for (int width = 150; width <= 400; width += 5) {
        QTextLayout layout(text, font);
        QTextOption option;
        // Must stay the wrap mode that RunsLabel lays out with, or this would test a different
        // wrapping.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // A wrapped line keeps its trailing space, which would hide a separator before it.
            // trimmed() removes no-break spaces as well, so a dot followed by one at the line's
            // end is caught too.
            const QString shown = text.mid(line.textStart(), line.textLength()).trimmed();
            EXPECT_FALSE(shown.endsWith(QChar(u'·'))) << width << ": " << shown.toStdString();
        }
        wrapped += layout.lineCount() > 1;
        layout.endLayout();
    }
    // Without a wrapped line the check above would pass without having tested anything.
    EXPECT_GT(wrapped, 0) << "some of the widths wrap the line";
}

TEST(StatsCardModelTest, RowsApplyOnlyWhenTheyHaveSomethingToSay) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const auto day = [](const QDate& d) { return d.toString(QStringLiteral("MMM d, yyyy")); };
    // A streak of 1 is just below the limit, and the date row is absent for want of a date, since
    // a formatter is given. The saved text is passed through as it stands, not worked out from the
    // jumps.
    const StatsCardModel bare = StatsCardModel::make(12345, "17 h 8 min", 1, std::nullopt,
                                                     std::nullopt, "skimbolt.app", english, day);
    EXPECT_EQ(bare.total, "12,345");
    EXPECT_EQ(bare.savedLine, "jumps - 17 h 8 min of window hunting skipped");
    EXPECT_EQ(bare.host, "skimbolt.app");
    EXPECT_FALSE(bare.rankLine || bare.streakLine || bare.sinceLine);

    // Rank 1 and a streak of 2 are the smallest values here that must produce their rows.
    // Comparing an optional with a string fails when it is empty, so presence is checked too.
    const StatsCardModel full =
        StatsCardModel::make(3, "<1 min", 2, QDate(2026, 3, 5), 1, "skimbolt.app", english, day);
    EXPECT_EQ(full.rankLine, "#1 worldwide - Global Voza Vidirudav");
    EXPECT_EQ(full.streakLine, "longest streak: 2 days");
    EXPECT_EQ(full.sinceLine, "counting since Mar 5, 2026");
    EXPECT_EQ(StatsCardModel::make(1234567, "", 0, {}, {}, "", QLocale(QLocale::German), day).total,
              "1.234.567");
}

TEST(ShareTextTest, ReferralCodeMessageAndMenuEntries) {
    // Covers a full identifier, one shorter than eight characters, a cut that falls exactly at a
    // hyphen, and an empty one.
    const struct {
        QString id;
        QString code;
    } codes[] = {
        {"3F2504E0-4F89-11D3-9A0C-0305E82C3301", "3f2504e0"},
        {"AB-C", "abc"},
        {"ABCDEFGH-IJ", "abcdefgh"},
        {"", ""},
    };
    for (const auto& c : codes) EXPECT_EQ(referralCode(c.id), c.code) << c.id.toStdString();
    EXPECT_EQ(shareMessage("skimbolt.app", "3F2504E0-4F89-11D3-9A0C-0305E82C3301"),
              "My Skimbolt stats 🚀 One key - and I'm there. skimbolt.app/?r=3f2504e0");

    const QStringList offered{"Copy", "Save Image…", "Kopieren", "Email…", "Copier"};
    // "Copier" is not among the fixed titles, so it goes only when named as the system's copy
    // entry, as in the next check.
    EXPECT_EQ(shareMenuTitles(offered, std::nullopt),
              (QStringList{"Save Image…", "Email…", "Copier", "Copy image + link", "Copy link"}));
    EXPECT_EQ(shareMenuTitles(offered, QStringLiteral("Copier")),
              (QStringList{"Save Image…", "Email…", "Copy image + link", "Copy link"}));
    EXPECT_EQ(shareMenuTitles({}, std::nullopt), (QStringList{"Copy image + link", "Copy link"}));
}

// A skeleton names the fields, not their order: "dMMM" puts the month first for en_US and the day
// first for en_GB. An invalid date gives an empty string.
TEST(DateSkeletonTest, DatesFollowTheLocaleOrder) {
    const QDate day(2026, 3, 5);
    EXPECT_EQ(formatDateSkeleton(day, "dMMM", "en_US"), "Mar 5");
    EXPECT_EQ(formatDateSkeleton(day, "dMMM", "en_GB"), "5 Mar");
    EXPECT_EQ(formatDateSkeleton(day, "yMMMd", "en_US"), "Mar 5, 2026");
    EXPECT_EQ(formatDateSkeleton(day, "yMMMd", "en_GB"), "5 Mar 2026");
    EXPECT_EQ(formatDateSkeleton(QDate(), "dMMM", "en_US"), "");
}

}  // namespace
}  // namespace skimbolt
