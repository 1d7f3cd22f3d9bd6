/*
 * Runs DevToolsScripting against a fake DevTools server and checks what it lists, finds again,
 * activates, opens and watches. A test sets the server's targets, calls the scripting, then
 * compares the outcome with the expected tabs and with the server's record of requests and
 * activations, so that a needless request shows up too. The fixture holds the server, the app and
 * a scripting object with long waits. Two suites need no server: one gives raw bytes to the reply
 * checks of the session code, the other gives events to DevToolsTabChanges.
 */
#include "platform/linux/devtools_scripting.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/linux/devtools_session.h"
#include "platform/worker_stop.h"
#include "support/fake_devtools_server.h"
#include "support/fake_service.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

using namespace std::chrono_literals;
using testing::FakeTarget;

// The endpoint of the app is looked up through the DevToolsActivePort file in the temporary home,
// so a test that wants no endpoint, or one without a socket path, removes or rewrites that file
// before it calls the scripting.
class DevToolsScriptingTest : public testing::TempHomeTest {
protected:
    void SetUp() override { server.writeActivePort("chromium"); }
    void TearDown() override { server.release(); }

    // Both waits default to 10 s, so an outcome that arrives much earlier did not come from a
    // time-out. Tests of the time-out shorten only the reply wait.
    static DevToolsScripting::Options options(std::chrono::milliseconds replyTimeout = 10s) {
        DevToolsScripting::Options o;
        o.replyTimeout = replyTimeout;
        o.visibilityWait = 10s;
        return o;
    }

    testing::FakeDevToolsServer server;
    const RunningApp app{getpid(), "chromium", "Chromium"};
    DevToolsScripting scripting{options()};
};

// Windows are numbered by first appearance, not by the browser's ids: 7 becomes 1 and 3 becomes 2.
// Tabs count per window, so T4, the second page of window 7, is {1, 2} although T3 stands between.
// The service worker takes no number, and T6 drops out without failing the listing.
TEST_F(DevToolsScriptingTest, ListsPageTargetsByWindowInListOrder) {
    server.setTargets({
        {"T1", "One", "https://one.test/", 7, true},
        {"SW", "Worker", "https://one.test/sw.js", 7, false, "service_worker"},
        {"T3", "Two", "https://two.test/", 3, false},
        {"T4", "Three", "https://three.test/", 7, false},
        {"T5", "Four", "", 3, true},
        {"T6", "Closing", "https://gone.test/", 3, false, "page", false},
    });
    const auto listed = scripting.listTabs(app);
    ASSERT_TRUE(listed.ok()) << listed.errorText.toStdString();
    EXPECT_EQ(*listed.value, (std::vector<BrowserTab>{
                                 {1, 1, "One", true, "https://one.test/"},
                                 {2, 1, "Two", false, "https://two.test/"},
                                 {1, 2, "Three", false, "https://three.test/"},
                                 {2, 2, "Four", true, ""},
                             }));
}

