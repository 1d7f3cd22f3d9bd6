/*
 * Drives BrowserTabs through two back ends: a fake scripting object whose replies and hangs the
 * tests set, and the real DevToolsScripting talking to a fake DevTools server. Each fixture hands
 * its fakes to a BrowserTabs as services; a test then calls tabs(), activate() or activateLater()
 * and checks the result against the debug log, the calls that reached the browser side, the alerts
 * and the apps brought forward. The clock is a fake too, so a stored listing is aged by moving
 * that clock instead of waiting. A test that holds a fake has to release it before it can expect
 * an answer.
 */
#include "core/browser_tabs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>

#include "platform/linux/devtools_scripting.h"
#include "support/debug_log_lines.h"
#include "support/fake_browser_scripting.h"
#include "support/fake_clock.h"
#include "support/fake_devtools_server.h"
#include "support/fake_service.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

using namespace std::chrono_literals;
using testing::numberedTabs;
using Listing = testing::FakeBrowserScripting::Listing;
using Dialect = BrowserTabs::Dialect;

// The second field is what dialects() looks up, what the log lines print and what a stored listing
// is filed under; the third is the name used in the alert.
const RunningApp kChromium{4242, "chromium", "Chromium"};
const RunningApp kArc{4243, "company.thebrowser.Browser", "Arc"};
// Has no dialect, so neither tabs() nor activate() may do anything for it.
const RunningApp kFirefox{4244, "firefox", "Firefox"};

class BrowserTabsTest : public testing::TempHomeTest {
protected:
    // Some tests end with a script still held. TearDown runs before the fixture's members are
    // destroyed, so the script is let go while browserTabs still exists.
    void TearDown() override { scripting->release(); }

    // Chromium and Arc get the same fake, so one call list covers both and a test can tell the two
    // only by which scripts were asked for.
    BrowserTabs::Services services() {
        BrowserTabs::Services s;
        s.chromium = scripting;
        s.arc = scripting;
        s.alerts = alerts;
        s.activator = activator;
        s.clock = &clock;
        return s;
    }

    // The calls that finished, without their numbers.
    QStringList finishedCalls() const {
        QStringList done;
        // "end list#1" becomes "list": mid(4) drops "end " and section() keeps what stands before
        // the first '#'. The "start" entries are passed over, so a call that hangs does not count.
        for (const QString& call : scripting->calls())
            if (call.startsWith("end ")) done.push_back(call.mid(4).section('#', 0, 0));
        return done;
    }

    std::shared_ptr<testing::FakeBrowserScripting> scripting =
        std::make_shared<testing::FakeBrowserScripting>();
    std::shared_ptr<testing::FakeAlertPresenter> alerts =
        std::make_shared<testing::FakeAlertPresenter>();
    std::shared_ptr<testing::FakeAppActivator> activator =
        std::make_shared<testing::FakeAppActivator>();
    testing::FakeClock clock;
    // Has to stay the last member: its initialiser calls services(), which reads the members
    // above, and members are initialised in the order they are declared.
    BrowserTabs browserTabs{services()};
};

