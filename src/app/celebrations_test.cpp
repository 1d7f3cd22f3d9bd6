/*
 * Checks which celebration or tip is chosen at the edges of each rule, and the exact texts. The
 * table tests call the producers directly with hand-made facts and compare one string per item.
 * The last test goes through a statistics file, JumpStats and ChallengeService instead, marking
 * items as it goes, so its steps depend on one another and must stay in order. Both fixtures
 * switch the process-wide default locale to US English and put it back afterwards.
 */
#include "app/celebrations.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>

#include "app/jump_stats.h"
#include "app/web_service.h"
#include "platform/linux/ini_user_defaults.h"
#include "support/fake_clock.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

using namespace std::chrono_literals;

// Noon, local time, on the given day of March 2026 (the 7th is a Saturday of ISO week 10).
QDateTime march(int day) {
    return QDateTime(QDate(2026, 3, day), QTime(12, 0));
}

// Jump counts are grouped as in an English locale ("1,000").
class CelebrationsTest : public ::testing::Test {
protected:
    // saved_ is initialised before this body runs, so it holds the former default and not the one
    // set here.
    CelebrationsTest() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~CelebrationsTest() override { QLocale::setDefault(saved_); }

    // Fields not set here keep their defaults: no streak, not joined and no first use, so the
    // voice tip cannot come up unless a test sets one.
    static CelebrationFacts facts(qint64 total, QStringList celebrated = {}) {
        CelebrationFacts facts;
        facts.total = total;
        facts.celebrated = std::move(celebrated);
        facts.now = march(7);
        return facts;
    }

private:
    QLocale saved_ = QLocale();
};

// Joins id, title and text into one string, so a single comparison covers them all and a failure
// prints the whole item.
std::string describe(const std::optional<Milestone>& m) {
    if (!m) return "nothing";
    return m->id.toStdString() + " | " + m->title.toStdString() + " | " + m->sub.toStdString();
}

// A tip without an action ends in "-", which tells it apart from the invitations ending in
// "challenge".
std::string describe(const std::optional<Tip>& tip) {
    if (!tip) return "nothing";
    return tip->id.toStdString() + " | " + tip->title.toStdString() + " | " +
           tip->sub.toStdString() + " | " + tip->action.value_or("-").toStdString();
}

TEST_F(CelebrationsTest, TheLastDueMilestoneNotYetCelebratedComesFirst) {
    const std::string none = "nothing";
    // The times follow from five seconds a jump, to the nearest minute: 100 jumps are 500 seconds,
    // shown as 8 min, and 500 jumps are 2,500 seconds, shown as 42 min.
    const std::string j100 = "j100 | 100 jumps! 🎉 | That's 8 min of hunting you never did.";
    const std::string j500 = "j500 | 500 jumps! 🎉 | That's 42 min of hunting you never did.";
    const std::string j1000 =
        "j1000 | 1,000 jumps! 🎉 | That's 1 h 23 min of hunting you never did.";
    const std::string h1 = "h1 | 1 hour saved! 🎉 | Reclaimed from window hunting - and counting.";
    // The totals sit on the edges: 5 and 6 around the end of the first greeting, 719 just short of
    // an hour, 71,999 just short of 100 hours and so still "h50". At 800 the hour wins, then j500
    // and j100 follow as ids are celebrated. The repeated "j1000" shows that duplicates in the
    // list do no harm.
    const struct {
        qint64 total;
        QStringList celebrated;
        std::string expected;
    } cases[] = {
        {0, {}, none},
        {1,
         {},
         "first | Your first jump! 🎉 | One key, and you were there. That's the whole magic."},
        {5,
         {},
         "first | Your first jump! 🎉 | One key, and you were there. That's the whole magic."},
        {3, {"first"}, none},
        {6, {}, none},
        {99, {}, none},
        {100, {}, j100},
        {719, {"j100"}, j500},
        {800, {}, h1},
        {800, {"h1"}, j500},
        {800, {"h1", "j500"}, j100},
        {800, {"h1", "j500", "j100"}, none},
        {1000, {"h1"}, j1000},
        {1000, {"h1", "j1000", "j1000"}, j500},
        {18000, {}, "h25 | 25 hours saved! 🎉 | Reclaimed from window hunting - and counting."},
        {71999, {}, "h50 | 50 hours saved! 🎉 | Reclaimed from window hunting - and counting."},
        {72000, {}, "h100 | 100 hours saved! 🎉 | Reclaimed from window hunting - and counting."},
        {72000,
         {"h100", "h50", "h25", "h10", "h5", "h1"},
         "j50000 | 50,000 jumps! 🎉 | That's 69 h 27 min of hunting you never did."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe(Celebrations::pendingMilestone(facts(c.total, c.celebrated))),
                  c.expected)
            << c.total << " " << c.celebrated.join(",").toStdString();
    }
}