// The watch sleeps until the browser sends something: it is asked whether to go on once when it
// starts and once per message, never in between, and lists nothing itself. Whichever stop ends
// it (its own, or its worker's), it ends at once, though no reply would ever time out.
TEST_F(DevToolsScriptingTest, TheTabWatchWakesOnlyForTheBrowsersEventsAndEndsAtOnce) {
    // A null type gives the shape of a destruction event, a bare targetId; the others carry a
    // targetInfo object. The address is the same in all of them, so between two reports of a page
    // only the title can differ.
    const auto event = [](const char* method, const char* id, const char* type, const char* title) {
        nlohmann::json params = {{"targetId", id}};
        if (type)
            params = {
                {"targetInfo",
                 {{"targetId", id}, {"type", type}, {"title", title}, {"url", "https://t/"}}}};
        return QByteArray::fromStdString(
            nlohmann::json{{"method", method}, {"params", params}}.dump());
    };
    struct Step {
        QByteArray message;
        bool isChange;
    };
    // The steps build on each other: T2 is created, reported again unchanged, retitled, then
    // destroyed. The T1 step repeats the title and address the server already holds, so it is no
    // change only if the watch took in T1 when it began. Three of the six steps count as changes.
    const std::vector<Step> steps = {
        {event("Target.targetCreated", "T2", "page", "Two"), true},
        {event("Target.targetInfoChanged", "T2", "page", "Two"), false},
        {event("Target.targetInfoChanged", "T2", "page", "Two, loaded"), true},
        {event("Target.targetCreated", "W1", "service_worker", "Worker"), false},
        {event("Target.targetInfoChanged", "T1", "page", "One"), false},
        {event("Target.targetDestroyed", "T2", nullptr, nullptr), true},
    };
    DevToolsScripting patient{options(std::chrono::hours(1))};
    for (const bool byTheWorker : {false, true}) {
        SCOPED_TRACE(byTheWorker ? "ended by the worker's stop" : "ended by its own stop");
        server.setTargets({{"T1", "One", "https://t/", 1, true}});
        // The server's counts run on across both passes, so each pass compares with the count at
        // its start.
        const int discoveries = server.count("WS Target.setDiscoverTargets");
        WorkerStop workerStop;
        WorkerStop watchStop;
        std::atomic<int> asked{0};
        std::atomic<int> changes{0};
        std::atomic<bool> ended{false};
        std::thread watcher([&] {
            // workerStop is installed for the whole watch and watchStop is scoped inside it, so
            // either can end the same wait. The pointer is cleared on this thread before it
            // reports its end, as workerStop lives only for this pass of the loop.
            WorkerStop::install(&workerStop);
            {
                const WorkerStop::Scope endable(watchStop);
                EXPECT_TRUE(patient.watchTabs(
                    app, [&] { ++changes; },
                    [&] {
                        ++asked;
                        return true;
                    }));
            }
            WorkerStop::install(nullptr);
            ended = true;
        });
        ASSERT_TRUE(testing::processEventsUntil([&] { return asked == 1; }));
        // The tab there already is the listing's, not a change.
        EXPECT_EQ(changes, 0);
        int expectedChanges = 0;
        for (size_t i = 0; i < steps.size(); ++i) {
            server.sendEvent(steps[i].message);
            if (steps[i].isChange) ++expectedChanges;
            // One question comes at the start and one per message, so message 0 brings the count
            // to 2 and message i to i + 2. The changes are compared only then, which relies on a
            // change being reported before the question for its message.
            ASSERT_TRUE(testing::processEventsUntil([&] { return asked == int(i) + 2; }));
            EXPECT_EQ(changes, expectedChanges) << i;
        }
        EXPECT_EQ(asked, int(steps.size()) + 1);
        EXPECT_EQ(server.count("WS Target.setDiscoverTargets"), discoveries + 1);
        for (const char* listing : {"GET /json/list", "WS Target.getTargets",
                                    "WS Target.attachToTarget", "WS Runtime.evaluate"})
            EXPECT_EQ(server.count(listing), 0) << listing;
        (byTheWorker ? workerStop : watchStop).request();
        EXPECT_TRUE(testing::processEventsUntil([&] { return ended.load(); }));
        watcher.join();
        EXPECT_EQ(asked, int(steps.size()) + 1);
    }
}

TEST_F(DevToolsScriptingTest, TitlesAndAddressesAreDataNotRecords) {
    // The literals are split after \x01 because a hexadecimal escape takes in every hex digit that
    // follows: directly before 2 or F it would be read as one longer escape.
    const QString title = QStringLiteral(
        "Evil & 'co' <b>\"x\"\n1\x01"
        "2\x01"
        "Forged\x01"
        "1\x01https://f.test/");
    const QString url = QStringLiteral(
        "https://a.test/\x01"
        "9\x01"
        "9");
    server.setTargets({{"T1", title, url, 1, true}});
    const auto listed = scripting.listTabs(app);
    ASSERT_TRUE(listed.ok());
    // A single tab must come back with its quotes, line break and control characters intact; if
    // \x01 separated fields or records, the forged second tab would show here.
    EXPECT_EQ(*listed.value, (std::vector<BrowserTab>{{1, 1, title, true, url}}));
}

