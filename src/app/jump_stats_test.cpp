#include "app/jump_stats.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <thread>

#include "platform/paths.h"
#include "support/fake_clock.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace jump_stats_test {

using namespace std::chrono_literals;
using testing::readFile;
using testing::writeFile;
using Kind = JumpStats::Kind;
using Counts = std::map<QString, qint64>;

// Tests set isJoined and last themselves. submitNow() only counts and leaves last alone, so a push
// never changes the conditions for the next jump.
class FakeLeaderboard : public LeaderboardPush {
public:
    bool joined() const override { return isJoined; }
    std::optional<QDateTime> lastSubmit() const override { return last; }
    void submitNow() override { ++submissions; }

    bool isJoined = false;
    std::optional<QDateTime> last;
    int submissions = 0;
};

// Noon, local time, on the given day of March 2026.
QDateTime march(int day) {
    return QDateTime(QDate(2026, 3, day), QTime(12, 0));
}

// Objects from make() refer to the fixture's clock, stage list and leaderboard, so they must be
// gone before the fixture is; as locals of a test body they are.
class JumpStatsTest : public testing::TempHomeTest {
protected:
    std::unique_ptr<JumpStats> make() {
        return std::make_unique<JumpStats>(
            clock, path, [this](const QString& stage) { stages << stage; }, &leaderboard);
    }
    // Lets the queued work of the changing operations run.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall); }
    // What the writer has put on disk by now.
    JumpStats::Store onDisk() const { return JumpStats::Store::decode(saved()); }
    // Waits first, since a save that has been started may not have reached the disk yet.
    QByteArray saved() const {
        JumpStats::waitForSaves();
        return readFile(path);
    }
    // Without the wait, a false result could just mean that a save is still under way, and the
    // checks that nothing was written would prove little.
    bool written() const {
        JumpStats::waitForSaves();
        return QFileInfo::exists(path);
    }

    // Starting at noon keeps the few seconds a test advances well away from midnight, so recorded
    // jumps land on 2026-03-07.
    testing::FakeClock clock{march(7)};
    QString path = JumpStats::statsFileURL();
    QStringList stages;
    FakeLeaderboard leaderboard;
};

TEST_F(JumpStatsTest, FirstJumpIsCountedReportedAndWrittenTwoSecondsLater) {
    auto stats = make();
    stats->record(Kind::keyboard, "Mail");
    EXPECT_EQ(stats->store().total, 0);  // the work runs on the main queue, later
    settle();

    EXPECT_EQ(stats->store().byDay, (Counts{{"2026-03-07", 1}}));
    EXPECT_EQ(stats->store().byTarget, (Counts{{"Mail", 1}}));
    EXPECT_EQ(stats->store().total, 1);
    EXPECT_EQ(stats->store().firstUse, march(7));
    EXPECT_EQ(stages, QStringList{"first_jump"});

    // One millisecond short of kSaveDelay; the single step below reaches exactly 2000 ms and makes
    // the save due.
    clock.advance(1999ms);
    EXPECT_FALSE(written());
    clock.advance(1ms);
    ASSERT_TRUE(written());
    EXPECT_EQ(onDisk(), stats->store());

    const QByteArray bytes = saved();
    EXPECT_FALSE(bytes.contains('\n'));
    EXPECT_FALSE(bytes.contains(": "));
    // A date is seconds since 2001-01-01 00:00 UTC.
    const double expected = double(march(7).toSecsSinceEpoch() - 978307200);
    // The seconds carry one decimal even when whole: with UTC as local time, this noon is written
    // as 794577600.0.
    EXPECT_TRUE(bytes.contains("\"firstUse\":" + QByteArray::number(expected, 'f', 1)))
        << bytes.toStdString();

    // The clock now stands at 12:00:02, so a second jump that set firstUse again would no longer
    // match march(7).
    stats->record(Kind::keyboard, "Mail");
    settle();
    EXPECT_EQ(stages.size(), 1);
    EXPECT_EQ(stats->store().firstUse, march(7));
}