// The lookup goes by exact text, case included: "com.google.Chrome" is known and
// "com.google.chrome" is not.
TEST(BrowserTabsDialects, KnowsTheFiveBrowsersAndTheirDesktopNames) {
    const std::vector<std::pair<QString, std::optional<Dialect>>> cases = {
        {"com.google.Chrome", Dialect::chromium},
        {"com.microsoft.edgemac", Dialect::chromium},
        {"com.brave.Browser", Dialect::chromium},
        {"com.apple.Safari", Dialect::safari},
        {"company.thebrowser.Browser", Dialect::arc},
        {"chromium", Dialect::chromium},
        {"Chromium", Dialect::chromium},  // a WM_CLASS class
        {"google-chrome", Dialect::chromium},
        {"microsoft-edge", Dialect::chromium},
        {"brave-browser", Dialect::chromium},
        {"com.google.chrome", std::nullopt},
        {"firefox", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [identifier, dialect] : cases)
        EXPECT_EQ(BrowserTabs::dialects(identifier), dialect) << identifier.toStdString();
}

// The window class, the last field, counts only when the identifier is empty. With both empty the
// result is empty too, which the test above shows to have no dialect.
TEST(BrowserTabsDialects, BundleIdentifierIsTheDesktopIdElseTheWindowClass) {
    EXPECT_EQ(
        BrowserTabs::bundleIdentifier({1, "google-chrome", "Chrome", {}, {}, "Google-chrome"}),
        "google-chrome");
    EXPECT_EQ(BrowserTabs::bundleIdentifier({1, "", "", {}, {}, "Chromium"}), "Chromium");
    EXPECT_EQ(BrowserTabs::bundleIdentifier({}), "");
}

TEST_F(BrowserTabsTest, ListsAndLogsTheCount) {
    scripting->setListings({Listing::success(numberedTabs(3))});
    EXPECT_EQ(browserTabs.tabs(kChromium, true), numberedTabs(3));
    EXPECT_EQ(testing::debugLogMessages("browsertabs:"),
              QStringList{"browsertabs: chromium → 3 tab(s)"});
    // An assertion and not an expectation, since the next line dereferences the entry.
    ASSERT_TRUE(browserTabs.cacheEntry("chromium"));
    EXPECT_EQ(browserTabs.cacheEntry("chromium")->count, 3);
}

// Covers an app without a dialect and a RunningApp with nothing set. Neither leaves a trace: no
// script, no app brought forward, no log line.
TEST_F(BrowserTabsTest, UnknownBrowserIsNeverAskedNorBroughtForward) {
    EXPECT_TRUE(browserTabs.tabs(kFirefox, true).empty());
    browserTabs.activate(numberedTabs(1)[0], kFirefox);
    EXPECT_TRUE(browserTabs.tabs(RunningApp{}, true).empty());
    EXPECT_TRUE(scripting->calls().isEmpty());
    EXPECT_TRUE(activator->brought.empty());
    EXPECT_TRUE(testing::debugLogMessages("browsertabs:").isEmpty());
}

// A listing much shorter than the one stored less than 20 s before is read again; when the
// better read stays under 60 % the stored list is used.
struct GuardCase {
    const char* name;
    // Seconds between the two reads; a negative number sets the clock back to before the first
    // one.
    int ageSeconds;
    std::optional<int> fresh;  // none: the listing fails
    // Whether the second call to tabs() is expected to ask the browser twice.
    bool retried;
    std::optional<int> retry;  // none: the retry fails
    int expected;              // tabs returned, and stored
};

class BrowserTabsGuardTest : public BrowserTabsTest,
                             public ::testing::WithParamInterface<GuardCase> {};

// No count makes a listing that fails with a time-out, while 0 makes one that succeeds without
// tabs. The guard is tested with both.
Listing listingOf(std::optional<int> count) {
    if (!count) return Listing::failure(ScriptError::timedOut, "no reply");
    return Listing::success(numberedTabs(*count));
}

// The first read stores ten tabs, the clock moves, and the second read is weighed against those
// ten. What is returned, what is stored and what is logged must all tell the same story.
TEST_P(BrowserTabsGuardTest, RetriesShortListingsAgainstTheStoredOne) {
    const GuardCase& c = GetParam();
    std::vector<Listing> listings{listingOf(10), listingOf(c.fresh)};
    // The retry's reply is supplied only where a retry is expected; the number of finished calls
    // below shows whether it was asked for.
    if (c.retried) listings.push_back(listingOf(c.retry));
    scripting->setListings(listings);
    ASSERT_EQ(browserTabs.tabs(kChromium, true).size(), 10u);
    clock.setNow(clock.now().addSecs(c.ageSeconds));

    const std::vector<BrowserTab> result = browserTabs.tabs(kChromium, true);

    EXPECT_EQ(int(result.size()), c.expected);
    // One call for the first read and one for the second, plus the retry.
    EXPECT_EQ(finishedCalls().size(), c.retried ? 3 : 2);
    const QStringList retried = testing::debugLogMessages("browsertabs: chromium → ");
    // A failed listing appears in the log line as 0 tabs.
    const int freshCount = c.fresh.value_or(0);
    EXPECT_EQ(retried.contains(QStringLiteral("browsertabs: chromium → %1 tab(s) but 10 a moment "
                                              "ago — truncated read, retrying")
                                   .arg(freshCount)),
              c.retried);
    // The better of the two short reads is the one weighed and logged: 5 and then 3 gives "retry
    // still short (5)".
    const int better = std::max(freshCount, c.retry.value_or(0));
    // This line goes with falling back to the ten stored tabs. After 5 and then 7 there was a
    // retry as well, but its seven tabs are accepted and the line must be absent.
    EXPECT_EQ(
        testing::debugLogMessages("browsertabs: retry still short")
            .contains(QStringLiteral("browsertabs: retry still short (%1) — using last complete "
                                     "list (10)")
                          .arg(better)),
        c.retried && c.expected == 10);
    const std::optional<BrowserTabs::CacheEntry> entry = browserTabs.cacheEntry("chromium");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->count, c.expected);
    EXPECT_EQ(int(entry->tabs.size()), c.expected);
    // Holds for both outcomes: a new list is stored with the present time, and a stored list that
    // is used again gets its time renewed.
    EXPECT_EQ(entry->time, clock.now());
}

