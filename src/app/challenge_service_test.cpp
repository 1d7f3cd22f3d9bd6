/*
 * Exercises the stored state, the flag conversion and the service against a fake web service and a
 * clock moved by hand. The fixture builds a service over its own defaults, and a second one built
 * over the same defaults shows what was really saved. Helpers start a request and run the event
 * loop until its completion has answered. Tests that expect no request wait for a quiet period
 * first, because a request would show up only later. Where a timer is involved, the reply must
 * have been processed before the clock is advanced, since the handler sets the dates or starts the
 * timer that the next step relies on.
 */
#include "app/challenge_service.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <nlohmann/json.hpp>
#include <set>

#include "app/jump_stats.h"
#include "app/web_service.h"
#include "platform/linux/ini_user_defaults.h"
#include "support/debug_log_lines.h"
#include "support/fake_clock.h"
#include "support/fake_service.h"
#include "support/quiet_period.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

using namespace std::chrono_literals;
using testing::FakeService;
using Pairs = std::vector<FakeService::Pair>;
using State = ChallengeService::State;
using Row = ChallengeService::Row;

// Contains letters as well as digits, so a change of case is visible in comparisons.
const QString kId = "0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9";

FakeService::Reply reply(const QByteArray& body, int status = 200) {
    FakeService::Reply result;
    result.status = status;
    result.body = body;
    return result;
}

// Ends the connection without an answer, which stands for a transport failure as opposed to an
// error status.
FakeService::Reply dropped() {
    FakeService::Reply result;
    result.mode = FakeService::Reply::Mode::Drop;
    return result;
}

QDateTime utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

// Stricter than the check used in decoding, as lower-case digits fail here.
bool isUpperUuid(const QString& text) {
    static const QRegularExpression pattern("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$");
    return pattern.match(text).hasMatch();
}

}  // namespace
}  // namespace skimbolt