TEST_F(DevToolsScriptingTest, MalformedListingsAreRefusedOrSkipped) {
    struct Case {
        QByteArray body;
        std::optional<std::vector<BrowserTab>> tabs;  // none: a bad reply
    };
    // An unreadable whole is an error, an unusable entry only a gap. The ids 5 and the one with
    // slashes are turned down by their form; GONE is well formed but is no target of the server,
    // so it drops out too. T1 gets the title and address the server holds, not the 7 and null of
    // the list. The last body has 300000 commas and one bracket, which devToolsReplyRefusal()
    // counts as 300001 values.
    const Case cases[] = {
        {"not json", std::nullopt},
        {"{\"id\":\"T1\"}", std::nullopt},
        {"[{\"type\":\"page\",\"id\":5,\"title\":\"numeric id\"}]", std::vector<BrowserTab>{}},
        {"[{\"type\":\"page\",\"id\":\"../../json/close/T1\"}]", std::vector<BrowserTab>{}},
        {"[{\"type\":\"page\",\"id\":\"GONE\"}, {\"type\":\"page\",\"id\":\"T1\","
         "\"title\":7,\"url\":null}, 3, null]",
         std::vector<BrowserTab>{{1, 1, "One & <b>\"1\"</b>", true, "https://one.test/"}}},
        // Read whole, these would take hundreds of megabytes for a list of nothing.
        {QByteArray(100000, '[') + QByteArray(100000, ']'), std::nullopt},
        {'[' + QByteArray("0,").repeated(300000) + "0]", std::nullopt},
    };
    server.setTargets({{"T1", "One & <b>\"1\"</b>", "https://one.test/", 1, true}});
    for (const Case& c : cases) {
        server.setListBody(c.body);
        const auto listed = scripting.listTabs(app);
        if (!c.tabs) {
            EXPECT_EQ(listed.errorNumber, ScriptError::badReply) << c.body.data();
            continue;
        }
        ASSERT_TRUE(listed.ok()) << c.body.data() << listed.errorText.toStdString();
        EXPECT_EQ(*listed.value, *c.tabs) << c.body.data();
    }
}

