/*
 * Drives the switcher through whole sessions against a fake desktop and a fake clock, and judges
 * it by its selection, its model, the actions the desktop recorded and the log. A test opens a
 * session with a press, then moves time in steps of 30 ms, so holding, release and timeouts need
 * no real waiting. Menu reads, tab listings and the application's picture can stay pending in the
 * fake until a test delivers them, which lets a session change or end first. A second fixture puts
 * a browser behind the same windows.
 */
#include "switcher/window_switcher.h"

#include <gtest/gtest.h>

#include "support/debug_log_lines.h"
#include "support/fake_clock.h"
#include "support/fake_switcher_desktop.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

using namespace std::chrono_literals;
using skimbolt::testing::FakeClock;
using Flags = KeyCombo::ModifierFlags;

using testing::FakeSwitcherDesktop;
using FakeDesktop = FakeSwitcherDesktop;

// Gives a test three windows, which the fake numbers from 100, so "Two" is window 101 in the
// recorded actions. The desktop and the clock are declared before the switcher because it is given
// their addresses, and members are destroyed in reverse order.
class WindowSwitcherTest : public skimbolt::testing::TempHomeTest {
protected:
    void SetUp() override { desktop.setWindows({"One", "Two", "Three"}); }

    // A press of a Ctrl shortcut with Ctrl still held.
    bool pressHeld() {
        desktop.held = WindowSwitcher::kControlFlag;
        return switcher.handle(app, Flags::control());
    }
    // Moves time in whole steps of 30 ms and so rounds the span up: 750 ms is 25 steps, while 5 s
    // becomes 167 steps, or 5010 ms.
    void tick(std::chrono::milliseconds span) {
        for (auto t = 0ms; t < span; t += 30ms) clock.advance(30ms);
    }
    QStringList switcherLines() { return testing::debugLogMessages("switcher: "); }

    FakeClock clock;
    FakeDesktop desktop;
    WindowSwitcher switcher{{&desktop, &clock}};
    RunningApp app{40, "editor", "Editor", "/usr/bin/editor", "", "editor"};
};

// The two presses fail at different gates: the first at the missing permission, the second at the
// count, with one window and no menu entry. Comparing the whole log also shows that no session
// began.
TEST_F(WindowSwitcherTest, DeclinesWithoutTrustOrWithOneWindow) {
    desktop.trusted = false;
    EXPECT_FALSE(pressHeld());
    desktop.trusted = true;
    desktop.setWindows({"Only"});
    EXPECT_FALSE(pressHeld());
    EXPECT_FALSE(switcher.isShown());
    EXPECT_EQ(switcherLines(),
              (QStringList{"switcher: Accessibility missing → prompting",
                           "switcher: AX=1 menu=0 []", "switcher: only 1 window(s) total"}));
    EXPECT_TRUE(desktop.actions.isEmpty());
}

TEST_F(WindowSwitcherTest, HoldingCyclesEverySevenTenthsAndReleaseCommits) {
    ASSERT_TRUE(pressHeld());
    EXPECT_TRUE(switcher.isShown());
    EXPECT_FALSE(switcher.isPinned());
    EXPECT_EQ(switcherLines().filter("switcher: begin "),
              QStringList{"switcher: begin hold=262144 down=true browser=false windows=3"});
    // 23 steps end at 690 ms, still short of 0.7 s; the next step, at 720 ms, is the first that
    // may advance.
    tick(690ms);
    EXPECT_EQ(switcher.selWin(), 0);
    tick(60ms);  // the first tick past 0.7 s
    EXPECT_EQ(switcher.selWin(), 1);
    EXPECT_EQ(switcher.model().selWin, 1);
    // The wait counts from the last advance, so the moves fall at 720, 1440, 2160 and 2880 ms, and
    // each 750 ms stretch holds just one of them.
    tick(750ms);
    EXPECT_EQ(switcher.selWin(), 2);
    tick(750ms);
    EXPECT_EQ(switcher.selWin(), 0) << "wraps to the first";
    tick(750ms);
    desktop.held = 0;
    tick(30ms);
    EXPECT_FALSE(switcher.isShown());
    EXPECT_EQ(desktop.actions, (QStringList{"raise 101 Two", "jump"}));
    EXPECT_EQ(switcherLines().last(), "switcher: commit(modifier released)");
    EXPECT_EQ(clock.activeTimerCount(), 0) << "the poll stops with the session";
}