// Readable failure messages for texts (found by argument-dependent lookup).
QT_BEGIN_NAMESPACE
[[maybe_unused]] static void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace skimbolt {
namespace {

// MARK: State

TEST(ChallengeStateTest, AFreshStateIsNotJoinedAndHasItsOwnUpperCaseIdentifier) {
    const State a = State::fresh();
    const State b = State::fresh();
    EXPECT_FALSE(a.joined);
    EXPECT_TRUE(isUpperUuid(a.id)) << a.id.toStdString();
    // Two states made in a row must differ, which rules out a fixed or shared identifier.
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.lastRank, 0);
    EXPECT_FALSE(a.lastSubmit);
    EXPECT_FALSE(a.weekAnchorDate);
    EXPECT_TRUE(a.awarded.isEmpty());
}

// Each optional date is present in one round trip and absent in the other, so both forms of the
// stored text are covered.
TEST(ChallengeStateTest, EncodesCompactlyWithDatesAsSecondsSince2001) {
    State state;
    state.joined = true;
    state.name = "Zoë";
    state.country = "DE";
    state.id = kId;
    state.lastRank = 5;
    state.lastOf = 40;
    // One day, one second and a half after the reference date: 86400 + 1.5 = 86401.5. The half
    // second shows that fractions survive.
    state.lastSubmit = utc(2001, 1, 2, 0, 0, 1).addMSecs(500);
    state.awarded = {"ch.join", "ch.10"};
    state.weekAnchorRank = 7;

    const QByteArray data = state.encode();
    EXPECT_FALSE(data.contains('\n'));
    // None of the texts used here contains a colon followed by a space, so a match could come only
    // from padded output.
    EXPECT_FALSE(data.contains(": "));
    const auto json = nlohmann::json::parse(data.toStdString());
    // Eight required keys and `lastSubmit`.
    EXPECT_EQ(json.size(), 9u);  // the absent anchor date is left out
    EXPECT_DOUBLE_EQ(json["lastSubmit"].get<double>(), 86401.5);
    EXPECT_FALSE(json.contains("weekAnchorDate"));
    EXPECT_EQ(json["name"], "Zoë");
    EXPECT_EQ(json["awarded"], nlohmann::json({"ch.join", "ch.10"}));

    // Comparing the optional with a plain state also fails when decoding gives nothing.
    EXPECT_EQ(State::decode(data), state);
    state.lastSubmit.reset();
    state.weekAnchorDate = utc(2026, 3, 1, 8);
    EXPECT_EQ(State::decode(state.encode()), state);
}

TEST(ChallengeStateTest, DecodingNeedsEveryRequiredKeyWithItsType) {
    // The closing brace is left off so that each case can append a further key or just end the
    // object.
    const std::string valid =
        R"({"joined":true,"name":"n","country":"","id":"0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9",)"
        R"("lastRank":3,"lastOf":9,"awarded":[],"weekAnchorRank":0)";
    ASSERT_TRUE(State::decode(QByteArray::fromStdString(valid + "}")));
    EXPECT_TRUE(State::decode(QByteArray::fromStdString(valid + R"(,"lastSubmit":null})")));
    // Dates before the reference are negative: 3.5 s before midnight is 23:59:56.5 on the last day
    // of 2000.
    EXPECT_EQ(
        State::decode(QByteArray::fromStdString(valid + R"(,"lastSubmit":-3.5})"))->lastSubmit,
        utc(2000, 12, 31, 23, 59, 56).addMSecs(500));

    // The identifier "x" is not what breaks these objects, since decoding would replace it. Each
    // is refused for its own missing key or wrong type, or for not being a JSON object at all.
    const char* broken[] = {
        "",
        "not json",
        "[]",
        R"({"name":"n","country":"","id":"x","lastRank":3,"lastOf":9,"awarded":[],)"
        R"("weekAnchorRank":0})",  // no "joined"
        R"({"joined":1,"name":"n","country":"","id":"x","lastRank":3,"lastOf":9,"awarded":[],)"
        R"("weekAnchorRank":0})",
        R"({"joined":true,"name":"n","country":"","id":"x","lastRank":"3","lastOf":9,)"
        R"("awarded":[],"weekAnchorRank":0})",
        R"({"joined":true,"name":"n","country":"","id":"x","lastRank":3.5,"lastOf":9,)"
        R"("awarded":[],"weekAnchorRank":0})",
        R"({"joined":true,"name":"n","country":"","id":"x","lastRank":3,"lastOf":9,)"
        R"("awarded":["ch.1",2],"weekAnchorRank":0})",
        R"({"joined":true,"name":"n","country":"","id":"x","lastRank":3,"lastOf":9,)"
        R"("awarded":[]})",  // no "weekAnchorRank"
    };
    for (const char* text : broken) EXPECT_FALSE(State::decode(text)) << text;
    // A text, a number beyond the accepted range and a boolean. Unlike null, which passes above,
    // none of them counts as an absent date.
    for (const char* date : {R"("yesterday")", "1e300", "true"})
        EXPECT_FALSE(
            State::decode(QByteArray::fromStdString(valid + ",\"weekAnchorDate\":" + date + "}")))
            << date;
}

TEST(ChallengeStateTest, OnlyAUuidIsTakenAsTheIdentifier) {
    // The identifier is inserted unescaped; the samples contain no quote or backslash, so the text
    // stays valid JSON and the identifier check is what is being tested.
    auto stored = [](const QString& id) {
        return QStringLiteral(R"({"joined":true,"name":"n","country":"","id":"%1","lastRank":3,)"
                              R"("lastOf":9,"awarded":[],"weekAnchorRank":0})")
            .arg(id)
            .toUtf8();
    };
    EXPECT_EQ(State::decode(stored(kId.toLower()))->id, kId);
    // The last sample begins with a complete UUID, so a check that looked at the beginning alone
    // would let it through.
    for (const QString& tampered : {QString("x&api=full"), QString(""), kId + "&a=1"}) {
        const auto state = State::decode(stored(tampered));
        ASSERT_TRUE(state);
        EXPECT_TRUE(isUpperUuid(state->id)) << state->id.toStdString();
        EXPECT_TRUE(state->joined);  // the rest is kept
        EXPECT_EQ(state->lastRank, 3);
    }
}

// The refused codes fail in different ways: "USA", "u" and the empty code by length, "U1" and "1A"
// by a digit, and "ÉS" by a letter outside A to Z. "ß" has length 1 and must be refused before
// upper-casing makes it "SS".
TEST(FlagEmojiTest, TwoLatinLettersGiveAFlagAnythingElseNothing) {
    const QString us = QString::fromUtf8("🇺🇸");
    const struct {
        QString code;
        QString flag;
    } cases[] = {
        {"us", us},  {"US", us}, {"Us", us}, {"de", QString::fromUtf8("🇩🇪")},
        {"USA", ""}, {"U1", ""}, {"u", ""},  {"", ""},
        {"ÉS", ""},  {"1A", ""}, {"ß", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(flagEmoji(c.code), c.flag) << c.code.toStdString();
}

// MARK: Service

class ChallengeServiceTest : public testing::TempHomeTest {
protected:
    // The figures are read through `this` at each submission, so a test can change `figures` after
    // the service was made. Every service made here shares the fixture's defaults and clock.
    std::unique_ptr<ChallengeService> makeService() {
        return std::make_unique<ChallengeService>(
            defaults, clock, web, [this] { return figures; }, QStringLiteral("1.4.2"));
    }

    // Joins with a known identifier, as the settings screen does, and saves.
    void join(const QString& name = "Ann", const QString& country = "de") {
        // The fixed identifier makes the request contents predictable. Joining sends nothing by
        // itself; it edits the state and saves it.
        challenge->state.id = kId;
        challenge->state.joined = true;
        challenge->state.name = name;
        challenge->state.country = country;
        challenge->saveState();
    }

    // An empty result means that the completion did not run while waiting, so comparing with true
    // or false also catches a missing answer.
    std::optional<bool> submitAndWait() {
        std::optional<bool> result;
        challenge->submit([&](bool ok) { result = ok; });
        testing::processEventsUntil([&] { return result.has_value(); });
        return result;
    }

    // The rows, and whether the board was reached.
    std::pair<std::vector<Row>, bool> fetchBoardAndWait() {
        // Optional, so that an empty board can be told from a completion that has not run.
        std::optional<std::pair<std::vector<Row>, bool>> answer;
        challenge->fetchBoard(
            [&](std::vector<Row> rows, bool reached) { answer.emplace(std::move(rows), reached); });
        EXPECT_TRUE(testing::processEventsUntil([&] { return answer.has_value(); }));
        return answer.value_or(std::pair<std::vector<Row>, bool>{});
    }
    std::vector<Row> fetchAndWait() { return fetchBoardAndWait().first; }

    std::optional<bool> checkAndWait(const QString& name) {
        std::optional<bool> result;
        challenge->checkName(name, [&](bool free) { result = free; });
        testing::processEventsUntil([&] { return result.has_value(); });
        return result;
    }

    // The key is written out instead of taken from `kKey`, so renaming the constant's value, which
    // would orphan stored states, fails the tests.
    std::optional<QByteArray> stored() { return defaults.data("sk.challenge.v1"); }

    // Order matters: `challenge` is built by `makeService()`, which uses the defaults, clock and
    // web members, so it is declared last. It is therefore also destroyed first, while the objects
    // it refers to still exist.
    FakeService service;
    IniUserDefaults defaults;
    testing::FakeClock clock;
    WebService web;
    ChallengeService::JumpFigures figures{100, 4};
    std::unique_ptr<ChallengeService> challenge = makeService();
};

TEST_F(ChallengeServiceTest, TheStoredStateIsReadAtCreationAndAFreshOneIsNotStored) {
    EXPECT_FALSE(stored());
    EXPECT_FALSE(challenge->state.joined);
    const QString firstId = challenge->state.id;
    // Loading does not write a fresh state, so a second service cannot find the first one's
    // identifier.
    EXPECT_NE(makeService()->state.id, firstId);  // nothing stored: each run makes its own

    join();
    challenge->state.awarded = {"ch.join"};
    challenge->saveState();
    // Both services read the same defaults, so equality proves that the save was complete.
    EXPECT_EQ(makeService()->state, challenge->state);

    // Unreadable data leads to a fresh state, but the old bytes stay in place, as checked at the
    // end.
    defaults.setData("sk.challenge.v1", "{broken");
    const auto reread = makeService();
    EXPECT_FALSE(reread->state.joined);
    EXPECT_NE(reread->state.id, kId);
    EXPECT_EQ(stored(), QByteArray("{broken"));  // overwritten only by the next save
}

TEST_F(ChallengeServiceTest, SubmitsNothingWhenNotJoinedOrWithoutJumps) {
    // The completions must run inside the calls, because the results are compared before the event
    // loop has had a turn.
    std::vector<bool> results;
    challenge->submit([&](bool ok) { results.push_back(ok); });  // not joined
    join();
    figures.total = 0;
    challenge->submit([&](bool ok) { results.push_back(ok); });
    // Has no completion, so it must add nothing to `results` and must not fail on the empty
    // function.
    challenge->submitNow();
    EXPECT_EQ(results, (std::vector<bool>{false, false}));  // at once, on the caller's thread
    testing::waitQuietPeriod();
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(ChallengeServiceTest, SubmitPostsTheTotalsAndStoresTheRank) {
    service.setReply("/leaderboard.php", reply(R"({"ok":true,"rank":5,"of":40})"));
    // Plus, ampersand, equals sign and spaces all have a meaning in form encoding, so the name
    // arrives intact only if it was encoded properly.
    join("A+B & C=D", "de");
    EXPECT_EQ(submitAndWait(), true);

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/leaderboard.php");
    EXPECT_EQ(requests[0].header("content-type"), "application/x-www-form-urlencoded");
    // Compares the order of the fields as well as their values. With 100 jumps, "m" is 500 / 60,
    // cut to 8.
    EXPECT_EQ(requests[0].form, (Pairs{{"i", kId},
                                       {"n", "A+B & C=D"},
                                       {"j", "100"},
                                       {"m", "8"},
                                       {"s", "4"},
                                       {"v", "1.4.2"},
                                       {"e", "summit"},
                                       {"c", "de"}}));

    const State& state = challenge->state;
    EXPECT_EQ(state.lastRank, 5);
    EXPECT_EQ(state.lastOf, 40);
    // The fake clock stands still between calls to `advance`, so exact equality is possible even
    // after waiting for the reply.
    EXPECT_EQ(state.lastSubmit, clock.now());
    EXPECT_EQ(state.weekAnchorRank, 5);
    EXPECT_EQ(state.weekAnchorDate, clock.now());
    EXPECT_EQ(makeService()->state, state);  // saved
    EXPECT_EQ(testing::debugLogLines().last().toStdString(), "challenge: rank #5 of 40");
}

TEST_F(ChallengeServiceTest, MinutesSavedAreCutTowardsZero) {
    service.setReply("/leaderboard.php", reply(R"({"ok":true})"));
    join();
    // The values sit around whole minutes: 11 gives 55 / 60 = 0, 12 gives exactly 60 / 60 = 1, and
    // 719 gives 3595 / 60 = 59, where rounding would give 60.
    const std::pair<qint64, QString> cases[] = {{100, "8"}, {11, "0"}, {12, "1"}, {719, "59"}};
    for (const auto& [total, minutes] : cases) {
        figures.total = total;
        service.clear();
        service.setReply("/leaderboard.php", reply(R"({"ok":true})"));
        ASSERT_EQ(submitAndWait(), true);
        const auto requests = service.requests();
        ASSERT_EQ(requests.size(), 1u);
        // Index 3 is the "m" field in the order fixed by the test above.
        EXPECT_EQ(requests[0].form.at(3), (FakeService::Pair{"m", minutes})) << total;
    }
}

TEST_F(ChallengeServiceTest, AnAcceptedReplyWithoutNumbersStoresZeroes) {
    join();
    // The numbers are missing, a text, a fraction, null or a list. In every case "ok" is true, so
    // the submission still counts.
    const QByteArray bodies[] = {R"({"ok":true})", R"({"ok":true,"rank":"5","of":4.5})",
                                 R"({"ok":true,"rank":null,"of":[1]})"};
    for (const QByteArray& body : bodies) {
        // Starts from a rank other than 0 and no date, so the checks show that both were written
        // by this reply and not left over.
        challenge->state.lastRank = 9;
        challenge->state.lastSubmit.reset();
        service.setReply("/leaderboard.php", reply(body));
        EXPECT_EQ(submitAndWait(), true) << body.toStdString();
        EXPECT_EQ(challenge->state.lastRank, 0);
        EXPECT_EQ(challenge->state.lastOf, 0);
        EXPECT_EQ(challenge->state.lastSubmit, clock.now());
        EXPECT_EQ(testing::debugLogLines().last().toStdString(), "challenge: rank #0 of 0");
    }
}

TEST_F(ChallengeServiceTest, ARejectedOrUnreadableReplyChangesNothing) {
    join();
    challenge->state.lastRank = 7;
    challenge->state.lastSubmit = clock.now().addDays(-1);
    challenge->saveState();
    // The state in memory and the stored bytes are compared separately: a handler that saved
    // without changing, or changed without saving, would be noticed in one of them or in the
    // result.
    const State before = challenge->state;
    const QByteArray storedBefore = *stored();
    // The flag is false, missing, a text or a number; then come bodies that are no object, an
    // empty one with and without an error status, one cut off in the middle, and no answer at all.
    const FakeService::Reply replies[] = {
        reply(R"({"ok":false,"rank":1,"of":2})"),
        reply(R"({"rank":1,"of":2})"),
        reply(R"({"ok":"true","rank":1})"),
        reply(R"({"ok":1,"rank":1})"),
        reply("not json"),
        reply(R"([{"ok":true}])"),
        reply(""),
        reply("", 500),
        reply(R"({"ok":tr)"),
        dropped(),
    };
    for (const auto& answer : replies) {
        service.setReply("/leaderboard.php", answer);
        EXPECT_EQ(submitAndWait(), false) << answer.body.toStdString();
        EXPECT_EQ(challenge->state, before) << answer.body.toStdString();
        EXPECT_EQ(stored(), storedBefore);
    }
    // Qt sends a request again once when the connection closes without an answer.
    EXPECT_GE(service.requests().size(), std::size(replies));
}

// Day 0 sets the anchor to rank 20. On day 6 the rank becomes 12 and the anchor stays. Day 8 is
// more than seven days after the start, so rank 9 becomes the new anchor.
TEST_F(ChallengeServiceTest, TheWeeklyAnchorIsKeptForSevenDaysThenMoved) {
    join();
    // The assertion inside returns from the lambda alone; the test itself goes on to its own
    // checks.
    auto submitWithRank = [&](int rank) {
        service.setReply(
            "/leaderboard.php",
            reply(QStringLiteral(R"({"ok":true,"rank":%1,"of":50})").arg(rank).toUtf8()));
        ASSERT_EQ(submitAndWait(), true);
    };
    const QDateTime start = clock.now();
    submitWithRank(20);
    clock.advance(24h * 6);
    submitWithRank(12);
    EXPECT_EQ(challenge->state.weekAnchorRank, 20);
    EXPECT_EQ(challenge->state.weekAnchorDate, start);
    EXPECT_EQ(challenge->state.lastRank, 12);
    clock.advance(24h * 2);
    submitWithRank(9);
    EXPECT_EQ(challenge->state.weekAnchorRank, 9);
    EXPECT_EQ(challenge->state.weekAnchorDate, clock.now());
}

TEST_F(ChallengeServiceTest, ASubmissionIsDueByTheAgeOfTheLastOne) {
    // The pairs 299/300 and 21599/21600 mark both sides of the limit, which is inclusive. The row
    // with -60 s puts the last submission in the future.
    const struct {
        bool joined;
        std::optional<std::chrono::seconds> lastSubmitAgo;  // nothing: never submitted
        std::chrono::seconds age;
        bool due;
    } cases[] = {
        {false, std::nullopt, 300s, false},
        {true, std::nullopt, 300s, true},
        {true, 299s, 300s, false},
        {true, 300s, 300s, true},
        {true, 21599s, ChallengeService::kResubmitAge, false},
        {true, 21600s, ChallengeService::kResubmitAge, true},
        {true, -60s, 300s, false},  // a clock set back
    };
    for (const auto& c : cases) {
        challenge->state.joined = c.joined;
        // Cleared for each row, since a date left by the previous row would spoil the case of
        // never having submitted.
        challenge->state.lastSubmit.reset();
        if (c.lastSubmitAgo)
            challenge->state.lastSubmit = clock.now().addSecs(-c.lastSubmitAgo->count());
        EXPECT_EQ(challenge->submissionDue(c.age), c.due)
            << c.joined << " " << (c.lastSubmitAgo ? c.lastSubmitAgo->count() : -1);
    }
}

TEST_F(ChallengeServiceTest, ScheduledSubmissionsRunAtOnceAndEveryThreeHoursWhenDue) {
    service.setReply("/leaderboard.php", reply(R"({"ok":true,"rank":3,"of":30})"));
    join();
    // Exactly six hours old, the youngest age that is due, so the call made at the start must
    // send.
    challenge->state.lastSubmit = clock.now().addSecs(-21600);
    challenge->startScheduledSubmissions();
    ASSERT_EQ(service.waitForRequests(1).size(), 1u);
    // The reply sets `lastSubmit`, from which the next ages are counted, so it must be handled
    // before the clock moves.
    ASSERT_TRUE(testing::processEventsUntil([&] { return challenge->state.lastRank == 3; }));

    clock.advance(ChallengeService::kSubmitCheckInterval);  // only 3 h since the last one
    testing::waitQuietPeriod();
    EXPECT_EQ(service.requests().size(), 1u);
    // The tick at 3 h was skipped without changing `lastSubmit`, so this one finds an age of
    // exactly 6 h.
    clock.advance(ChallengeService::kSubmitCheckInterval);  // now 6 h
    EXPECT_EQ(service.waitForRequests(2).size(), 2u);
}

// Covers the path from a recorded jump through the `LeaderboardPush` interface to the request.
// Jumps at 0, 299 and 300 s lead to two requests: the second jump is too early to be sent alone,
// but the third request figure is 3 because totals are sent, not differences.
TEST_F(ChallengeServiceTest, RecordedJumpsPushTheirTotalsAtMostEveryFiveMinutes) {
    service.setReply("/leaderboard.php", reply(R"({"ok":true,"rank":3,"of":30})"));
    JumpStats stats(
        clock, JumpStats::statsFileURL(), [](const QString&) {}, nullptr);
    // A separate service, because its figures come from the real statistics and not from the
    // fixture's fixed numbers.
    ChallengeService pushed(
        defaults, clock, web,
        [&stats] {
            return ChallengeService::JumpFigures{stats.store().total, stats.bestStreak()};
        },
        "1.4.2");
    stats.setLeaderboard(&pushed);
    pushed.state.joined = true;
    auto jumpAndSettle = [&] {
        stats.record(JumpStats::Kind::keyboard, QStringLiteral("Mail"));
        testing::waitQuietPeriod();
    };

    jumpAndSettle();  // never submitted before
    ASSERT_EQ(service.waitForRequests(1).size(), 1u);
    // Without the stored date the next jump would count as never submitted and be pushed at once.
    ASSERT_TRUE(testing::processEventsUntil([&] { return pushed.state.lastSubmit.has_value(); }));
    clock.advance(299s);
    jumpAndSettle();
    EXPECT_EQ(service.requests().size(), 1u);
    clock.advance(1s);
    jumpAndSettle();
    const auto requests = service.waitForRequests(2);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].form.at(2), (FakeService::Pair{"j", "1"}));
    EXPECT_EQ(requests[1].form.at(2), (FakeService::Pair{"j", "3"}));
    EXPECT_EQ(requests[1].form.at(4), (FakeService::Pair{"s", "1"}));
}

TEST_F(ChallengeServiceTest, AShortNameIsFreeWithoutAsking) {
    // After trimming, each has at most one character. The last has a no-break space before the
    // letter and an ideographic space after it, both of which count as blanks.
    for (const QString& name :
         {QString(""), QString(" a\t"), QString("\t\t"), QString("é"), QString("\u00A0a\u3000")}) {
        // Starts as false, so true proves that the completion ran before `checkName` returned.
        bool free = false;
        challenge->checkName(name, [&](bool answer) { free = answer; });
        EXPECT_TRUE(free) << name.toStdString();  // at once
    }
    testing::waitQuietPeriod();
    EXPECT_TRUE(service.requests().empty());
}

// Only a JSON false makes the name taken. A text, a number, an unreadable body, an error status
// and a lost connection all leave it free.
TEST_F(ChallengeServiceTest, TheNameCheckAsksWithTheTrimmedNameAndTrustsOnlyABoolean) {
    join();
    const struct {
        FakeService::Reply answer;
        bool free;
    } cases[] = {
        {reply(R"({"available":false})"), false},
        {reply(R"({"available":true})"), true},
        {reply(R"({"available":"no"})"), true},
        {reply(R"({"available":0})"), true},
        {reply("no"), true},
        {reply("", 500), true},
        {dropped(), true},
    };
    for (const auto& c : cases) {
        service.clear();
        service.setReply("/leaderboard.php", c.answer);
        // Blanks of every kind and tabs go, the no-break and thin spaces too.
        EXPECT_EQ(checkAndWait(" \t\u00A0Zoë+1 & x=y\t\u2009 "), c.free)
            << c.answer.body.toStdString();
        const auto requests = service.requests();
        ASSERT_FALSE(requests.empty());
        // A dropped connection may be tried again by Qt, so there can be more than one request,
        // and each must carry the same query.
        for (const auto& request : requests) {
            EXPECT_EQ(request.method, "GET");
            EXPECT_EQ(request.queryItems,
                      (Pairs{{"api", "checkname"}, {"n", "Zoë+1 & x=y"}, {"i", kId}}));
        }
    }
}

TEST_F(ChallengeServiceTest, TheBoardIsEmptyWhenNotJoinedWithoutAsking) {
    // Checked right after the call, which proves that the answer came at once; without it the
    // expectations inside the completion could be skipped unnoticed.
    bool called = false;
    challenge->fetchBoard([&](std::vector<Row> rows, bool reached) {
        called = true;
        EXPECT_TRUE(rows.empty());
        EXPECT_TRUE(reached) << "nothing to fetch is no failure";
    });
    EXPECT_TRUE(called);
    testing::waitQuietPeriod();
    EXPECT_TRUE(service.requests().empty());
}

// The first four lines cover the fallbacks: "?" for a missing or non-text name, 0 for jumps that
// are no integer, and no flag for a missing or three-letter country.
TEST_F(ChallengeServiceTest, TheBoardKeepsTheFirstTenLinesWithFallbacksForBadFields) {
    join();
    nlohmann::json top = nlohmann::json::array();
    top.push_back({{"n", "Zoë"}, {"j", 900}, {"c", "de"}});
    top.push_back({{"j", 800}, {"c", "US"}});  // no name
    top.push_back({{"n", 7}, {"j", "700"}});   // wrong types, no country
    top.push_back({{"n", "<b>x</b>"}, {"j", 6.5}, {"c", "USA"}});
    // Numbers 4 to 24 bring the list to 25 lines and match each line's index, so the last one
    // kept, `rows[9]`, must be "p9".
    for (int i = 4; i < 25; ++i) {
        // Appended, not prefixed: GCC 12 at -O3 warns falsely on a literal + string.
        std::string name = "p";
        name += std::to_string(i);
        top.push_back({{"n", name}, {"j", 100 - i}});
    }
    service.setReply("/leaderboard.php",
                     reply(QByteArray::fromStdString(nlohmann::json{{"top", top}}.dump())));

    const auto rows = fetchAndWait();
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0].name, "Zoë");
    EXPECT_EQ(rows[0].jumps, 900);
    EXPECT_EQ(rows[0].flag, QString::fromUtf8("🇩🇪"));
    EXPECT_EQ(rows[1].name, "?");
    EXPECT_EQ(rows[1].flag, QString::fromUtf8("🇺🇸"));
    EXPECT_EQ(rows[2].name, "?");
    EXPECT_EQ(rows[2].jumps, 0);
    EXPECT_EQ(rows[2].flag, "");
    // Markup in a name is passed on as it came, without being changed or removed here.
    EXPECT_EQ(rows[3].name, "<b>x</b>");
    EXPECT_EQ(rows[3].jumps, 0);
    EXPECT_EQ(rows[3].flag, "");
    EXPECT_EQ(rows[9].name, "p9");
    // A set drops duplicates, so ten entries mean ten different identifiers.
    std::set<QUuid> ids;
    for (const Row& row : rows) ids.insert(row.id);
    EXPECT_EQ(ids.size(), 10u);

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].queryItems, (Pairs{{"api", "full"}, {"i", kId}}));
}

