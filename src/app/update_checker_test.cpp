/*
 * Drives the checker against a local fake service and reads the outcome from four sides: the
 * requests received, the completion's value, the published release and the trace lines. Tests of
 * the fetch itself run twice, once in this process and once through the helper program, to hold
 * both to the same behaviour. A fake clock stands in for the six-hour wait, and a temporary home
 * keeps stored flags and identifiers apart. The plain tests at the end check version order, the
 * build tie-break and decoding without any request.
 */
#include "app/update_checker.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <functional>

#include "app/fetch_helper.h"
#include "app/tab_jump_report.h"
#include "app/updater_bridge.h"
#include "app/web_service.h"
#include "core/storage_service.h"
#include "platform/linux/ini_user_defaults.h"
#include "support/debug_log_lines.h"
#include "support/fake_clock.h"
#include "support/fake_service.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace update_checker_test {

using testing::FakeService;
using Order = UpdateChecker::Order;
using Release = UpdateChecker::Release;
using Pairs = std::vector<FakeService::Pair>;

// A reply with this body; the status is given only where a test wants something other than
// success.
FakeService::Reply json(const QByteArray& body, int status = 200) {
    FakeService::Reply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

// Newer than the fixture's 1.4.2 (57) by version alone, so its build does not matter.
const QByteArray kNewer =
    R"({"version":"1.5.0","build":"60","url":"https://get.example/1.5","notes":"n"})";
// Equal to the running version, with the build as a JSON integer, so the number road of decode()
// is used too.
const QByteArray kSame = R"({"version":"1.4.2","build":57,"url":"https://get.example","notes":""})";

// One checker for version 1.4.2 (57) with all it depends on. The completion, available() and the
// count of change signals can be compared after each check.
class UpdateCheckerTest : public testing::TempHomeTest {
protected:
    // The two permissions differ on purpose: if "ax" and "sr" were swapped in the query, the test
    // of its items would fail.
    UpdateCheckerTest()
        : checker(defaults, web, clock,
                  {{"1.4.2", "57"},
                   [] { return QStringLiteral("DE"); },
                   [] { return true; },
                   [] { return false; },
                   [] { return QStringLiteral("b"); }}) {
        QObject::connect(&checker, &UpdateChecker::availableChanged, [this] { ++changes; });
    }

    // Runs one check to its completion; the completion's value.
    std::optional<Release> checkOnce() {
        // The check needs the event loop for its worker's answer and for the reply, so events are
        // processed until the completion has run. An empty result may mean nothing newer or a
        // failure; tests tell them apart by the trace line.
        bool done = false;
        std::optional<Release> result;
        checker.check([&](std::optional<Release> newer) {
            result = std::move(newer);
            done = true;
        });
        EXPECT_TRUE(testing::processEventsUntil([&] { return done; }));
        return result;
    }

    FakeService service;
    // The defaults, web service and clock come before the checker, which holds references to them,
    // so they are destroyed after it.
    IniUserDefaults defaults;
    WebService web;
    testing::FakeClock clock;
    UpdateChecker checker;
    int changes = 0;
};

// The checks made in this process and, as the running program makes them, through the fetch
// helper: the same requests, outcomes and trace lines.
class UpdateCheckerFetchTest : public UpdateCheckerTest,
                               public ::testing::WithParamInterface<bool> {
protected:
    // With false the fetch stays unset and the checker uses the web service's own network access
    // manager.
    UpdateCheckerFetchTest() {
        if (GetParam())
            checker.setFetch(
                std::bind_front(&fetchInHelper, QStringLiteral(SKIMBOLT_FETCH_HELPER)));
    }
};
// Gives each TEST_P below two runs, named after where the request is made.
INSTANTIATE_TEST_SUITE_P(Where, UpdateCheckerFetchTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "InTheHelper" : "InProcess"; });