TEST_F(CelebrationsTest, ABusyWeekGivesOneRecapPerIsoWeek) {
    const std::string invite =
        ". A week like that belongs on the world board - join the Voza Vidirudav in Settings.";
    // 14 jumps miss the threshold and 15 meet it. A streak of 1 is left out of the text, 2 is
    // named. The 8th is the Sunday of week 10, so its recap stays dismissed; the 9th is a Monday
    // and opens week 11 under a new id.
    const struct {
        qint64 lastSevenDays;
        qint64 streak;
        bool joined;
        int day;
        QStringList celebrated;
        std::string expected;
    } cases[] = {
        {14, 5, true, 7, {}, "nothing"},
        {15, 1, false, 7, {}, "recap.2026-W10 | 15 jumps this week ⚡ | 1 min saved" + invite},
        {780,
         4,
         true,
         7,
         {},
         "recap.2026-W10 | 780 jumps this week ⚡ | 1 h 5 min saved · 4-day streak 🔥. Nice week."},
        {1500,
         2,
         false,
         7,
         {},
         "recap.2026-W10 | 1,500 jumps this week ⚡ | 2 h 5 min saved · 2-day streak 🔥" + invite},
        {15, 1, false, 8, {"recap.2026-W10"}, "nothing"},  // dismissed on Sunday
        {15,
         1,
         true,
         9,
         {"recap.2026-W10"},
         "recap.2026-W11 | 15 jumps this week ⚡ | 1 min saved. Nice week."},
    };
    for (const auto& c : cases) {
        // The total plays no part in a recap; only the fields set below and the celebrated ids
        // decide.
        CelebrationFacts f = facts(5000, c.celebrated);
        f.jumpsLastSevenDays = c.lastSevenDays;
        f.currentStreak = c.streak;
        f.joined = c.joined;
        f.now = march(c.day);
        EXPECT_EQ(describe(Celebrations::weeklyRecap(f)), c.expected) << c.lastSevenDays;
    }
}

TEST(IsoWeekKeyTest, WeeksBeginOnMondayAndWeekOneHoldsTheFirstThursday) {
    // 1 January 2026 is a Thursday, so its week is week 1. 3 January 2027 is a Sunday and still
    // closes week 53 of 2026, while Monday 30 December 2024 already opens week 1 of 2025.
    const struct {
        QDate day;
        const char* key;
    } cases[] = {
        {{2026, 1, 1}, "2026-W1"},    {{2026, 1, 15}, "2026-W3"}, {{2026, 12, 14}, "2026-W51"},
        {{2026, 12, 31}, "2026-W53"}, {{2027, 1, 3}, "2026-W53"}, {{2021, 1, 1}, "2020-W53"},
        {{2024, 12, 30}, "2025-W1"},
    };
    for (const auto& c : cases) {
        // The first and last second of the local day must give the same key. A key worked out in
        // UTC would move one of them to a neighbouring day in most time zones, and at a Sunday or
        // Monday into another week.
        for (const QTime time : {QTime(0, 0), QTime(23, 59, 59)}) {
            EXPECT_EQ(isoWeekKey(QDateTime(c.day, time)).toStdString(), c.key)
                << c.day.toString(Qt::ISODate).toStdString();
        }
    }
}

TEST_F(CelebrationsTest, TheHighestRankBadgeDueAndNotAwardedComesFirst) {
    const std::string join10 =
        "ch.join | You're on the world board! 🌍 | The Global Voza Vidirudav counts your jumps "
        "now - rank #";
    // Rank 5 of 40 fits the joining and top 10 badges but not the top 100 one, which needs a field
    // of 150. Awarding ch.10 uncovers ch.join, and awarding both leaves nothing. Rank 1 of 9 is
    // one challenger short of the smallest field, and rank 101 just misses the top 100.
    const struct {
        bool joined;
        qint64 rank;
        qint64 of;
        QStringList awarded;
        std::string expected;
    } cases[] = {
        {false, 5, 40, {}, "nothing"},
        {true, 0, 40, {}, "nothing"},
        {true, 5, 40, {}, "ch.10 | Top 10 in the world! 🏆 | Rank #5 of 40 - elite jumper."},
        {true, 5, 40, {"ch.10"}, join10 + "5."},
        {true, 5, 40, {"ch.10", "ch.join"}, "nothing"},
        {true, 1, 9, {}, join10 + "1."},
        {true,
         1,
         10,
         {},
         "ch.1 | #1 in the world! 🥇 | Nobody on the planet jumps more. Respect."},
        {true, 3, 15, {}, "ch.3 | You're on the podium! 🏅 | Rank #3 worldwide."},
        {true, 1, 2000, {"ch.1"}, "ch.3 | You're on the podium! 🏅 | Rank #1 worldwide."},
        {true, 100, 150, {}, "ch.100 | Top 100 worldwide! 🌍 | Rank #100 of 150 challengers."},
        {true, 101, 5000, {}, join10 + "101."},
    };
    for (const auto& c : cases) {
        ChallengeService::State state;
        state.joined = c.joined;
        state.lastRank = c.rank;
        state.lastOf = c.of;
        state.awarded = c.awarded;
        EXPECT_EQ(describe(Celebrations::rankBadge(state)), c.expected)
            << c.rank << " of " << c.of << " " << c.awarded.join(",").toStdString();
    }
}