// A release seen before the selection has moved counts as a tap and keeps the bar open, whereas a
// release after a move commits.
TEST_F(WindowSwitcherTest, TapOpensInteractiveThenDismissesAfterTwentyIdleSeconds) {
    ASSERT_TRUE(pressHeld());
    desktop.held = 0;
    tick(30ms);
    EXPECT_TRUE(switcher.isPinned());
    EXPECT_EQ(switcherLines().last(), "switcher: tap-open → interactive");
    tick(5s);
    switcher.hoverWindow(2);  // an interaction restarts the idle time
    EXPECT_EQ(switcher.selWin(), 2);
    // Counted from the hover, 19950 ms is still inside the limit; without the restart the total
    // would be 24960 ms and the bar long closed. The step at 20010 ms then dismisses it.
    tick(19950ms);
    EXPECT_TRUE(switcher.isShown());
    tick(90ms);
    EXPECT_FALSE(switcher.isShown());
    EXPECT_EQ(switcherLines().last(), "switcher: pinned idle timeout — dismissing");
    EXPECT_TRUE(desktop.actions.isEmpty());
}

TEST_F(WindowSwitcherTest, AWindowClosedWhileTheBarShowsLeavesItAndIsNeverChosen) {
    desktop.setWindows({"One", "Two", "Three", "Four"});
    ASSERT_TRUE(pressHeld());
    desktop.held = 0;
    tick(30ms);  // a tap: the bar stays
    switcher.hoverWindow(2);
    // The selected window and the one before it close: the selection moves to the card that
    // takes its place.
    desktop.gone = {101, 102};
    // Indexes shift as cards leave: "Three" was selected at 2, and with 101 and 102 gone "Four"
    // moves from 3 to 1, so the selection must follow to 1 in the switcher and the model alike.
    tick(60ms);
    ASSERT_EQ(switcher.model().windows.size(), 2u);
    EXPECT_EQ(switcher.model().windows[1].title, "Four");
    EXPECT_EQ(switcher.selWin(), 1);
    EXPECT_EQ(switcher.model().selWin, 1);
    // One closed before the next check: choosing it does nothing and counts no jump.
    desktop.gone.insert(103);
    // No time passes between the closing and the pick, so the card is still in the list and the
    // check has to happen at the choice itself.
    switcher.pickWindow(1);
    EXPECT_TRUE(desktop.actions.isEmpty());
    EXPECT_EQ(switcherLines().last(), "switcher: the chosen window is gone");

    // Every window closed: the bar goes.
    desktop.gone.clear();
    // The modifier is held again, so the bar closes because no window is left and not through a
    // release.
    ASSERT_TRUE(pressHeld());
    desktop.gone = {100, 101, 102, 103};
    tick(60ms);
    EXPECT_FALSE(switcher.isShown());
}

TEST_F(WindowSwitcherTest, HeldPastTwentySecondsCommitsOnlyAtATickThatDoesNotAdvance) {
    desktop.setWindows({"One"});
    desktop.menu = {{"One", {}, true}, {"Elsewhere", {}, false}};  // a menu-only second window
    // The fake keeps the menu read ahead apart from what a fresh read returns; setting both alike
    // makes the second window count at the press. The entry "One" pairs with the real window, so
    // the total is two and not three.
    desktop.listedMenu = desktop.menu;
    ASSERT_TRUE(pressHeld());
    // 666 steps end at 19980 ms. The 27th advance came at 19440 ms and the 28th is due at 20160
    // ms, so the step at 20010 ms passes the limit without moving. With two entries, an odd number
    // of advances leaves the selection on the second.
    tick(19980ms);
    EXPECT_TRUE(switcher.isShown());
    EXPECT_EQ(switcher.selWin(), 1) << "27 advances of 0.72 s";
    tick(30ms);
    EXPECT_FALSE(switcher.isShown());
    EXPECT_EQ(switcherLines().last(), "switcher: commit(safety timeout)");
    EXPECT_EQ(desktop.actions, (QStringList{"menuRaise Elsewhere", "jump"}));
}

TEST_F(WindowSwitcherTest, RePressMovesAtOnceAndReleaseThenCommits) {
    ASSERT_TRUE(pressHeld());
    EXPECT_TRUE(switcher.advanceIfShown(app));
    EXPECT_EQ(switcher.selWin(), 1);
    RunningApp other{41, "mail", "Mail", "/usr/bin/mail", "", "mail"};
    EXPECT_FALSE(switcher.advanceIfShown(other));
    // Another process of the same application (a terminal's next window) is the same press.
    RunningApp sameApplication = app;
    sameApplication.pid = 42;
    EXPECT_TRUE(switcher.advanceIfShown(sameApplication));
    EXPECT_EQ(switcher.selWin(), 2);
    desktop.held = 0;
    tick(30ms);
    EXPECT_EQ(desktop.actions, (QStringList{"raise 102 Three", "jump"}));
}