// A reply is refused on its bytes alone when parsing it would cost far more than it is worth.
TEST(DevToolsReplyBoundsTest, DeepLargeOrCrowdedRepliesAreRefusedUnread) {
    const auto nested = [](int depth, const QByteArray& inside = {}) {
        return QByteArray(depth, '[') + inside + QByteArray(depth, ']');
    };
    // The message and its params are two levels already, so 63 brackets more make 65, one past the
    // bound of 64. Measuring the params on their own would let it through.
    const QByteArray deepInEvent = R"({"method":"Target.targetCreated","params":{"x":)" +
                                   nested(kMaxDevToolsReplyDepth - 1) + "}}";
    const QByteArray longString = '"' + QByteArray(kMaxDevToolsReplyBytes, 'a') + '"';
    struct Case {
        const char* name;
        QByteArray reply;
        bool refused;
    };
    // In "brackets inside strings" an escaped quote does not end the string, so the brackets after
    // it must not count and the depth stays 1. In "unbalanced closing" a thousand stray brackets
    // leave the depth at 0 rather than -1000, so the 65 openings after them are still refused. In
    // "too many values" the outer bracket and each comma count one, which makes one more than the
    // bound.
    const Case cases[] = {
        {"at the depth bound", nested(kMaxDevToolsReplyDepth), false},
        {"one level deeper", nested(kMaxDevToolsReplyDepth + 1), true},
        {"five million levels", nested(5000000), true},
        {"an event one level too deep", deepInEvent, true},
        {"brackets inside strings", '[' + QByteArray("\"[[[[\\\"{{{{\",").repeated(100) + "0]",
         false},
        {"unbalanced closing", QByteArray(1000, ']') + nested(kMaxDevToolsReplyDepth + 1), true},
        {"too many values", '[' + QByteArray("1,").repeated(kMaxDevToolsReplyValues) + "1]", true},
        {"too large", longString, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(devToolsReplyRefusal(c.reply).has_value(), c.refused);
        if (!c.refused) continue;
        EXPECT_EQ(devToolsPageIds(c.reply), std::nullopt);
        EXPECT_EQ(devToolsReply(c.reply), std::nullopt);
        EXPECT_EQ(devToolsEvent(c.reply), std::nullopt);
    }
    EXPECT_EQ(devToolsReplyRefusal(nested(kMaxDevToolsReplyDepth + 1)),
              QStringLiteral("nested deeper than 64"));
}

// Over the socket, a message beyond the bounds ends the conversation at once, with the reason.
TEST_F(DevToolsScriptingTest, ASocketMessageBeyondTheBoundsEndsTheListingWithItsReason) {
    server.setTargets({{"T1", "One", "https://one.test/", 1, true}});
    struct Case {
        QByteArray message;
        QString reason;
    };
    // The first message has about 200000 bytes, under the size bound, so it arrives whole and
    // DevToolsSession::receive() refuses it for its depth. The second has a string as long as the
    // bound plus its wrapping, so the socket closes while it comes in, and the state handler set
    // in DevToolsSession::open() supplies the reason.
    const Case cases[] = {
        {R"({"method":"Target.targetCreated","params":)" + QByteArray(100000, '[') +
             QByteArray(100000, ']') + "}",
         "nested deeper than 64"},
        {R"({"method":"Target.targetCreated","params":{"x":")" +
             QByteArray(kMaxDevToolsMessageBytes, 'a') + "\"}}",
         "larger than 2097152 bytes"},
    };
    for (const Case& c : cases) {
        server.sendBeforeEachReply(c.message);
        const auto listed = scripting.listTabs(app);
        EXPECT_EQ(listed.errorNumber, ScriptError::badReply);
        EXPECT_TRUE(listed.errorText.contains(c.reason)) << listed.errorText.toStdString();
    }
    server.sendBeforeEachReply(std::nullopt);
    EXPECT_TRUE(scripting.listTabs(app).ok());
}

TEST_F(DevToolsScriptingTest, ABrowserThatDoesNotAnswerTimesOut) {
    DevToolsScripting impatient(options(300ms));
    server.setTargets({{"T1", "One", "https://one.test/", 1, true}});
    // Both calls below have to hear from the held server before they can go on, so each ends by
    // its own 300 ms wait and nothing gets activated.
    server.hold();
    EXPECT_EQ(impatient.listTabs(app).errorNumber, ScriptError::timedOut);
    EXPECT_EQ(impatient.activateAt(app, 1, 1).errorNumber, ScriptError::timedOut);
    EXPECT_TRUE(server.activated().isEmpty());
}

TEST_F(DevToolsScriptingTest, ASlowVisibilityAnswerLeavesTheCurrentTabOutInsteadOfTheListing) {
    server.setTargets({{"T1", "One", "https://one.test/", 1, true},
                       {"T2", "Two", "https://two.test/", 1, false}});
    server.leaveVisibilityUnanswered();
    const auto started = std::chrono::steady_clock::now();
    const auto listed = scripting.listTabs(app, started + 300ms);
    // The fixture's visibility wait is 10 s: only the caller's deadline ends it this early.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    ASSERT_TRUE(listed.ok()) << listed.errorText.toStdString();
    // T1 is visible in the server, yet false is expected: a tab whose visibility did not come in
    // time is listed just like one in the background.
    EXPECT_EQ(*listed.value, (std::vector<BrowserTab>{{1, 1, "One", false, "https://one.test/"},
                                                      {1, 2, "Two", false, "https://two.test/"}}));
}