TEST_F(ChallengeServiceTest, AnUnusableBoardReplyGivesNoLinesAndIsToldFromAnEmptyBoard) {
    join();
    // Here "top" is an object, or holds a number next to a valid line, or is missing, or the body
    // is an array or no JSON. The number beside a good line shows that no partial board is given.
    const FakeService::Reply replies[] = {
        reply("not json"),       reply(R"({"top":{"n":"a"}})"), reply(R"({"top":[{"n":"a"},3]})"),
        reply(R"([{"n":"a"}])"), reply(R"({"rows":[]})"),       dropped(),
    };
    for (const auto& answer : replies) {
        service.setReply("/leaderboard.php", answer);
        const auto [rows, reached] = fetchBoardAndWait();
        EXPECT_TRUE(rows.empty()) << answer.body.toStdString();
        EXPECT_FALSE(reached) << answer.body.toStdString();
    }
    // An empty board is an answer.
    service.setReply("/leaderboard.php", reply(R"({"top":[]})"));
    const auto [rows, reached] = fetchBoardAndWait();
    EXPECT_TRUE(rows.empty());
    EXPECT_TRUE(reached);
}

TEST_F(ChallengeServiceTest, TheIdentifierInTheBoardAddressIsEncoded) {
    join();
    // Decoding would replace such text, so it is set directly in memory to reach the address.
    challenge->state.id = "x&api=delete";  // edited in memory by some screen
    service.setReply("/leaderboard.php", reply(R"({"top":[]})"));
    fetchAndWait();
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The fake service sees two parameters with the ampersand inside the value; unencoded, it
    // would have split off a second "api".
    EXPECT_EQ(requests[0].queryItems, (Pairs{{"api", "full"}, {"i", "x&api=delete"}}));
}