// With ten tabs stored the limit lies at six: 6 of 10 is exactly 60 % and passes, 5 does not. An
// age of 10 s is inside the 20 s window and 25 s is outside it; an entry dated 5 s after now is
// treated as outside too. The retry is judged by the same limit, so 4 and then 6 ends with six
// tabs.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrowserTabsGuardTest,
    ::testing::Values(GuardCase{"HalfAfterTenSecondsKeepsTheStoredList", 10, 5, true, 5, 10},
                      GuardCase{"SixtyPercentIsAccepted", 10, 6, false, {}, 6},
                      GuardCase{"AnOldEntryIsReplaced", 25, 5, false, {}, 5},
                      GuardCase{"AnEntryFromAfterNowCountsAsOld", -5, 5, false, {}, 5},
                      GuardCase{"ARetryOfSevenIsAccepted", 10, 5, true, 7, 7},
                      GuardCase{"TheBetterOfTwoShortReadsIsWeighed", 10, 5, true, 3, 10},
                      GuardCase{"AFreshReadOfFourAndARetryOfSix", 10, 4, true, 6, 6},
                      GuardCase{"AnEmptyListingGivesTheStoredList", 10, 0, true, 0, 10},
                      GuardCase{"AFailedListingGivesTheStoredList", 10, {}, true, {}, 10}),
    [](const ::testing::TestParamInfo<GuardCase>& info) { return info.param.name; });

TEST_F(BrowserTabsTest, ReturningTheStoredListRenewsItsTime) {
    scripting->setListings({listingOf(10), listingOf(5)});
    browserTabs.tabs(kChromium, false);
    // Ten seconds is inside the window, so the five tabs are refused and the stored ten come back,
    // now dated to this moment.
    clock.advance(10s);
    EXPECT_EQ(browserTabs.tabs(kChromium, false).size(), 10u);
    // 25 s after the first read but 15 s after the renewal: still guarded.
    clock.advance(15s);
    EXPECT_EQ(browserTabs.tabs(kChromium, false).size(), 10u);
}

TEST_F(BrowserTabsTest, EmptyListingsAreNeverStoredAndBrowsersAreKeptApart) {
    scripting->setListings({listingOf(0)});
    EXPECT_TRUE(browserTabs.tabs(kChromium, false).empty());
    // An empty entry would be useless as a measure for the next listing, so none may exist after
    // an empty read.
    EXPECT_FALSE(browserTabs.cacheEntry("chromium"));

    scripting->setListings({listingOf(10), listingOf(2)});
    browserTabs.tabs(kChromium, false);
    // Two tabs are far below 60 % of Chromium's ten. If the browsers shared one stored listing,
    // this read would be retried and answered with ten.
    const RunningApp chrome{4250, "google-chrome", "Google Chrome"};
    EXPECT_EQ(browserTabs.tabs(chrome, false).size(), 2u);
    EXPECT_TRUE(testing::debugLogMessages("browsertabs: retry").isEmpty());
}

struct ConsentCase {
    const char* name;
    bool prompt;
    int error;
    QString browserName;
    std::optional<QString> message;  // the alert expected, if any
};