TEST_F(DevToolsScriptingTest, NoEndpointIsNotAuthorisedAndSendsNothing) {
    QFile::remove(home.configHome() + "/chromium/DevToolsActivePort");
    server.setTargets({{"T1", "One", "https://one.test/", 1, true}});
    EXPECT_EQ(scripting.listTabs(app).errorNumber, ScriptError::notAuthorised);
    EXPECT_EQ(scripting.activateAt(app, 1, 1).errorNumber, ScriptError::notAuthorised);
    // The server still listens here, so an attempt to reach its port without the file would show
    // up as a request.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(DevToolsScriptingTest, RelocationFindsTheTabAnewAndActivatesIt) {
    const QRect window(40, 30, 900, 700);
    server.setTargets({
        {"A", "Alpha", "https://a.test/", 1, true, "page", true, window},
        {"B", "Say \"hi\" \\", "https://b.test/?q=\"x\"", 1, false, "page", true, window},
    });
    // Listed earlier at place 1, which now holds another address: found at place 2, with the
    // place of its window on the screen.
    const BrowserTab found{1, 2, "Say \"hi\" \\", false, "https://b.test/?q=\"x\"", window};
    // The old place {1, 1} now holds A, so going by the place would activate the wrong tab. The
    // quotes in B's address must match as they are, without any escaping.
    const auto moved =
        scripting.relocate(app, {1, 1, "Old title", false, "https://b.test/?q=\"x\""});
    ASSERT_TRUE(moved.ok());
    EXPECT_EQ(*moved.value, found);
    // With an empty address the title decides, and it does not matter that place {5, 5} does not
    // exist.
    const auto byTitle = scripting.relocate(app, {5, 5, "Say \"hi\" \\", false, ""});
    EXPECT_EQ(byTitle.value, std::optional(std::optional(found)));
    EXPECT_EQ(server.activated(), QStringList({"B", "B"}));

    // A tab that is not found is a success with an empty inner value, distinct from a failure to
    // ask the browser. Nothing is activated then, so the count stays at 2.
    const auto missing = scripting.relocate(app, {1, 1, "Gone", false, "https://gone.test/"});
    ASSERT_TRUE(missing.ok());
    EXPECT_FALSE(*missing.value);
    EXPECT_EQ(server.activated().size(), 2);
}

TEST_F(DevToolsScriptingTest, ActivatesOnlyAPlaceThatExistsInAFreshListing) {
    server.setTargets({
        {"A", "Alpha", "https://a.test/", 1, true},
        {"B", "Beta", "https://b.test/", 1, false},
        {"C", "Gamma", "https://c.test/", 2, true},
    });
    // Places start at 1 and count per window: {1, 2} is B and {2, 1} is C, while {2, 2} and {0, 0}
    // name no tab and activate nothing. C is visible in the server but comes back as false, so the
    // flag in the returned tab does not tell which tab is current.
    EXPECT_EQ(scripting.activateAt(app, 1, 2).value,
              (BrowserTab{1, 2, "Beta", false, "https://b.test/"}));
    EXPECT_EQ(scripting.activateAt(app, 2, 1).value,
              (BrowserTab{2, 1, "Gamma", false, "https://c.test/"}));
    EXPECT_EQ(scripting.activateAt(app, 2, 2).errorNumber, ScriptError::noSuchTab);
    EXPECT_EQ(scripting.activateAt(app, 0, 0).errorNumber, ScriptError::noSuchTab);
    EXPECT_EQ(server.activated(), QStringList({"B", "C"}));
    EXPECT_EQ(server.count("GET /json/activate/B"), 1);
}

TEST_F(DevToolsScriptingTest, OpensOnlyWebAndFileAddresses) {
    server.setTargets({{"A", "Alpha", "https://a.test/", 1, true}});
    // The address alone decides the refusal, before the browser is contacted; that is why the
    // server must have seen no request afterwards.
    for (const char* refused : {"javascript:alert(1)", "chrome://settings", "data:text/html,x", ""})
        EXPECT_EQ(scripting.openInNewTab(app, refused).errorNumber, ScriptError::invalidRequest);
    EXPECT_TRUE(server.requests().isEmpty());

    EXPECT_EQ(scripting.openInNewTab(app, "https://new.test/a b").value, true);
    EXPECT_EQ(server.count("WS Target.createTarget"), 1);
    EXPECT_EQ(server.targets().front().url, "https://new.test/a%20b");
}