TEST_F(ChallengeServiceTest, LeavingChangesTheStateAtOnceAndRemovesTheIdentifier) {
    service.setReply("/leaderboard.php", reply(R"({"ok":true})"));
    join();
    State& state = challenge->state;
    // Every remaining field gets a value other than its default, so the comparison shows which
    // ones leaving clears and which it keeps: rank, size, last submission, badges and identifier
    // stay.
    state.lastRank = 4;
    state.lastOf = 44;
    state.lastSubmit = clock.now();
    state.awarded = {"ch.join"};
    state.weekAnchorRank = 6;
    state.weekAnchorDate = clock.now();
    State expected = state;
    expected.joined = false;
    expected.weekAnchorRank = 0;
    expected.weekAnchorDate.reset();

    challenge->leave();
    // The event loop has not run since `leave()`, so these checks see the state before any reply
    // is handled.
    EXPECT_EQ(state, expected);
    EXPECT_EQ(makeService()->state, expected);  // saved before any reply

    ASSERT_TRUE(testing::processEventsUntil(
        [] { return testing::debugLogLines().contains("challenge: left board (id removed)"); }));
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].form, (Pairs{{"action", "remove"}, {"i", kId}}));
    // A removal that succeeds at the first attempt leaves no retry waiting.
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

TEST_F(ChallengeServiceTest, AFailedRemovalIsRetriedOnceTwoSecondsLater) {
    join();
    // The failures are an error status, a refusal with status 200, an unreadable body, a dropped
    // connection, which is logged as code 0, and "ok" with a 404. The codes differ from row to row
    // for the same attempt, so a log line from an earlier row cannot satisfy a later wait.
    const struct {
        FakeService::Reply first;
        FakeService::Reply second;
        QString firstCode;
        QString secondCode;
    } cases[] = {
        {reply("", 500), dropped(), "500", "0"},
        {reply(R"({"ok":false})"), reply("not json"), "200", "200"},
        {dropped(), reply(R"({"ok":true})", 404), "0", "404"},
    };
    const auto failed = [](const QString& attempt, const QString& code) {
        return QStringLiteral("challenge: remove attempt %1 failed (code %2) — retrying")
            .arg(attempt, code);
    };
    for (const auto& c : cases) {
        const std::string label = c.firstCode.toStdString() + "/" + c.secondCode.toStdString();
        service.clear();
        service.setReply("/leaderboard.php", c.first);
        // Taken before leaving, so that the final count covers this row's two attempts alone.
        const auto logged = testing::debugLogLines().size();
        // Works for every row although the user is no longer joined after the first, as `leave()`
        // does not ask for membership.
        challenge->leave();
        ASSERT_TRUE(testing::processEventsUntil([&] {
            return testing::debugLogLines().contains(failed("1", c.firstCode));
        })) << label;
        // Counted instead of assumed to be 1, because Qt may repeat a request whose connection was
        // dropped.
        const auto firstRequests = service.requests().size();
        service.setReply("/leaderboard.php", c.second);
        // Stops one millisecond short of the 2000 ms delay, and the single millisecond below
        // completes it. Together they pin the delay from both sides.
        clock.advance(1999ms);
        testing::waitQuietPeriod();
        EXPECT_EQ(service.requests().size(), firstRequests) << label;
        clock.advance(1ms);
        ASSERT_TRUE(testing::processEventsUntil([&] {
            return testing::debugLogLines().contains(failed("2", c.secondCode));
        })) << label;
        const auto allRequests = service.requests().size();
        EXPECT_GT(allRequests, firstRequests) << label;
        // Far longer than the delay, so a third attempt would have had time to start.
        clock.advance(10s);
        testing::waitQuietPeriod();
        EXPECT_EQ(service.requests().size(), allRequests) << label;  // no third attempt
        EXPECT_EQ(testing::debugLogLines().size(), logged + 2) << label;
        EXPECT_EQ(clock.activeTimerCount(), 0) << label;
    }
}

TEST_F(ChallengeServiceTest, ASuccessfulRetryEndsTheRemoval) {
    join();
    // Queued replies are used one after the other: the first request gets the 503, the retry the
    // success.
    service.queueReply("/leaderboard.php", reply("", 503));
    service.queueReply("/leaderboard.php", reply(R"({"ok":true})"));
    challenge->leave();
    ASSERT_EQ(service.waitForRequests(1).size(), 1u);
    // The timer is created when the failure is handled, which is later than the arrival of the
    // request. Advancing the clock before that would pass the two seconds with nothing waiting.
    ASSERT_TRUE(testing::processEventsUntil([&] { return clock.activeTimerCount() == 1; }));
    clock.advance(2s);
    ASSERT_TRUE(testing::processEventsUntil(
        [] { return testing::debugLogLines().contains("challenge: left board (id removed)"); }));
    EXPECT_EQ(service.requests().size(), 2u);
}

}  // namespace
}  // namespace skimbolt