class BrowserTabsConsentTest : public BrowserTabsTest,
                               public ::testing::WithParamInterface<ConsentCase> {};

// Asks twice with the same refusal. The failure is logged both times, but the alert may be shown
// only once.
TEST_P(BrowserTabsConsentTest, RefusedAccessAsksOncePerRun) {
    const ConsentCase& c = GetParam();
    scripting->setListings({Listing::failure(c.error, "refused")});
    const RunningApp app{4242, "chromium", c.browserName};
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(browserTabs.tabs(app, c.prompt).empty());
        // Delivers what the call posted to this thread, so that an alert is recorded before the
        // checks below look for it.
        QCoreApplication::sendPostedEvents();
    }
    EXPECT_EQ(testing::debugLogMessages("browsertabs: enumerate failed").size(), 2);
    EXPECT_EQ(testing::debugLogMessages("browsertabs: enumerate failed").value(0),
              QStringLiteral("browsertabs: enumerate failed for chromium (err %1)").arg(c.error));
    EXPECT_EQ(testing::debugLogMessages("browsertabs: applescript error").value(0),
              QStringLiteral("browsertabs: applescript error {number = %1; message = \"refused\"}")
                  .arg(c.error));
    EXPECT_EQ(browserTabs.lastErrorNumber(), c.error);
    // The cases without an alert end here, as the lines below index the first one shown.
    if (!c.message) {
        EXPECT_TRUE(alerts->shown.empty());
        return;
    }
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].messageText, *c.message);
    EXPECT_TRUE(alerts->shown[0].informativeText.contains("--remote-debugging-port"));
    EXPECT_EQ(alerts->shown[0].buttons.size(), 2);
}

// The alert needs both a caller that allows prompting and the notAuthorised error; the last two
// cases each lack one of these. A browser without a name is called "your browser" in the text.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrowserTabsConsentTest,
    ::testing::Values(
        ConsentCase{"RefusedWithPrompt", true, ScriptError::notAuthorised, "Chromium",
                    QStringLiteral("Let Skimbolt switch Chromium tabs")},
        ConsentCase{"NamelessBrowser", true, ScriptError::notAuthorised, "",
                    QStringLiteral("Let Skimbolt switch your browser tabs")},
        ConsentCase{"WithoutPrompt", false, ScriptError::notAuthorised, "Chromium", std::nullopt},
        ConsentCase{"NotRunning", true, ScriptError::notRunning, "Chromium", std::nullopt}),
    [](const ::testing::TestParamInfo<ConsentCase>& info) { return info.param.name; });

struct ActivateCase {
    const char* name;
    RunningApp app;
    BrowserTab tab;
    // The replies prepared for the two ways to a tab: relocation looks for it by what it is,
    // direct goes to the window and tab numbers it was listed with.
    ScriptOutcome<bool> relocation;
    ScriptOutcome<bool> direct;
    QStringList calls;
    // The expected log, relocation lines first and the activation line last.
    QStringList lines;
};

class BrowserTabsActivateTest : public BrowserTabsTest,
                                public ::testing::WithParamInterface<ActivateCase> {};

// Both replies are set for each case, even where one must not be asked for; the list of finished
// calls shows which of them was used.
TEST_P(BrowserTabsActivateTest, RelocatesThenFallsBackToThePlace) {
    const ActivateCase& c = GetParam();
    scripting->setRelocation(c.relocation);
    scripting->setDirect(c.direct);
    // The browser finds the tab in another window than the one listed before.
    const BrowserTab selected{3, 1, c.tab.title, true, c.tab.url, QRect(40, 30, 800, 600)};
    scripting->setSelected(selected);
    browserTabs.activate(c.tab, c.app);
    EXPECT_EQ(finishedCalls(), c.calls);
    // Two filtered lists joined, so relocation lines precede activation lines here whatever order
    // they were logged in. The check for "OK" below relies on the last one being the activation
    // line.
    QStringList lines = testing::debugLogMessages("browsertabs: relocation") +
                        testing::debugLogMessages("browsertabs: activate");
    EXPECT_EQ(lines, c.lines);
    ASSERT_EQ(activator->brought.size(), 1u);  // whatever the outcome
    EXPECT_EQ(activator->brought[0], c.app);
    // The window to bring forward is the one the browser selected the tab in.
    const bool selectedOne = lines.value(lines.size() - 1).endsWith("OK");
    // After a failure the app is still brought forward, but without a tab to pick a window by.
    EXPECT_EQ(activator->shown[0], selectedOne ? std::optional(selected) : std::nullopt);
}