TEST_F(CelebrationsTest, TheFirstTipDueAndNotDismissedIsOffered) {
    const std::string hide =
        "tip.hide | The same key also hides | Add Shift to any jump key and the window tucks away "
        "again. In, out, one hand. | -";
    const std::string capture =
        "tip.capture | Bind anything in one second | Double-tap Ctrl over any app, then press a "
        "letter - Ctrl+Alt+letter jumps there. Same double-tap, then Backspace, removes it again. "
        "| -";
    const std::string drop =
        "tip.drop | Drag & drop works too | Drop any file or folder onto the Skimbolt popover to "
        "give it a key. | -";
    const std::string voice =
        "tip.voice | You can also just say it | Double-tap Super and speak - \"Downloads\", "
        "\"Slack\", "
        "anywhere you want to go. | -";
    // The invitations' texts start after the jump count, which each case puts in front, grouped
    // where it reaches a thousand.
    const std::string challenge =
        " jumps already - the Global Voza Vidirudav counts them live "
        "against the world. One name, no account. | challenge";
    const std::string challenge2 =
        " jumps - seriously? | That would rank worldwide. One name, no account - see where you "
        "land. | challenge";
    const QStringList allUsed{"hide", "capture", "drop"};
    // Most rows set voice to 1 to keep the voice tip out of the way of the one under test. With 25
    // jumps and three shortcuts hide, capture and drop are all due, so marking them used or
    // dismissed one by one shows their order.
    const struct {
        const char* name;
        qint64 total;
        int shortcuts;
        QStringList used;
        QStringList celebrated;
        qint64 voice;
        std::optional<qint64> firstUseDaysAgo;
        bool joined;
        std::string expected;
    } cases[] = {
        {"no jumps at all", 0, 5, {}, {}, 0, 10, false, "nothing"},
        {"capture at 10", 12, 2, {}, {}, 1, std::nullopt, false, capture},
        {"voice after three days", 12, 2, {"capture"}, {}, 0, 4, false, voice},
        {"exactly three days is not more", 12, 2, {"capture"}, {}, 0, 3, false, "nothing"},
        {"voice already used", 12, 2, {"capture"}, {}, 1, 30, false, "nothing"},
        {"hide first", 25, 3, {}, {}, 1, 1, false, hide},
        {"hide used", 25, 3, {"hide"}, {}, 1, 1, false, capture},
        {"hide dismissed", 25, 3, {}, {"tip.hide"}, 1, 1, false, capture},
        {"drop with three shortcuts", 25, 3, {"hide", "capture"}, {}, 1, 1, false, drop},
        {"drop needs three shortcuts", 25, 2, {"hide", "capture"}, {}, 1, 1, false, "nothing"},
        {"drop needs 15 jumps", 14, 3, {"capture"}, {}, 1, 1, false, "nothing"},
        {"challenge at 50",
         50,
         3,
         allUsed,
         {},
         1,
         1,
         false,
         "tip.challenge | You're fast. Prove it. 🌍 | 50" + challenge},
        {"challenge at 499",
         499,
         3,
         allUsed,
         {},
         1,
         1,
         false,
         "tip.challenge | You're fast. Prove it. 🌍 | 499" + challenge},
        {"challenge2 at 500 even after the first was dismissed",
         500,
         3,
         allUsed,
         {"tip.challenge"},
         1,
         1,
         false,
         "tip.challenge2 | 500" + challenge2},
        {"grouped count", 1200, 3, allUsed, {}, 1, 1, false, "tip.challenge2 | 1,200" + challenge2},
        {"joined users are not invited", 1200, 3, allUsed, {}, 1, 1, true, "nothing"},
        {"voice before the invitation", 600, 3, allUsed, {}, 0, 5, false, voice},
    };
    for (const auto& c : cases) {
        CelebrationFacts f = facts(c.total, c.celebrated);
        f.used = c.used;
        f.voice = c.voice;
        f.joined = c.joined;
        // addDays keeps the local clock time, so three days back is exactly 72 hours only while no
        // clock change lies between; the row for exactly three days relies on that.
        if (c.firstUseDaysAgo) f.firstUse = f.now.addDays(-*c.firstUseDaysAgo);
        EXPECT_EQ(describe(Celebrations::currentTip(f, c.shortcuts)), c.expected) << c.name;
    }
}