TEST_P(UpdateCheckerFetchTest, CheckAsksWithItsQueryInOrderAndPublishesANewerRelease) {
    service.setReply("/version.php", json(kNewer));
    const auto newer = checkOnce();

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/version.php");
    // The identifier did not exist before; building the check's address made and stored it, so it
    // can be read back here.
    const QString id = *defaults.string("sk.install.id");
    // A UUID in upper case without braces: 8, 4, 4, 4 and 12 hex digits.
    EXPECT_TRUE(
        QRegularExpression("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$").match(id).hasMatch())
        << id.toStdString();
    // Compared as a list, so a changed order fails as much as a changed value.
    EXPECT_EQ(request.queryItems, (Pairs{{"v", "1.4.2"},
                                         {"b", "57"},
                                         {"e", "summit"},
                                         {"id", id},
                                         {"r", "DE"},
                                         {"ax", "1"},
                                         {"sr", "0"},
                                         {"pv", "b"}}));
    EXPECT_EQ(request.header("cache-control"), "no-cache");  // no cached answer is taken

    const Release expected{"1.5.0", "60", "https://get.example/1.5", "n"};
    // The completion, the published value and a single change signal must all agree on the same
    // release.
    EXPECT_EQ(newer, expected);
    EXPECT_EQ(checker.available(), expected);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(testing::debugLogLines().contains("update: remote 1.5.0(60) newer=true"));
}