// Quotes and a backslash are the characters that quoting could damage, so the title has to come
// out of the calls and the log unchanged. The leading 2 and 3 are the "w2 t3" of the fallback.
const BrowserTab kDocs{2, 3, "Docs \"draft\" \\ 1", false, "https://docs.test/a?b=\"c\""};
const auto kFound = ScriptOutcome<bool>::success(true);
// The script ran and did not find the tab, whereas in kRefused it failed. As a relocation reply
// both lead to the fallback.
const auto kMissed = ScriptOutcome<bool>::success(false);
const auto kRefused = ScriptOutcome<bool>::failure(ScriptError::noSuchTab, "gone");

// Replies that must stay unused are chosen to give a mistake away: FoundByRelocation would log
// FAIL if it asked for the place, and the Arc case has a relocation that would succeed. A tab with
// neither title nor address offers nothing to search for, so its place is used at once and no miss
// is logged.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrowserTabsActivateTest,
    ::testing::Values(
        ActivateCase{"FoundByRelocation",
                     kChromium,
                     kDocs,
                     kFound,
                     kRefused,
                     {"relocate 'Docs \"draft\" \\ 1'"},
                     {"browsertabs: activate 'Docs \"draft\" \\ 1' → OK"}},
        ActivateCase{"MissedThenPlace",
                     kChromium,
                     kDocs,
                     kMissed,
                     kFound,
                     {"relocate 'Docs \"draft\" \\ 1'", "activateAt w2 t3"},
                     {"browsertabs: relocation missed 'Docs \"draft\" \\ 1' — coordinate "
                      "fallback w2 t3",
                      "browsertabs: activate 'Docs \"draft\" \\ 1' → OK"}},
        ActivateCase{"BothFail",
                     kChromium,
                     kDocs,
                     kRefused,
                     kRefused,
                     {"relocate 'Docs \"draft\" \\ 1'", "activateAt w2 t3"},
                     {"browsertabs: relocation missed 'Docs \"draft\" \\ 1' — coordinate "
                      "fallback w2 t3",
                      "browsertabs: activate 'Docs \"draft\" \\ 1' → FAIL"}},
        ActivateCase{"NothingToRelocateBy",
                     kChromium,
                     BrowserTab{1, 4, "", false, ""},
                     kFound,
                     kFound,
                     {"activateAt w1 t4"},
                     {"browsertabs: activate '' → OK"}},
        ActivateCase{"ArcGoesStraightToThePlace",
                     kArc,
                     kDocs,
                     kFound,
                     kFound,
                     {"activateAt w2 t3"},
                     {"browsertabs: activate 'Docs \"draft\" \\ 1' → OK"}}),
    [](const ::testing::TestParamInfo<ActivateCase>& info) { return info.param.name; });

// Both calls run out of their own budget, yet only one script was started, since the second is
// queued behind the first.
TEST_F(BrowserTabsTest, HungListingCostsTheBudgetAndHoldsBackTheNextScript) {
    scripting->setListings({listingOf(1), listingOf(2), listingOf(3)});
    scripting->hold();
    EXPECT_TRUE(browserTabs.tabs(kChromium, true).empty());
    EXPECT_TRUE(browserTabs.tabs(kChromium, true).empty());
    // The second listing never started: it waits behind the hung one.
    EXPECT_EQ(scripting->calls(), QStringList{"start list#1"});
    EXPECT_EQ(testing::debugLogMessages("browsertabs: script exceeded"),
              QStringList(2, "browsertabs: script exceeded 1.5s budget — falling back"));
    // The script gave no error of its own before the budget ran out, so the number logged is 0.
    EXPECT_EQ(testing::debugLogMessages("browsertabs: enumerate failed").value(0),
              "browsertabs: enumerate failed for chromium (err 0)");

    scripting->release();
    // The late results (one and two tabs) are dropped; this call gets its own.
    EXPECT_EQ(browserTabs.tabs(kChromium, true), numberedTabs(3));
    // No start comes before the previous end: scripts for the browser run one at a time, in the
    // order they were asked for.
    EXPECT_EQ(scripting->calls(), QStringList({"start list#1", "end list#1", "start list#2",
                                               "end list#2", "start list#3", "end list#3"}));
    // Running out of time is not a refusal of access, so it must not raise the consent alert.
    EXPECT_TRUE(alerts->shown.empty());
}