// Keyboard jumps have no counter of their own and show only in the total, hence the zeros in their
// rows. Blanks and tabs around a target are trimmed, and a target of nothing else still counts as
// a jump but adds no name.
TEST_F(JumpStatsTest, KindsAndTargets) {
    const struct {
        Kind kind;
        std::optional<QString> target;
        qint64 voice, switcher;
        Counts byTarget;
    } cases[] = {
        {Kind::keyboard, "Mail", 0, 0, {{"Mail", 1}}},
        {Kind::voice, "  Notes\t", 1, 0, {{"Notes", 1}}},
        {Kind::switcher, std::nullopt, 0, 1, {}},
        {Kind::keyboard, " \t ", 0, 0, {}},
        {Kind::voice, "Line\n", 1, 0, {{"Line\n", 1}}},  // line breaks stay
    };
    for (const auto& c : cases) {
        // Each row must start from nothing: a file left by the row before would be loaded by
        // make() and raise the counts.
        QFile::remove(path);
        auto stats = make();
        stats->record(c.kind, c.target);
        settle();
        EXPECT_EQ(stats->store().total, 1);
        EXPECT_EQ(stats->store().voice, c.voice);
        EXPECT_EQ(stats->store().switcher, c.switcher);
        EXPECT_EQ(stats->store().byTarget, c.byTarget) << JumpStats::kindName(c.kind).toStdString();
        EXPECT_EQ(stats->store().byDay.at("2026-03-07"), 1);
    }
}

TEST_F(JumpStatsTest, TargetsAreCappedByDroppingOneLowestCount) {
    JumpStats::Store store;
    // With all 200 names at 2, a newcomer at 1 is the single lowest, so no tie decides which name
    // goes.
    for (int i = 0; i < 200; ++i) store.byTarget[QString("t%1").arg(i, 3, 10, QChar('0'))] = 2;
    writeFile(path, store.encode());
    auto stats = make();

    stats->record(Kind::keyboard, "new");  // counts 1, the lowest: it goes again at once
    settle();
    EXPECT_EQ(stats->store().byTarget.size(), 200u);
    EXPECT_FALSE(stats->store().byTarget.count("new"));

    // A held name goes from 2 to 3 without making the map larger, so nothing is dropped.
    stats->record(Kind::keyboard, "t007");
    settle();
    EXPECT_EQ(stats->store().byTarget.size(), 200u);
    EXPECT_EQ(stats->store().byTarget.at("t007"), 3);
}

// A jump with a target removes at most one name when the map is over the limit, instead of cutting
// it to 200 at once. From 205, a held name leaves 204; a new name makes it 205 again and one
// removal brings it back to 204.
TEST_F(JumpStatsTest, AnOversizedLoadedMapShrinksOneNamePerJump) {
    JumpStats::Store store;
    for (int i = 0; i < 205; ++i) store.byTarget[QString("t%1").arg(i, 3, 10, QChar('0'))] = 5;
    writeFile(path, store.encode());
    auto stats = make();
    stats->record(Kind::keyboard, "t100");  // a held name: one fewer
    settle();
    EXPECT_EQ(stats->store().byTarget.size(), 204u);
    stats->record(Kind::keyboard, "brand new");  // a new name: the size stays
    settle();
    EXPECT_EQ(stats->store().byTarget.size(), 204u);
    stats->record(Kind::switcher);  // no target: nothing removed
    settle();
    EXPECT_EQ(stats->store().byTarget.size(), 204u);
}

TEST_F(JumpStatsTest, OnlyTheNewest400DaysStay) {
    JumpStats::Store store;
    // Fills the 400 days before today. The jump adds today as day 401, so the day 400 back must go
    // and the day 399 back must stay.
    for (int i = 1; i <= 400; ++i)
        store.byDay[JumpStats::dayKey(QDate(2026, 3, 7).addDays(-i))] = 1;
    writeFile(path, store.encode());
    auto stats = make();
    stats->record(Kind::keyboard);
    settle();
    EXPECT_EQ(stats->store().byDay.size(), 400u);
    EXPECT_FALSE(stats->store().byDay.count(JumpStats::dayKey(QDate(2026, 3, 7).addDays(-400))));
    EXPECT_TRUE(stats->store().byDay.count(JumpStats::dayKey(QDate(2026, 3, 7).addDays(-399))));
    EXPECT_TRUE(stats->store().byDay.count("2026-03-07"));
}