// The statistics file and the leaderboard state feed the producers; a dismissal is recorded
// and the next item comes up.
class JumpStatsCelebrationsTest : public testing::TempHomeTest {
protected:
    JumpStatsCelebrationsTest() {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    ~JumpStatsCelebrationsTest() override { QLocale::setDefault(saved_); }

    // Taken before the constructor body changes the default locale, for the destructor to restore.
    QLocale saved_ = QLocale();
    testing::FakeClock clock{march(7)};
    IniUserDefaults defaults;
    WebService web;
};

TEST_F(JumpStatsCelebrationsTest, FiguresComeFromTheStatisticsAndDismissalsStick) {
    JumpStats::Store store;
    store.total = 800;
    store.voice = 0;
    // The three March days add up to 20 jumps in the last seven days and a streak of 3. The
    // February day brings the sum to the total of 800 but must count toward neither.
    store.byDay = {{"2026-03-05", 5}, {"2026-03-06", 5}, {"2026-03-07", 10}, {"2026-02-01", 780}};
    // Six days before the clock's date, so the voice tip is due.
    store.firstUse = march(1);
    store.used = {"hide", "capture"};
    // The figures reach JumpStats only through this file, so it is written before the object is
    // built.
    testing::writeFile(JumpStats::statsFileURL(), store.encode());
    JumpStats stats(
        clock, JumpStats::statsFileURL(), [](const QString&) {}, nullptr);
    ChallengeService challenge(defaults, clock, web, {}, "1.0");
    stats.setLeaderboard(&challenge);
    // Delivers queued calls by hand, as no event loop runs here. It follows each mark, before the
    // statistics are asked again.
    auto settle = [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall); };

    // 800 jumps are 4,000 seconds, a full hour, so h1 comes before the jump milestones.
    EXPECT_EQ(stats.pendingMilestone()->id, "h1");
    stats.markCelebrated("h1");
    settle();
    EXPECT_EQ(stats.pendingMilestone()->id, "j500");

    const auto recap = stats.weeklyRecap();
    ASSERT_TRUE(recap);
    EXPECT_EQ(recap->id, "recap.2026-W10");
    EXPECT_EQ(recap->title, "20 jumps this week ⚡");
    EXPECT_TRUE(recap->sub.startsWith("2 min saved · 3-day streak 🔥. A week like that"))
        << recap->sub.toStdString();
    // JumpStats asks the leaderboard on each call, so the change shows in the very next recap.
    challenge.state.joined = true;
    EXPECT_EQ(stats.weeklyRecap()->sub, "2 min saved · 3-day streak 🔥. Nice week.");
    stats.markCelebrated(recap->id);
    settle();
    EXPECT_FALSE(stats.weeklyRecap());

    // Hide and capture are already used. Drop stands before voice in the list but needs three
    // shortcuts, so with two the voice tip comes up.
    EXPECT_EQ(stats.currentTip(2)->id, "tip.voice");
    EXPECT_EQ(stats.currentTip(3)->id, "tip.drop");
    stats.markUsed("drop");
    settle();
    EXPECT_EQ(stats.currentTip(3)->id, "tip.voice");
    stats.markCelebrated("tip.voice");
    settle();
    EXPECT_FALSE(stats.currentTip(3));  // joined: no invitation
    challenge.state.joined = false;
    // With the other tips used or dismissed and the user no longer joined, 800 jumps fall in the
    // range of the second invitation.
    EXPECT_EQ(stats.currentTip(3)->id, "tip.challenge2");

    challenge.state.joined = true;
    challenge.state.lastRank = 5;
    challenge.state.lastOf = 40;
    EXPECT_EQ(challenge.rankBadge()->id, "ch.10");
    challenge.state.awarded << "ch.10";
    challenge.saveState();
    // A second service on the same defaults must find the saved state: a lost award would bring
    // back ch.10, and a lost rank or membership would leave no badge at all.
    EXPECT_EQ(ChallengeService(defaults, clock, web, {}, "1.0").rankBadge()->id, "ch.join");
}

}  // namespace
}  // namespace skimbolt