TEST_F(BrowserTabsTest, HungActivationFallsBackWithinBothBudgets) {
    scripting->hold();
    browserTabs.activate(kDocs, kChromium);
    // The bare prefix takes in all of the lines in the order they were logged: relocation uses up
    // its 2.5 s first, then the fallback its 1.5 s, about 4 s in the worst case.
    EXPECT_EQ(testing::debugLogMessages("browsertabs:"),
              QStringList({"browsertabs: script exceeded 2.5s budget — falling back",
                           "browsertabs: relocation missed 'Docs \"draft\" \\ 1' — coordinate "
                           "fallback w2 t3",
                           "browsertabs: script exceeded 1.5s budget — falling back",
                           "browsertabs: activate 'Docs \"draft\" \\ 1' → FAIL"}));
    EXPECT_EQ(activator->brought.size(), 1u);
}

// Two activations are queued while the browser is silent; only the newer may take effect once it
// answers.
TEST_F(BrowserTabsTest, ALaterActivationReturnsAtOnceAndGivesWayToANewerJump) {
    scripting->hold();
    const BrowserTab mail{1, 1, "Mail", false, "https://mail.test/"};
    browserTabs.activateLater(kDocs, kChromium);
    browserTabs.activateLater(mail, kChromium);
    {
        // The activations may still be at work while the test looks at the fake's lists, so these
        // are read under the fake's lock.
        std::lock_guard guard(activator->lock);
        EXPECT_TRUE(activator->brought.empty()) << "returned before the browser answered";
    }
    scripting->release();
    // The condition takes the lock for one look at a time. Holding it around the whole wait could
    // keep the activation from recording its result.
    ASSERT_TRUE(testing::processEventsUntil([&] {
        std::lock_guard guard(activator->lock);
        return !activator->brought.empty();
    }));
    // The first activation, overtaken while the browser was silent, raises nothing and asks
    // the browser for nothing more.
    {
        std::lock_guard guard(activator->lock);
        ASSERT_EQ(activator->shown.size(), 1u);
        ASSERT_TRUE(activator->shown[0]);
        EXPECT_EQ(activator->shown[0]->title, "Mail");
    }
    EXPECT_EQ(testing::debugLogMessages("browsertabs: activate 'Docs"),
              QStringList{"browsertabs: activate 'Docs \"draft\" \\ 1' dropped — the user "
                          "moved on"});
    EXPECT_TRUE(finishedCalls().filter("activateAt w2 t3").isEmpty());

    // A jump made anywhere else (a shortcut, a switcher commit) does the same.
    scripting->hold();
    browserTabs.activateLater(mail, kChromium);
    // Begins a newer jump without any further activation, which alone is enough to make the
    // waiting one out of date.
    JumpGeneration::begin();
    scripting->release();
    ASSERT_TRUE(testing::processEventsUntil([] {
        return testing::debugLogMessages("browsertabs: activate 'Mail' dropped").size() == 1;
    }));
    std::lock_guard guard(activator->lock);
    // Still the one from the first half: the overtaken activation brought nothing forward.
    EXPECT_EQ(activator->brought.size(), 1u);
}