TEST_F(DevToolsScriptingTest, AskingForTheBrowserSocketTakesOnlyItsPath) {
    // Endpoint from the setting: the socket path comes from /json/version, whose host is ignored.
    QFile::remove(home.configHome() + "/chromium/DevToolsActivePort");
    // The file holds only the port and no socket path, so DevToolsSession::open() finds the path
    // empty and has to ask /json/version, once.
    testing::writeFile(home.configHome() + "/chromium/DevToolsActivePort",
                       QByteArray::number(server.port()) + "\n");
    server.setTargets({{"A", "Alpha", "https://a.test/", 1, true}});
    const auto listed = scripting.listTabs(app);
    ASSERT_TRUE(listed.ok()) << listed.errorText.toStdString();
    EXPECT_EQ(listed.value->size(), 1u);
    EXPECT_EQ(server.count("GET /json/version"), 1);
}

// The events a watch of the tabs gets: only a page coming, going, or showing another title or
// address changes the listing; attaching to a page (as every listing does) and other kinds of
// target do not.
TEST(DevToolsTabChangesTest, OnlyAPageComingGoingOrRetitledIsAChange) {
    struct Step {
        const char* method;
        const char* params;
        bool changed;
    };
    const auto page = [](const char* id, const char* title, const char* url,
                         const char* type = "page") {
        return nlohmann::json{{"targetInfo",
                               {{"targetId", id},
                                {"type", type},
                                {"title", title},
                                {"url", url},
                                {"attached", false}}}}
            .dump();
    };
    // The texts are named locals because the steps keep only c_str() pointers into them; a
    // temporary string would be gone before the loop reads it.
    const std::string one = page("T1", "One", "https://one.test/");
    nlohmann::json attached = nlohmann::json::parse(one);
    attached["targetInfo"]["attached"] = true;
    const std::string attachedOne = attached.dump();
    const std::string renamed = page("T1", "One!", "https://one.test/");
    const std::string moved = page("T1", "One!", "https://one.test/next");
    const std::string worker = page("SW", "sw", "https://one.test/sw.js", "service_worker");
    const std::string two = page("T2", "Two", "https://two.test/");
    const std::string twoAsOther = page("T2", "Two", "https://two.test/", "other");
    // One DevToolsTabChanges takes all the steps, so each result rests on those before it. T2
    // turning from page into other counts as a page gone, and its later destruction is then no
    // change; the same goes for the second destruction of T1. A targetInfo that is a string, or
    // missing, must be passed over without an exception.
    const Step steps[] = {
        {"Target.targetCreated", one.c_str(), true},
        {"Target.targetInfoChanged", attachedOne.c_str(), false},
        {"Target.attachedToTarget", R"({"sessionId":"S","targetInfo":{}})", false},
        {"Target.targetInfoChanged", renamed.c_str(), true},
        {"Target.targetInfoChanged", moved.c_str(), true},
        {"Target.targetCreated", worker.c_str(), false},
        {"Target.targetDestroyed", R"({"targetId":"SW"})", false},
        {"Target.targetCreated", R"({"targetInfo":"T9"})", false},
        {"Target.targetCreated", R"({})", false},
        {"Target.targetCreated", two.c_str(), true},
        {"Target.targetInfoChanged", twoAsOther.c_str(), true},
        {"Target.targetDestroyed", R"({"targetId":"T2"})", false},
        {"Target.targetDestroyed", R"({"targetId":"T1"})", true},
        {"Target.targetDestroyed", R"({"targetId":"T1"})", false},
    };
    DevToolsTabChanges changes;
    int i = 0;
    for (const Step& step : steps) {
        EXPECT_EQ(changes.apply(step.method, nlohmann::json::parse(step.params)), step.changed)
            << "step " << i << ": " << step.method << " " << step.params;
        ++i;
    }
}

}  // namespace
}  // namespace skimbolt