TEST_F(JumpStatsTest, UsedOnceCelebratedEveryTime) {
    auto stats = make();
    stats->markUsed("hide");
    settle();
    // Lets the first save run, so a timer still active further down could only come from the
    // repeated mark.
    clock.advance(JumpStats::kSaveDelay);
    EXPECT_EQ(onDisk().used, QStringList{"hide"});
    stats->markUsed("hide");
    settle();
    EXPECT_EQ(clock.activeTimerCount(), 0);  // nothing changed, nothing to save
    // Unlike used features, celebrated ids are appended without a check for duplicates.
    stats->markCelebrated("j100");
    stats->markCelebrated("j100");
    settle();
    EXPECT_EQ(stats->store().celebrated, (QStringList{"j100", "j100"}));
    EXPECT_EQ(stats->store().used, QStringList{"hide"});
    EXPECT_EQ(stats->store().total, 0);
}

// The changes fall at 0, 400 and 800 ms and the loop ends at 1200 ms. Each change restarts the
// delay, so the write is due at 2800 ms; a timer left running from the first change would already
// have written at 2000 ms.
TEST_F(JumpStatsTest, ABurstIsWrittenOnce) {
    auto stats = make();
    for (int i = 0; i < 3; ++i) {
        stats->record(Kind::keyboard, "Mail");
        settle();
        clock.advance(400ms);
    }
    clock.advance(1599ms);  // 1.999 s after the last change
    EXPECT_FALSE(written());
    clock.advance(1ms);
    EXPECT_EQ(onDisk().total, 3);
    // With the file gone, a second write would show by bringing it back.
    QFile::remove(path);
    clock.advance(10s);
    EXPECT_FALSE(written());  // no second write
}