TEST_F(WindowSwitcherTest, CommitOfTheWindowInFrontRaisesNothingUnlessItIsNotKnownInFront) {
    for (const bool known : {true, false}) {
        SCOPED_TRACE(known ? "known in front" : "front unknown");
        desktop.actions.clear();
        // An empty value means the desktop cannot say which window is in front, so the commit
        // raises the first window to be sure. When index 0 is known to be in front there is
        // nothing to raise, and no jump is counted.
        desktop.focused = known ? std::optional<size_t>(0) : std::nullopt;
        ASSERT_TRUE(switcher.handle(app, std::nullopt));
        EXPECT_TRUE(switcher.isPinned()) << "no modifiers to hold: interactive at once";
        switcher.commit("return");
        EXPECT_FALSE(switcher.isShown());
        EXPECT_EQ(desktop.actions, known ? QStringList{} : (QStringList{"raise 100 One", "jump"}));
    }
    EXPECT_EQ(switcherLines().filter("begin"),
              QStringList(2, "switcher: begin hold=0 down=false browser=false windows=3"));
}

TEST_F(WindowSwitcherTest, MenuOnlyWindowFallsBackToActivatingTheApplication) {
    desktop.setWindows({"One"});
    desktop.menu = {{"Other", {}, false}};
    desktop.listedMenu = desktop.menu;
    desktop.menuRaiseWorks = false;
    ASSERT_TRUE(switcher.handle(app, std::nullopt));
    switcher.pickWindow(1);
    EXPECT_EQ(desktop.actions, (QStringList{"menuRaise Other", "activate", "jump"}));
    EXPECT_EQ(switcherLines().last(), "switcher: commit(click window)");
}

TEST_F(WindowSwitcherTest, ThePressShowsTheMenuAsReadAheadAndAFreshReadBringsTheBarUpToDate) {
    // Read ahead: one menu-only window. Meanwhile a second one appeared and the first went.
    desktop.listedMenu = {{"One", {}, true}, {"Gone", {}, false}};
    // The press merges the three real windows with the menu read ahead: "One" pairs up and "Gone"
    // is added as a fourth. The fresh read later drops "Gone" and adds two, which gives five.
    desktop.menu = {{"One", {}, true}, {"Late", {}, false}, {"Later", {}, false}};
    ASSERT_TRUE(switcher.handle(app, std::nullopt));
    ASSERT_EQ(desktop.menuReads.size(), 1u) << "the press reads the menu again, without waiting";
    const auto titles = [this] {
        QStringList list;
        for (const Win& w : switcher.wins()) list << w.title;
        return list;
    };
    EXPECT_EQ(titles(), (QStringList{"One", "Two", "Three", "Gone"}));
    switcher.advance(+1);
    switcher.advance(+1);  // on "Three"
    desktop.finishMenuReads();
    EXPECT_EQ(titles(), (QStringList{"One", "Two", "Three", "Late", "Later"}));
    EXPECT_EQ(switcher.selWin(), 2) << "the selection stays on its window";
    EXPECT_EQ(switcher.model().windows.size(), 5u);
    EXPECT_EQ(switcherLines().last(), "switcher: window menu read — windows=5");
    // An answer for a session that ended changes nothing.
    switcher.cancel();
    ASSERT_TRUE(switcher.handle(app, std::nullopt));
    // The session ends with its read still pending, so the late answer finds no bar to fill and
    // must not bring windows back.
    switcher.cancel();
    desktop.menu = {};
    desktop.finishMenuReads();
    EXPECT_TRUE(switcher.wins().empty());

    // With nothing read ahead, one window of its own declines the press; the read goes on for
    // the next one.
    desktop.setWindows({"Only"});
    desktop.listedMenu.reset();
    desktop.menu = {{"Only", {}, true}, {"Elsewhere", {}, false}};
    // The press is declined with one entry, but its read is still delivered and kept, so the next
    // press starts with two.
    EXPECT_FALSE(switcher.handle(app, std::nullopt));
    desktop.finishMenuReads();
    EXPECT_TRUE(switcher.handle(app, std::nullopt));
    EXPECT_EQ(titles(), (QStringList{"Only", "Elsewhere"}));
}