// The expected values are positions in this list, counted from 0, and not the window numbers in
// the second field. The first "Page A" is therefore 1, though its number is 2.
TEST(BrowserTabsWindow, TheWindowShowingATabByItsBoundsThenItsTitle) {
    // Two windows cascaded, two maximised in one place, and a dialog-sized one elsewhere.
    const std::vector<AppWindows::Info> windows = {
        {"Page AB - Chromium", 1, QRect(0, 0, 1280, 1000)},
        {"Page A - Chromium", 2, QRect(0, 0, 1280, 1000)},
        {"Notes", 3, QRect(100, 80, 800, 600)},
        {"Mail - Chromium", 4, QRect(130, 110, 800, 600)},
        {"Page A - Chromium", 5, std::nullopt},
    };
    // An empty rectangle means that the browser gave no bounds.
    const auto tab = [](const QString& title, QRect bounds) {
        return BrowserTab{1, 1, title, true, {}, bounds};
    };
    struct Case {
        const char* name;
        BrowserTab tab;
        std::optional<size_t> window;
    };
    // In the frame case the tab's rectangle reaches 5 pixels past the window's on the left, right
    // and bottom and 22 at the top, and still fits it. Titles are compared without the browser's
    // suffix but otherwise whole: "Page A" must not match "Page AB - Chromium", and the suffix
    // "Chromium" by itself matches nothing.
    const Case cases[] = {
        {"bounds alone, the title not yet changed", tab("Inbox", {130, 110, 800, 600}), 3},
        {"bounds with a window manager's frame around", tab("Inbox", {125, 88, 810, 627}), 3},
        {"same place: the title decides", tab("Page A", {0, 0, 1280, 1000}), 1},
        {"same place, no title: the first", tab("Other", {0, 0, 1280, 1000}), 0},
        {"no bounds: the title, not one that merely starts alike", tab("Page A", {}), 1},
        {"title without the suffix", tab("Notes", {}), 2},
        {"bounds elsewhere, a title somewhere", tab("Mail", {900, 700, 300, 200}), 3},
        {"nothing fits", tab("Chromium", {900, 700, 300, 200}), std::nullopt},
        {"empty title and no bounds", tab("", {}), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BrowserTabs::windowShowing(windows, c.tab), c.window) << c.name;
}

// The same rules over the DevTools protocol, against a fake browser endpoint.
class BrowserTabsOverDevToolsTest : public testing::TempHomeTest {
protected:
    // Writes the port file under the temporary home, from which DevToolsScripting learns where the
    // server listens. Without it a listing fails as refused, as a test below shows.
    void SetUp() override { server.writeActivePort("chromium"); }
    void TearDown() override { server.release(); }

    // Has to come out equal to numberedTabs(count), with which the listings are compared; only the
    // first target is marked active.
    static std::vector<testing::FakeTarget> targets(int count) {
        std::vector<testing::FakeTarget> list;
        for (int i = 1; i <= count; ++i) {
            list.push_back({QStringLiteral("T%1").arg(i), QStringLiteral("Tab %1").arg(i),
                            QStringLiteral("https://example.test/%1").arg(i), 1, i == 1});
        }
        return list;
    }

    testing::FakeDevToolsServer server;
    std::shared_ptr<testing::FakeAlertPresenter> alerts =
        std::make_shared<testing::FakeAlertPresenter>();
    testing::FakeClock clock;
    // The services left null include the activator, so the activation test below checks what the
    // server was asked and not which app came forward.
    BrowserTabs browserTabs{
        {std::make_shared<DevToolsScripting>(), nullptr, nullptr, alerts, nullptr, &clock}};
    // The pid is that of the test itself, a process sure to be running.
    const RunningApp app{getpid(), "chromium", "Chromium"};
};

// Four of ten is below 60 %, so the second call costs two requests, which with the first makes
// three. The stored list was renewed at that point, and 21 s later it is too old to hold the four
// tabs back.
TEST_F(BrowserTabsOverDevToolsTest, ATruncatedListingIsReadAgainThenTheStoredOneIsUsed) {
    server.setTargets(targets(10));
    EXPECT_EQ(browserTabs.tabs(app, true), numberedTabs(10));
    server.setTargets(targets(4));
    clock.advance(5s);
    EXPECT_EQ(browserTabs.tabs(app, true), numberedTabs(10));
    EXPECT_EQ(server.count("GET /json/list"), 3);
    clock.advance(21s);
    EXPECT_EQ(browserTabs.tabs(app, true), numberedTabs(4));
}

// The end of a queue ends the job waiting there for the browser at once: with an hour's reply
// time-out, a job that waited it out would hold the test up for good.
TEST_F(BrowserTabsOverDevToolsTest, AQueuesEndStopsItsJobsWaitForTheBrowser) {
    server.setTargets(targets(2));
    DevToolsScripting::Options options;
    options.replyTimeout = std::chrono::hours(1);
    DevToolsScripting scripting(options);
    struct Case {
        const char* what;
        bool held;
        QString request;  // what the browser has been asked once the job waits
        std::function<void()> job;
    };
    const std::vector<Case> cases = {
        {"a listing the browser does not answer", true, "GET /json/list",
         [&] { EXPECT_FALSE(scripting.listTabs(app).ok()); }},
        {"the watch of the tabs, which lasts while the browser runs", false,
         "WS Target.setDiscoverTargets",
         [&] {
             scripting.watchTabs(
                 app, [] {}, [] { return true; });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The listing waits only because the server is held. The watch gets its answers and waits
        // for events of its own accord.
        if (c.held) server.hold();
        auto queue = std::make_unique<ScriptQueue>(QStringLiteral("test.stop"));
        // Atomic because the job sets it on the queue's thread and the test reads it on this one.
        std::atomic<bool> ended{false};
        queue->post([&] {
            c.job();
            ended = true;
        });
        // Once the request has arrived the job is known to be waiting for the browser; ending the
        // queue earlier might catch it before it started.
        ASSERT_TRUE(testing::processEventsUntil([&] { return server.count(c.request) > 0; }))
            << server.requests().join(", ").toStdString();
        // Destroying the queue has to return only after the job has finished, which is why `ended`
        // can be checked straight away.
        queue.reset();
        EXPECT_TRUE(ended);
        server.release();
    }
}

TEST_F(BrowserTabsOverDevToolsTest, AHungBrowserCostsOneBudgetAndItsLateAnswerIsDropped) {
    server.setTargets(targets(2));
    server.hold();
    EXPECT_TRUE(browserTabs.tabs(app, true).empty());
    EXPECT_EQ(testing::debugLogMessages("browsertabs: script exceeded"),
              QStringList{"browsertabs: script exceeded 1.5s budget — falling back"});
    server.setTargets(targets(3));
    server.release();
    EXPECT_EQ(browserTabs.tabs(app, true), numberedTabs(3));
    // One request for the hung listing and one for the call after it. The dropped answer was not
    // stored, so there was nothing to call for a retry.
    EXPECT_EQ(server.count("GET /json/list"), 2);
    EXPECT_TRUE(alerts->shown.empty());
}

TEST_F(BrowserTabsOverDevToolsTest, NoEndpointTakesTheConsentRoadOnce) {
    // With the port file gone no server can be found, and the failure is reported with the number
    // that leads to the consent alert.
    QFile::remove(home.configHome() + "/chromium/DevToolsActivePort");
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(browserTabs.tabs(app, true).empty());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(testing::debugLogMessages("browsertabs: enumerate failed").value(0),
              "browsertabs: enumerate failed for chromium (err -1743)");
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].messageText, "Let Skimbolt switch Chromium tabs");
}

TEST_F(BrowserTabsOverDevToolsTest, ActivatesTheTabWhereItIsNow) {
    server.setTargets(targets(3));
    std::vector<BrowserTab> listed = browserTabs.tabs(app, true);
    ASSERT_EQ(listed.size(), 3u);
    // The tab moved to the front since it was listed.
    std::vector<testing::FakeTarget> moved = targets(3);
    // Turns T1, T2, T3 into T3, T1, T2. Going by the old place, the third, would activate T2, so
    // seeing T3 proves that the tab was found by what it is.
    std::rotate(moved.begin(), moved.begin() + 2, moved.end());
    server.setTargets(moved);
    browserTabs.activate(listed[2], app);
    EXPECT_EQ(server.activated(), QStringList{"T3"});
    EXPECT_EQ(testing::debugLogMessages("browsertabs: activate"),
              QStringList{"browsertabs: activate 'Tab 3' → OK"});
}

}  // namespace
}  // namespace skimbolt