TEST_F(JumpStatsTest, PendingChangesAreWrittenWhenTheProgramQuits) {
    auto stats = make();
    stats->record(Kind::keyboard, "Mail");
    settle();
    // Joining ensures the call has been posted, and leaving out settle() keeps it in the queue.
    // flush() must therefore run queued changes before it saves, or the file would hold one jump
    // instead of two.
    std::thread([&] { stats->record(Kind::voice, "Notes"); }).join();  // still queued
    stats->flush();
    EXPECT_EQ(onDisk().total, 2);
    EXPECT_EQ(onDisk().voice, 1);
    // flush() also ends the pending timer, so the same state is not written again later.
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

// The clock never advances here, so the write can only come from the quit signal and not from the
// save delay.
TEST_F(JumpStatsTest, TheApplicationsEndWritesPendingChanges) {
    auto stats = make();
    stats->markUsed("hide");
    settle();
    ASSERT_FALSE(written());
    // What QCoreApplication::quit() emits on the way out.
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
    EXPECT_EQ(onDisk().used, QStringList{"hide"});
}

TEST_F(JumpStatsTest, CallsFromOtherThreadsRunOnTheMainThreadInOrder) {
    auto stats = make();
    std::thread worker([&] {
        // For i from 0 to 99, i % 3 is 0 for 34 values and 1 or 2 for 33 each, which gives the
        // counts expected below.
        for (int i = 0; i < 100; ++i) stats->record(Kind::keyboard, QString("t%1").arg(i % 3));
        stats->markCelebrated("a");
        stats->markCelebrated("b");
    });
    // All the calls must be posted before settle() drains the queue; without the join some could
    // arrive too late to be counted.
    worker.join();
    settle();
    EXPECT_EQ(stats->store().total, 100);
    EXPECT_EQ(stats->store().byTarget, (Counts{{"t0", 34}, {"t1", 33}, {"t2", 33}}));
    EXPECT_EQ(stats->store().celebrated, (QStringList{"a", "b"}));
}

// Fields are decoded one by one, so a bad value empties its own key and leaves the others alone. A
// map or list is taken whole or not at all: one wrong entry empties it. Counts must be whole in
// value, not in spelling, so 1e1 reads as 10 while 1.5 gives 0. The expected stores list their
// members in the order Store declares them.
TEST_F(JumpStatsTest, MalformedFilesGiveEmptyFieldsAndNothingIsWritten) {
    const struct {
        const char* name;
        QByteArray bytes;
        JumpStats::Store expected;
    } cases[] = {
        {"not JSON", "{total", {}},
        {"an array", "[1,2]", {}},
        {"total a string",
         R"({"total":"12","voice":2,"byDay":{"2026-03-01":4},"used":["hide"]})",
         {{{"2026-03-01", 4}}, {}, 0, 2, 0, std::nullopt, {}, {"hide"}}},
        {"a map with one wrong value",
         R"({"byTarget":{"a":1,"b":"x"},"switcher":3})",
         {{}, {}, 0, 0, 3, std::nullopt, {}, {}}},
        {"a list with a number",
         R"({"celebrated":["a",1],"total":5})",
         {{}, {}, 5, 0, 0, std::nullopt, {}, {}}},
        {"a fractional count",
         R"({"total":1.5,"voice":1})",
         {{}, {}, 0, 1, 0, std::nullopt, {}, {}}},
        {"whole counts written as decimals",
         R"({"total":3.0,"voice":1e1,"byDay":{"2026-03-01":2.0}})",
         {{{"2026-03-01", 2}}, {}, 3, 10, 0, std::nullopt, {}, {}}},
    };
    for (const auto& c : cases) {
        writeFile(path, c.bytes);
        auto stats = make();
        EXPECT_EQ(stats->store(), c.expected) << c.name;
        // Loading alone is not a change, so even an unreadable file keeps its bytes.
        EXPECT_EQ(saved(), c.bytes) << c.name;
    }
}

TEST_F(JumpStatsTest, TheFileIsReadOnceAndOverwrittenFromMemory) {
    auto stats = make();
    stats->record(Kind::keyboard, "Mail");
    settle();
    clock.advance(JumpStats::kSaveDelay);
    // A change made to the file from outside while the object lives is ignored: the next jump
    // gives 2, not 1000, and the next save replaces it.
    writeFile(path, R"({"total":999})");
    stats->record(Kind::keyboard, "Mail");
    settle();
    EXPECT_EQ(stats->store().total, 2);
    clock.advance(JumpStats::kSaveDelay);
    EXPECT_EQ(onDisk().total, 2);
}

// A joined user with no earlier submission is pushed at once. Otherwise 300 s must have passed:
// 299 is too early and 300 is enough. A submission 60 s ahead of the clock counts as too recent.
TEST_F(JumpStatsTest, LeaderboardIsPushedAtMostEveryFiveMinutes) {
    const struct {
        bool joined;
        std::optional<int> secondsSinceSubmit;
        int submissions;
    } cases[] = {
        {false, std::nullopt, 0}, {true, std::nullopt, 1}, {true, 299, 0},
        {true, 300, 1},           {true, -60, 0},  // a submission "in the future"
    };
    auto stats = make();
    for (const auto& c : cases) {
        leaderboard.isJoined = c.joined;
        leaderboard.last = c.secondsSinceSubmit
                               ? std::optional(clock.now().addSecs(-*c.secondsSinceSubmit))
                               : std::nullopt;
        leaderboard.submissions = 0;
        stats->record(Kind::keyboard);
        settle();
        EXPECT_EQ(leaderboard.submissions, c.submissions)
            << c.joined << " " << c.secondsSinceSubmit.value_or(-1);
    }
}

// Figures over crafted days; "today" is 7 March 2026.
TEST_F(JumpStatsTest, Figures) {
    // The current streak may end yesterday when today has no jumps yet, but a gap of both days
    // makes it 0. The seven days include today, so here they run from 1 to 7 March: in the row
    // across the month's start that gives 1 + 2 + 1 = 4, without February's jumps. The key
    // "2026-03-05x" still counts for the month, 1 + 1 + 9 + 1 = 12, but not for the seven days,
    // which give 3.
    const struct {
        const char* name;
        Counts byDay;
        int current, best;
        qint64 today, month, sevenDays;
    } cases[] = {
        {"none", {}, 0, 0, 0, 0, 0},
        {"today only", {{"2026-03-07", 4}}, 1, 1, 4, 4, 4},
        {"yesterday and before, none yet today",
         {{"2026-03-05", 1}, {"2026-03-06", 2}},
         2,
         2,
         0,
         3,
         3},
        {"a gap two days ago", {{"2026-03-05", 1}}, 0, 1, 0, 1, 1},
        {"days 1, 2, 3 and 5",
         {{"2026-03-01", 1}, {"2026-03-02", 1}, {"2026-03-03", 1}, {"2026-03-05", 1}},
         0,
         3,
         0,
         4,
         4},
        {"across the month's start",
         {{"2026-02-27", 5},
          {"2026-02-28", 5},
          {"2026-03-01", 1},
          {"2026-03-06", 2},
          {"2026-03-07", 1}},
         2,
         3,
         1,
         4,
         4},
        {"a hand-edited key ends a run",
         {{"2026-03-04", 1}, {"2026-03-05", 1}, {"2026-03-05x", 9}, {"2026-03-06", 1}},
         3,
         3,
         0,
         12,
         3},
    };
    for (const auto& c : cases) {
        JumpStats::Store store;
        store.byDay = c.byDay;
        writeFile(path, store.encode());
        auto stats = make();
        EXPECT_EQ(stats->currentStreak(), c.current) << c.name;
        EXPECT_EQ(stats->bestStreak(), c.best) << c.name;
        EXPECT_EQ(stats->todayCount(), c.today) << c.name;
        EXPECT_EQ(stats->jumpsThisMonth(), c.month) << c.name;
        EXPECT_EQ(stats->jumpsLastSevenDays(), c.sevenDays) << c.name;
    }
}

TEST_F(JumpStatsTest, FirstUseDateFallsBackToTheOldestDay) {
    writeFile(path, R"({"byDay":{"2026-01-09":1,"2026-02-01":3}})");
    auto stats = make();
    EXPECT_EQ(stats->firstUseDate(), QDateTime(QDate(2026, 1, 9), QTime(0, 0)));
    // The first jump stores its own moment as firstUse, and from then on that wins over older days
    // in the map.
    stats->record(Kind::keyboard);
    settle();
    EXPECT_EQ(stats->firstUseDate(), march(7));

    // "1999-xx" sorts before the valid day but is not a date. The result is then empty; the next
    // key is not tried.
    writeFile(path, R"({"byDay":{"1999-xx":1,"2026-02-01":3}})");
    EXPECT_EQ(make()->firstUseDate(), std::nullopt);
    writeFile(path, "{}");
    EXPECT_EQ(make()->firstUseDate(), std::nullopt);
}

// b and d tie at 7 and are expected in name order. A limit above the number of names returns them
// all, and 0 returns none.
TEST_F(JumpStatsTest, TopTargetsByCount) {
    writeFile(path, R"({"byTarget":{"a":1,"b":7,"c":3,"d":7}})");
    auto stats = make();
    EXPECT_EQ(stats->topTargets(3).mid(0, 2), (QStringList{"b", "d"}));
    EXPECT_EQ(stats->topTargets(3).at(2), "c");
    EXPECT_EQ(stats->topTargets(30).size(), 4);
    EXPECT_TRUE(stats->topTargets(0).isEmpty());
}

// Time is rounded to the nearest minute before it is split into hours: 5 jumps are 25 s and stay
// below a minute, 6 are 30 s and round up to 1. 719 jumps are 3595 s, which round to 60 minutes
// and so read "1 h 0 min", not "60 min". Hours are not grouped into days.
TEST(TimeSavedTextTest, FiveSecondsPerJump) {
    const struct {
        qint64 jumps;
        const char* text;
    } cases[] = {
        {0, "<1 min"},
        {5, "<1 min"},
        {6, "1 min"},
        {7, "1 min"},
        {12, "1 min"},
        {144, "12 min"},
        {708, "59 min"},
        {719, "1 h 0 min"},
        {1000, "1 h 23 min"},
        {1500, "2 h 5 min"},
        {120000, "166 h 40 min"},
    };
    for (const auto& c : cases) EXPECT_EQ(timeSavedText(c.jumps), c.text) << c.jumps;
}

}  // namespace jump_stats_test
}  // namespace skimbolt