TEST_F(WindowSwitcherTest, HoverMovesOnlyAPinnedSelection) {
    ASSERT_TRUE(pressHeld());
    switcher.model().onHoverWindow(2);
    EXPECT_EQ(switcher.selWin(), 0);
    desktop.held = 0;  // released without cycling: the bar stays, interactive
    tick(30ms);
    ASSERT_TRUE(switcher.isPinned());
    switcher.model().onHoverWindow(2);
    EXPECT_EQ(switcher.selWin(), 2);
    switcher.model().onHoverWindow(7);
    EXPECT_EQ(switcher.selWin(), 2);
}

TEST_F(WindowSwitcherTest, AdvanceWrapsBothWaysAndIgnoresASingleEntry) {
    ASSERT_TRUE(switcher.handle(app, std::nullopt));
    switcher.advance(-1);
    EXPECT_EQ(switcher.selWin(), 2);
    switcher.advance(+1);
    EXPECT_EQ(switcher.selWin(), 0);
    EXPECT_EQ(switcher.snapshot().count, 3);
    switcher.cancel();
    EXPECT_EQ(switcher.snapshot().count, 0);
    EXPECT_EQ(switcher.model().windows.size(), 3u) << "the model keeps the last session";
}

TEST_F(WindowSwitcherTest, RepublishingMakesFreshIdentifiers) {
    ASSERT_TRUE(switcher.handle(app, std::nullopt));
    const QUuid before = switcher.model().windows[0].id;
    // Backing out while already at the windows still publishes the cards again, and that renews
    // their identifiers; one kept from before no longer names the first card.
    switcher.backOutToWindows();
    EXPECT_NE(switcher.model().windows[0].id, before);
    EXPECT_DOUBLE_EQ(switcher.model().cardWidth, 230);
}

// The application's picture is looked up off the main thread: the bar opens with the stand-in
// and takes the picture when it arrives, but not into a later session.
TEST_F(WindowSwitcherTest, TheApplicationsPictureArrivesInTheOpenBar) {
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(switcher.handle(app, std::nullopt));
    ASSERT_EQ(desktop.iconArrivals.size(), 1u);
    int changes = 0;
    QObject::connect(&switcher.model(), &SwitcherModel::changed, [&] { ++changes; });
    desktop.iconArrivals[0](picture);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(switcher.model().appIcon, picture);
    for (const WinVM& vm : switcher.model().windows) EXPECT_EQ(vm.fallbackIcon, picture);
    switcher.cancel();
    ASSERT_TRUE(switcher.handle(app, std::nullopt));
    // Opening the second session may send change signals of its own, so the count is taken after
    // it; the first session's callback is then called again and must add none.
    const int opened = changes;
    desktop.iconArrivals[0](picture);
    EXPECT_TRUE(switcher.model().windows[0].fallbackIcon.isNull()) << "the new session's own";
    EXPECT_EQ(changes, opened);
}

// The same three windows, now owned by a browser. With listsAhead set, a press finds the tabs
// already listed; the test of the slower route turns it off.
class BrowserSwitcherTest : public WindowSwitcherTest {
protected:
    void SetUp() override {
        WindowSwitcherTest::SetUp();
        desktop.browser = true;
        desktop.listsAhead = true;
        desktop.name = "";
    }
};

TEST_F(BrowserSwitcherTest, FewTabsFallBackToWindows) {
    desktop.tabs = {{1, 1, "Only", true, "https://a.example/"}};
    ASSERT_TRUE(pressHeld());
    EXPECT_TRUE(switcherLines().contains("switcher: browser has 1 tab(s) — window fallback"));
    EXPECT_EQ(switcher.model().appName, "App");
    EXPECT_FALSE(switcher.model().isBrowser);
}

// All three tabs belong to browser window 1, and with a single window the bar skips the window
// level. Selection indexes start at 0 but tab numbers at 1, so index 2 commits as "t3".
TEST_F(BrowserSwitcherTest, OneWindowOpensOnItsActiveTabAndRePressMovesTabs) {
    desktop.tabs = {{1, 1, "Mail", false, ""}, {1, 2, "Docs", true, ""}, {1, 3, "News", false, ""}};
    ASSERT_TRUE(pressHeld());
    EXPECT_TRUE(switcherLines().contains("switcher: browser windows=1 tabs=3"));
    EXPECT_EQ(switcher.level(), WindowSwitcher::Level::tabs);
    EXPECT_EQ(switcher.selTab(), 1);
    EXPECT_EQ(switcher.model().totalTabs, 3);
    switcher.advanceIfShown(app);
    EXPECT_EQ(switcher.selTab(), 2);
    // At the window level this span would have advanced twice, at 720 and 1440 ms.
    tick(2s);  // no auto-advance among tabs
    EXPECT_EQ(switcher.selTab(), 2);
    desktop.held = 0;
    tick(30ms);
    EXPECT_EQ(desktop.actions, (QStringList{"tab w1 t3 News", "jump"}));
}