// Each reply after a published release: what is published afterwards, and the trace line.
TEST_P(UpdateCheckerFetchTest, RepliesAndTheirOutcome) {
    const Release published{"1.5.0", "60", "https://get.example/1.5", "n"};
    // A failed check gives no completion value but leaves the published release, while one that
    // finds nothing newer empties both. The expected log line separates the two. The truncated
    // body stops at 20 bytes, just after the quote that opens "build", so it is not valid JSON.
    const struct {
        const char* name;
        FakeService::Reply reply;
        std::optional<Release> completion;
        std::optional<Release> available;
        QString logLine;
    } cases[] = {
        {"not newer clears", json(kSame), std::nullopt, std::nullopt,
         "update: remote 1.4.2(57) newer=false"},
        {"integer build, higher", json(R"({"version":"1.4.2","build":61,"url":"u","notes":""})"),
         Release{"1.4.2", "61", "u", ""}, Release{"1.4.2", "61", "u", ""},
         "update: remote 1.4.2(61) newer=true"},
        {"HTTP status not examined", json(kNewer, 500), published, published,
         "update: remote 1.5.0(60) newer=true"},
        {"not JSON", json("<html>oops</html>"), std::nullopt, published,
         "update: check failed (bad payload)"},
        {"top level array", json("[1,2]"), std::nullopt, published,
         "update: check failed (bad payload)"},
        {"notes missing", json(R"({"version":"9","build":"1","url":"u"})"), std::nullopt, published,
         "update: check failed (bad payload)"},
        {"version a number", json(R"({"version":9,"build":"1","url":"u","notes":""})"),
         std::nullopt, published, "update: check failed (bad payload)"},
        {"empty body", json(""), std::nullopt, published, "update: check failed (bad payload)"},
        {"truncated body", json(kNewer.left(20)), std::nullopt, published,
         "update: check failed (bad payload)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Publishes 1.5.0 again before each case; otherwise a case that clears it would leave the
        // next one unable to show that a release was kept.
        service.setReply("/version.php", json(kNewer));
        checkOnce();
        ASSERT_EQ(checker.available(), published);
        service.setReply("/version.php", c.reply);
        EXPECT_EQ(checkOnce(), c.completion);
        EXPECT_EQ(checker.available(), c.available);
        // Only the last line counts, since the check that published 1.5.0 logged a line of its
        // own.
        EXPECT_EQ(testing::debugLogLines().last(), c.logLine);
    }
}

TEST_P(UpdateCheckerFetchTest, TransportFailuresKeepThePublishedRelease) {
    service.setReply("/version.php", json(kNewer));
    checkOnce();
    // Taken after the first publication, so that both failures below can be shown to emit nothing.
    const int changesBefore = changes;

    FakeService::Reply dropped;
    dropped.mode = FakeService::Reply::Mode::Drop;
    service.setReply("/version.php", dropped);
    EXPECT_EQ(checkOnce(), std::nullopt);
    EXPECT_TRUE(checker.available());
    EXPECT_TRUE(testing::debugLogLines().last().startsWith("update: check failed ("));
    // Rules out the payload road: the dropped connection must be reported in the words of the
    // transport error, which vary and so are not spelled out.
    EXPECT_NE(testing::debugLogLines().last(), "update: check failed (bad payload)");
    EXPECT_FALSE(testing::debugLogLines().last().contains("helper"));  // the request's own words

    FakeService::Reply hung;
    hung.mode = FakeService::Reply::Mode::Hang;
    service.setReply("/version.php", hung);
    // Read when the next request is sent; with the default limit the hung reply would hold the
    // test for 15 seconds.
    checker.setCheckTimeout(std::chrono::milliseconds(300));
    EXPECT_EQ(checkOnce(), std::nullopt);
    EXPECT_TRUE(checker.available());
    EXPECT_TRUE(testing::debugLogLines().last().startsWith("update: check failed ("));
    EXPECT_EQ(changes, changesBefore);
}

// A check asked while one is on its way takes that one's answer: one request, two answers.
TEST_P(UpdateCheckerFetchTest, ACheckOnItsWayServesTheNextOne) {
    service.setReply("/version.php", json(kNewer));
    std::vector<std::optional<Release>> answers;
    // Both are asked before the event loop runs again, so the second finds the first still on its
    // way and joins it.
    for (int i = 0; i < 2; ++i)
        checker.check([&](std::optional<Release> newer) { answers.push_back(std::move(newer)); });
    ASSERT_TRUE(testing::processEventsUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(service.requests().size(), 1u);
    // Both completions get a full release, although only one reply arrived and the first answer
    // was moved into the list.
    EXPECT_TRUE(answers[0] && answers[0] == answers[1]);
    EXPECT_EQ(changes, 1);
    // Once answered, the next check asks again.
    checkOnce();
    // The count goes from 1 to 2: the finished check no longer serves later askers.
    EXPECT_EQ(service.requests().size(), 2u);
}

// Without its helper the check fails and says why; the published release stays.
// A redirect elsewhere would carry the installation's identifier to whoever the address names.
TEST_P(UpdateCheckerFetchTest, NoRequestFollowsARedirectToAnotherHost) {
    // A second server that should stay unvisited; its port goes into the redirect's address.
    FakeService elsewhere(FakeService::Role::pageServer);
    FakeService::Reply away;
    away.status = 302;
    away.headers = {
        {"Location",
         QStringLiteral("http://localhost:%1/taken").arg(QUrl(elsewhere.base()).port())}};
    // The check and the stage report share this path, so one reply redirects both; the tab jump
    // report has its own.
    service.setReply("/version.php", away);
    service.setReply("/tabjump.php", away);
    int finished = 0;
    // Counts finished replies, not requests: a followed redirect would happen before its reply
    // finishes, so looking at the other server earlier could miss it.
    QObject::connect(&web.network(), &QNetworkAccessManager::finished, [&] { ++finished; });
    defaults.setString("sk.install.id", "ID");
    StorageService storage(home.configHome() + "/Skimbolt");

    // The redirect itself is the answer, and it carries no release, so the check has nothing to
    // give.
    EXPECT_EQ(checkOnce(), std::nullopt);
    checker.reportStage("first_jump");
    sendTabJumpOutcome("found", "chromium", storage, defaults, web);
    // The check in this process goes through the same network access manager.
    const int expected = GetParam() ? 2 : 3;
    EXPECT_TRUE(testing::processEventsUntil([&] { return finished == expected; }));
    // The check, the stage report and the tab jump report each reached the first server once,
    // wherever the check was made.
    EXPECT_EQ(service.requests().size(), 3u);
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST_F(UpdateCheckerTest, AMissingFetchHelperFailsTheCheckAndSaysSo) {
    // Publishes a release through the working road first, so there is something for the failure to
    // leave in place.
    service.setReply("/version.php", json(kNewer));
    checkOnce();
    checker.setFetch(
        std::bind_front(&fetchInHelper, QStringLiteral("/nonexistent/skimbolt-fetch")));
    bool failed = false;
    checker.checkOutcome([&](UpdateChecker::CheckOutcome outcome) { failed = outcome.failed; });
    // Waits for the failed flag itself: a check that succeeded would leave it false and fail the
    // test by time-out.
    ASSERT_TRUE(testing::processEventsUntil([&] { return failed; }));
    EXPECT_TRUE(checker.available());
    EXPECT_TRUE(testing::debugLogLines().last().startsWith(
        "update: check failed (the fetch helper did not start: "))
        << testing::debugLogLines().last().toStdString();
    // Still only the first check's request: a helper that does not start is not replaced by a
    // request from this process.
    EXPECT_EQ(service.requests().size(), 1u);
}

TEST_F(UpdateCheckerTest, StartChecksAtOnceAndEverySixHours) {
    service.setReply("/version.php", json(kSame));
    checker.start();
    EXPECT_EQ(service.waitForRequests(1).size(), 1u);
    // Answered first: a check still on its way when the next is due serves that one.
    ASSERT_TRUE(testing::processEventsUntil(
        [] { return testing::debugLogMessages("update: remote").size() == 1; }));
    // 21599 s and then 1 s make exactly one interval, so the timer must fire when the period is
    // reached, not some time after it.
    clock.advance(UpdateChecker::kCheckInterval - std::chrono::seconds(1));
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(service.waitForRequests(2).size(), 2u);
    // The second check must be answered before start() is called again; otherwise the new check
    // would join it and no third request would come.
    ASSERT_TRUE(testing::processEventsUntil(
        [] { return testing::debugLogMessages("update: remote").size() == 2; }));
    checker.start();  // replaces the timer and checks once more
    // One timer, not two: the first was stopped when start() made its successor.
    EXPECT_EQ(clock.activeTimerCount(), 1);
    EXPECT_EQ(service.waitForRequests(3).size(), 3u);
}

TEST_F(UpdateCheckerTest, InstallIdentifierIsMadeOnceAndKept) {
    defaults.setString("sk.install.id", "STORED-ID");
    // The fixture's checker has not read an identifier yet, so it takes the stored one and then
    // keeps it in memory.
    EXPECT_EQ(checker.installID(), "STORED-ID");

    defaults.remove("sk.install.id");
    // A new object is needed because the fixture's checker would go on answering STORED-ID from
    // memory. The empty environment does no harm, as the identifier does not depend on it.
    UpdateChecker fresh(defaults, web, clock, {});
    const QString made = fresh.installID();
    EXPECT_EQ(made.size(), 36);
    EXPECT_EQ(defaults.string("sk.install.id"), made);
    // A later object finds the identifier in the defaults instead of making another.
    UpdateChecker later(defaults, web, clock, {});
    EXPECT_EQ(later.installID(), made);
}

TEST_F(UpdateCheckerTest, StageIsReportedOncePerInstallation) {
    checker.reportStage("first_jump");
    checker.reportStage("first_jump");
    // Another checker on the same defaults stands for the next run of the program: its own memory
    // is empty, but the stored flag still holds the stage back.
    UpdateChecker nextRun(defaults, web, clock, {{"1.4.2", "57"}, {}, {}, {}, {}});
    nextRun.reportStage("first_jump");
    // Each stage has a flag of its own, so the one already sent does not block this.
    checker.reportStage("onboarded");

    const auto requests = service.waitForRequests(2);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/version.php");
    // Six items: a stage report carries neither the permissions nor the variant that a check
    // sends.
    EXPECT_EQ(requests[0].queryItems, (Pairs{{"v", "1.4.2"},
                                             {"b", "57"},
                                             {"e", "summit"},
                                             {"id", checker.installID()},
                                             {"stage", "first_jump"},
                                             {"r", "DE"}}));
    // Position 4 is the stage, after the version, build, edition and identifier.
    EXPECT_EQ(requests[1].queryItems.at(4), (FakeService::Pair{"stage", "onboarded"}));
    EXPECT_TRUE(defaults.boolValue("sk.stage.first_jump"));
    // The whole log is compared, which shows that the two repeated reports wrote nothing.
    EXPECT_EQ(testing::debugLogLines(),
              (QStringList{"funnel: report stage=first_jump", "funnel: report stage=onboarded"}));
}

TEST_F(UpdateCheckerTest, SharePingIsAPlainGet) {
    checker.pingShare();
    const auto requests = service.waitForRequests(1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/share.php");
    // Unlike a check or a stage report, the ping carries no identifier or version.
    EXPECT_TRUE(requests[0].rawQuery.isEmpty());
    EXPECT_TRUE(testing::debugLogLines().isEmpty());
}

TEST_F(UpdateCheckerTest, BridgeOpensOnlyAnHttpsReleasePage) {
    std::vector<QUrl> opened;
    // Records the address in place of opening a browser; returning true reports it as opened.
    UpdaterBridge bridge(checker, [&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    bridge.checkForUpdates();  // nothing published: the service's page
    service.setReply("/version.php", json(kNewer));
    checkOnce();
    bridge.checkForUpdates();
    // Version 2 is above the running 1.4.2, so this release is published; only its http address
    // makes the bridge turn to the service's page.
    service.setReply("/version.php",
                     json(R"({"version":"2","build":"1","url":"http://get.example","notes":""})"));
    checkOnce();
    bridge.checkForUpdates();
    // The same with a file address, which must not reach the opener either.
    service.setReply("/version.php",
                     json(R"({"version":"3","build":"1","url":"file:///bin/sh","notes":""})"));
    checkOnce();
    bridge.checkForUpdates();
    // One address for each call of checkForUpdates(), in order: only the second, with an https
    // page, leads to the release's own address.
    EXPECT_EQ(opened, (std::vector<QUrl>{QUrl(service.base()), QUrl("https://get.example/1.5"),
                                         QUrl(service.base()), QUrl(service.base())}));
}

// The last rows cover what is not a plain number: "beta" counts 0, a minus sign makes the piece
// negative, and a number too long for 64 bits saturates at the maximum instead of wrapping to
// something that could compare lower than 1.
TEST(CompareVersionsTest, DottedNumbers) {
    const struct {
        const char* a;
        const char* b;
        Order order;
    } cases[] = {
        {"1.10", "1.9", Order::Descending},  // numbers, not text
        {"1.2", "1.2.0", Order::Same},
        {"1.2.1", "1.2", Order::Descending},
        {"1.2", "1.2.1", Order::Ascending},
        {"2.0beta", "2.0", Order::Same},
        {"2.1b", "2.0", Order::Descending},  // the leading digits count
        {"2.0", "2.1b", Order::Ascending},
        {"1..2", "1.2", Order::Same},
        {"", "", Order::Same},
        {"", "0.0", Order::Same},
        {"beta", "0", Order::Same},
        {"-1", "0", Order::Ascending},
        {"+3", "3", Order::Same},
        {"99999999999999999999999", "1", Order::Descending},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateChecker::compareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
}

// Against 1.2 (5), "1.2.1b" with build 0 is newer because its third piece, 1, beats the missing
// one, counted 0; the lower build is not consulted. In the same way 1.1 with build 9 is not newer.
TEST(IsNewerTest, VersionFirstThenBuild) {
    testing::TempHome home;
    IniUserDefaults defaults;
    WebService web;
    testing::FakeClock clock;
    UpdateChecker checker(defaults, web, clock, {{"1.2", "5"}, {}, {}, {}, {}});
    const struct {
        const char* version;
        const char* build;
        bool newer;
    } cases[] = {
        {"1.2", "5", false}, {"1.2.0", "6", true}, {"1.3", "1", true},
        {"1.1", "9", false}, {"1.2", "4", false},  {"1.2.1b", "0", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(checker.isNewer({c.version, c.build, "", ""}), c.newer) << c.version;

    // Empty version and build count as "0", so an offered 0 (0) is a tie and only the higher build
    // wins.
    UpdateChecker unknown(defaults, web, clock, {{"", ""}, {}, {}, {}, {}});  // "0" and "0"
    EXPECT_FALSE(unknown.isNewer({"0", "0", "", ""}));
    EXPECT_TRUE(unknown.isNewer({"0", "1", "", ""}));
}

TEST(ReleaseTest, DecodingTakesTheFourKeysOnly) {
    // Unknown keys are ignored, and the integer build comes out as text.
    EXPECT_EQ(Release::decode(R"({"version":"1","build":61,"url":"u","notes":"x","extra":[1]})"),
              (Release{"1", "61", "u", "x"}));
    // A fraction or a null is neither a string nor an integer, so the whole record is refused, not
    // just its build.
    EXPECT_FALSE(Release::decode(R"({"version":"1","build":6.5,"url":"u","notes":"x"})"));
    EXPECT_FALSE(Release::decode(R"({"version":"1","build":null,"url":"u","notes":"x"})"));
    // The quote inside the notes must be escaped by encode() for the text to read back as the same
    // release.
    const Release release{"1.0", "2", "https://x", "a\"b"};
    EXPECT_EQ(Release::decode(release.encode()), release);
}

}  // namespace update_checker_test
}  // namespace skimbolt