TEST_F(BrowserSwitcherTest, RePressAtTabsWithSeveralWindowsGoesToTheNextWindow) {
    desktop.tabs = {{1, 1, "Mail", true, ""}, {2, 1, "Docs", false, ""}, {2, 2, "News", true, ""}};
    ASSERT_TRUE(pressHeld());
    EXPECT_EQ(switcher.model().windows[1].tabCount, 2);
    switcher.advance(+1);
    switcher.drillIntoTabs();
    EXPECT_EQ(switcher.level(), WindowSwitcher::Level::tabs);
    EXPECT_EQ(switcher.model().drillWinName, "News");
    // With several windows, a press at the tab level leaves it and moves to the following window:
    // from index 1 of two it wraps to 0.
    switcher.advanceIfShown(app);
    EXPECT_EQ(switcher.level(), WindowSwitcher::Level::windows);
    EXPECT_EQ(switcher.selWin(), 0);
    switcher.commit("return");
    EXPECT_EQ(desktop.actions, QStringList{}) << "the first window is the one in front";
}

TEST_F(BrowserSwitcherTest, TabGridRowsMoveWithoutWrapping) {
    for (int t = 1; t <= 8; ++t)
        desktop.tabs.push_back({1, t, QStringLiteral("Tab %1").arg(t), t == 7, ""});
    ASSERT_TRUE(switcher.handle(app, std::nullopt));
    EXPECT_EQ(switcher.selTab(), 6);
    // The grid here has three tabs to a row. One row down from index 6 would be 9, past the last
    // tab, so the move stops at 7; going up runs 7, 4, 1, and from the top row one more step
    // leaves for the windows.
    switcher.stepTabRow(+1);
    EXPECT_EQ(switcher.selTab(), 7);
    switcher.stepTabRow(-1);
    EXPECT_EQ(switcher.selTab(), 4);
    switcher.stepTabRow(-1);
    EXPECT_EQ(switcher.selTab(), 1);
    switcher.stepTabRow(-1);
    EXPECT_EQ(switcher.level(), WindowSwitcher::Level::windows);
    switcher.pickWindow(0);
    EXPECT_EQ(desktop.actions, QStringList{}) << "the one window is already in front";
}

TEST_F(BrowserSwitcherTest, CommittingABrowserWindowActivatesItsActiveTab) {
    desktop.tabs = {{1, 1, "Mail", true, ""}, {2, 1, "Docs", false, ""}, {2, 2, "News", true, ""}};
    ASSERT_TRUE(switcher.handle(app, std::nullopt));
    switcher.pickWindow(1);
    EXPECT_EQ(desktop.actions, (QStringList{"tab w2 t2 News", "jump"}));
}

// Presses show the listing made ahead at once, and the fresh one that follows the bar replaces
// closed tabs in whatever it shows. A browser never listed before shows its windows at once and
// turns into a browser bar when its tabs come.
TEST_F(BrowserSwitcherTest, PressesShowTheListingMadeAheadAndTheFreshOneUpdatesTheBar) {
    desktop.listsAhead = false;
    desktop.tabs = {{1, 1, "Mail", true, ""}, {2, 1, "Docs", false, ""}, {2, 2, "News", true, ""}};
    ASSERT_TRUE(switcher.handle(app, std::nullopt));
    EXPECT_FALSE(switcher.model().isBrowser);
    EXPECT_EQ(switcher.model().windows.size(), 3u) << "the windows, before any tab";
    switcher.advance(+1);
    ASSERT_EQ(desktop.refreshes.size(), 1u);
    desktop.finishRefreshes();
    EXPECT_TRUE(switcher.model().isBrowser);
    ASSERT_EQ(switcher.model().windows.size(), 2u);
    EXPECT_EQ(switcher.model().windows[1].tabCount, 2);
    EXPECT_EQ(switcher.model().totalTabs, 3);
    EXPECT_EQ(switcher.selWin(), 1);
    switcher.cancel();

    // A browser that did not answer its last listing: its windows, and its tabs if it answers.
    desktop.listed = std::vector<BrowserTab>{};
    desktop.tabs = {{1, 1, "Mail", true, ""}, {1, 2, "Docs", false, ""}};
    ASSERT_TRUE(switcher.handle(app, std::nullopt));
    EXPECT_FALSE(switcher.model().isBrowser);
    desktop.finishRefreshes();
    EXPECT_TRUE(switcher.model().isBrowser);
    EXPECT_EQ(switcher.level(), WindowSwitcher::Level::tabs);
    switcher.cancel();
    desktop.tabs = {{1, 1, "Mail", true, ""}, {2, 1, "Docs", false, ""}, {2, 2, "News", true, ""}};
    desktop.listed = desktop.tabs;

    // One window: a bar of that window shows, and opens at its tabs when they come; a browser
    // that answers with one tab or none leaves the window bar as it is.
    for (const bool manyTabs : {true, false}) {
        FakeDesktop single;
        single.browser = true;
        single.setWindows({"Mail"});
        single.tabs = {{1, 1, "Mail", true, ""}};
        if (manyTabs) single.tabs.push_back({1, 2, "Docs", false, ""});
        WindowSwitcher one{{&single, &clock}};
        // A browser is accepted with one window, where another application would be declined,
        // since its tabs may still offer a choice.
        ASSERT_TRUE(one.handle(app, std::nullopt)) << manyTabs;
        EXPECT_EQ(one.model().windows.size(), 1u);
        single.finishRefreshes();
        EXPECT_EQ(one.model().isBrowser, manyTabs);
        EXPECT_EQ(one.level(),
                  manyTabs ? WindowSwitcher::Level::tabs : WindowSwitcher::Level::windows);
        one.cancel();
    }

    // Closed since: "News"; the press still shows the listing made ahead, without waiting.
    desktop.tabs = {{1, 1, "Mail", true, ""}, {2, 1, "Docs", true, ""}};
    ASSERT_TRUE(switcher.handle(app, std::nullopt));
    EXPECT_EQ(switcher.model().windows[1].tabCount, 2);
    switcher.advance(+1);
    switcher.drillIntoTabs();
    EXPECT_EQ(switcher.model().tabs.size(), 2u);
    EXPECT_EQ(switcher.selTab(), 1);
    // Window 2 opened on "News" at index 1. The fresh listing leaves that window one tab, so the
    // index has to come down to 0 to stay in range, while the bar keeps to the tab level.
    desktop.finishRefreshes();
    EXPECT_EQ(switcher.level(), WindowSwitcher::Level::tabs);
    ASSERT_EQ(switcher.model().tabs.size(), 1u);
    EXPECT_EQ(switcher.model().tabs[0].title, "Docs");
    EXPECT_EQ(switcher.selTab(), 0);
    EXPECT_EQ(switcher.model().totalTabs, 2);
    EXPECT_TRUE(switcherLines().contains("switcher: tabs refreshed windows=2 tabs=2"));

    // Searching when the listing arrives: the hits are the live tabs.
    switcher.cancel();
    desktop.tabs = {{1, 1, "Mail", true, ""}, {1, 2, "Notes", false, ""}};
    ASSERT_TRUE(switcher.handle(app, std::nullopt));
    // Typing a letter starts a search. The listing shown still has "Mail" and "Docs", and "o"
    // occurs in the second; after the refresh the same query runs over "Mail" and "Notes".
    switcher.handleTapEvent(WindowSwitcher::KeyPress{0, false, 0, QStringLiteral("o")});
    EXPECT_EQ(switcher.model().results.size(), 1u);  // "Docs"
    desktop.finishRefreshes();
    ASSERT_EQ(switcher.model().results.size(), 1u);
    EXPECT_EQ(switcher.model().results[0].title, "Notes");
    switcher.commit("return");
    EXPECT_EQ(desktop.actions, (QStringList{"tab w1 t2 Notes", "jump"}));

    // A listing for a bar that has closed changes nothing; an empty one keeps what is shown.
    ASSERT_TRUE(switcher.handle(app, std::nullopt));
    switcher.cancel();
    desktop.finishRefreshes();
    EXPECT_FALSE(switcher.isShown());
    ASSERT_TRUE(switcher.handle(app, std::nullopt));
    desktop.tabs.clear();
    desktop.finishRefreshes();
    EXPECT_EQ(switcher.model().tabs.size(), 2u);
}

}  // namespace
}  // namespace skimbolt
