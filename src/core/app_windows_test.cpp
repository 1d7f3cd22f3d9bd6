/*
 * Checks window listing, menu reading and raising against fake window, menu and clock services, so
 * delays pass when a test moves the clock. The fixture installs the fakes before each test and
 * takes them out afterwards. A test sets up windows or a menu bar, calls the operation, then looks
 * at the returned value, the calls the fakes recorded or the lines in the debug log. Title
 * matching works on strings alone and runs without the fixture.
 */
#include "core/app_windows.h"

#include <gtest/gtest.h>

#include "support/debug_log_lines.h"
#include "support/fake_activation_monitor.h"
#include "support/fake_clock.h"
#include "support/fake_menu_access.h"
#include "support/fake_window_access.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

using namespace std::chrono_literals;
using skimbolt::testing::FakeClock;
using skimbolt::testing::FakeMenuAccess;
using skimbolt::testing::FakeWindowAccess;
using skimbolt::testing::TempHomeTest;
using Node = FakeMenuAccess::Node;
using Window = FakeWindowAccess::Window;

const QString kEllipsis = QString(QChar(0x2026));

TEST(AppWindowsTitles, MatchTolerantly) {
    struct Case {
        QString a, b;
        bool match;
    };
    // Shortened titles appear on both sides in turn, because matching must not depend on which
    // argument was cut.
    const std::vector<Case> cases = {
        {"Quarterly report – Draft", "Quarterly report – Draft", true},
        {"Quarterly rep" + kEllipsis, "Quarterly report – Draft", true},
        {"Quarterly report", "Quarterly rep" + kEllipsis, true},
        {"report", "Quarterly report – Draft", true},  // containment
        {"Inbox", "inbox", false},                     // case-sensitive
        {"", "Inbox", false},
        {"Inbox", "", false},
        {kEllipsis, "Inbox", true},  // empty after the ellipsis goes: matches anything
        {"Inbox", kEllipsis, true},
        {"Inbox" + kEllipsis + kEllipsis, "Inbox" + kEllipsis, true},  // only one is removed
        {"Inbox" + kEllipsis + kEllipsis, "Inbox x", false},
        {"Mail", "Calendar", false},
    };
    for (const auto& c : cases) {
        // Both titles are printed on failure, since one expectation serves the whole table and
        // would not tell which row failed.
        EXPECT_EQ(AppWindows::titlesMatch(c.a, c.b), c.match)
            << c.a.toStdString() << " | " << c.b.toStdString();
    }
}

// The test framework builds a new fixture object for each test, so the fakes begin empty and
// nothing carries over from the test before.
class AppWindowsTest : public TempHomeTest {
protected:
    void SetUp() override { AppWindows::setServices({&windows, &menus, &clock}); }
    // The shared services outlive the fixture; without this reset they would keep pointers to
    // destroyed fakes.
    void TearDown() override { AppWindows::setServices({}); }

    QStringList debugLines() const { return skimbolt::testing::debugLogLines(); }

    // A menu bar File, Window, Help whose Window menu holds the given items.
    void windowMenu(pid_t pid, const std::vector<Node>& entries) {
        // Paths number the items from 0 in the order given, separators included, so a test can
        // tell exactly which item was returned or pressed.
        std::vector<AccessibleElement> items;
        for (size_t i = 0; i < entries.size(); ++i)
            items.push_back(menus.add(QStringLiteral("/item/%1").arg(i), entries[i]));
        const auto menu = menus.add("/window-menu", Node{"Window", QString(), items});
        // Window has to be second to last: the code finds it by position and never reads the bar
        // titles.
        menus.bars[pid] = {
            menus.add("/file", Node{"File", QString(), std::vector<AccessibleElement>{}}),
            menus.add("/window", Node{"Window", QString(), std::vector{menu}}),
            menus.add("/help", Node{"Help", QString(), std::vector<AccessibleElement>{}})};
    }

    FakeWindowAccess windows;
    FakeMenuAccess menus;
    FakeClock clock;
    // The process id 300 ties this application to the windows and menu bars that the tests
    // register under the same number.
    RunningApp app = skimbolt::testing::app(300, "Editor");
};

// Window 3 has no title and no frame, yet it is kept because it is standard. Find has a title but
// is dropped, as titles count only when no window is standard. Window 9 belongs to another
// process.
TEST_F(AppWindowsTest, StandardWindowsKeepNormalWindowsInOrder) {
    windows.add(1, Window{300, true, "Draft", QRect(10, 20, 300, 200), false});
    windows.add(2, Window{300, false, "Find", QRect(0, 0, 50, 50), false});
    windows.add(3, Window{300, true, std::nullopt, std::nullopt, true});
    windows.add(9, Window{301, true, "Other app", QRect(), false});
    const auto list = AppWindows::standardWindows(app);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], (AppWindows::Info{"Draft", 1, QRect(10, 20, 300, 200)}));
    EXPECT_EQ(list[1], (AppWindows::Info{"", 3, std::nullopt}));
}

// No window says it is standard, and window 3 gives no answer at all, so titles decide. Window 2
// has an empty title and window 3 has none, which leaves 1 and 4; the missing frame of 4 does not
// matter.
TEST_F(AppWindowsTest, AnApplicationWithoutNormalWindowsListsItsTitledOnes) {
    windows.add(1, Window{300, false, "Palette", QRect(0, 0, 10, 10), false});
    windows.add(2, Window{300, false, "", QRect(), false});
    windows.add(3, Window{300, std::nullopt, std::nullopt, QRect(), false});
    windows.add(4, Window{300, false, "Inspector", std::nullopt, false});
    const auto list = AppWindows::standardWindows(app);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].title, "Palette");
    EXPECT_EQ(list[1].element, 4u);
}

TEST_F(AppWindowsTest, NothingIsListedWithoutTrustOrAReadableList) {
    windows.add(1, Window{300, true, "Draft", QRect(), false});
    // The menu is complete, with a marked entry, so its empty result below can come only from the
    // missing trust.
    windowMenu(300, {Node{"Draft", QStringLiteral("✓")}});
    windows.trusted = false;
    EXPECT_TRUE(AppWindows::standardWindows(app).empty());
    EXPECT_TRUE(AppWindows::menuWindows(app).empty());
    // Trust is restored first, so that the last expectation gets past that check and meets the
    // unreadable list.
    windows.trusted = true;
    windows.unreadable = true;
    EXPECT_TRUE(AppWindows::standardWindows(app).empty());
}

TEST_F(AppWindowsTest, MenuWindowsAreTheEntriesAfterTheLastSeparator) {
    // Both kinds of separator are used, an empty title and an absent one. The first discards
    // Minimize and Zoom, the second Bring All to Front.
    windowMenu(300, {Node{"Minimize"}, Node{"Zoom"}, Node{""}, Node{"Bring All to Front"},
                     Node{std::nullopt}, Node{"Draft", QStringLiteral("✓")}, Node{"Notes"}});
    const auto entries = AppWindows::menuWindows(app);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].title, "Draft");
    EXPECT_TRUE(entries[0].marked);
    // Draft is the sixth item and keeps its place in the full menu, not its place among the
    // entries.
    EXPECT_EQ(entries[0].item.path, "/item/5");
    EXPECT_EQ(entries[1].title, "Notes");
    EXPECT_FALSE(entries[1].marked);
}

TEST_F(AppWindowsTest, TheFirstMenuWithAMarkedItemIsUsed) {
    // The first menu has an item but no mark and the second has no items; the search must pass
    // over both to reach the third.
    const auto unmarked =
        menus.add("/m1", Node{"", QString(), std::vector{menus.add("/a", Node{"A"})}});
    const auto empty = menus.add("/m2", Node{"", QString(), std::vector<AccessibleElement>{}});
    const auto marked = menus.add(
        "/m3", Node{"", QString(), std::vector{menus.add("/b", Node{"B", QStringLiteral("•")})}});
    const auto bar =
        menus.add("/window", Node{"Window", QString(), std::vector{unmarked, empty, marked}});
    // Two items are the shortest bar accepted; the Window menu is then at position 0.
    menus.bars[300] = {bar, menus.add("/help", Node{"Help"})};
    const auto entries = AppWindows::menuWindows(app);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].title, "B");
}

TEST_F(AppWindowsTest, MenusWithoutAWindowMenuYieldNothing) {
    // The item is marked, so the length of the bar is the only reason for the empty result.
    menus.bars[300] = {
        menus.add("/only", Node{"File", QString(), std::vector{menus.add("/x", Node{"X", "✓"})}})};
    EXPECT_TRUE(AppWindows::menuWindows(app).empty());  // a single menu-bar item
    menus.bars.clear();
    EXPECT_TRUE(AppWindows::menuWindows(app).empty());  // no menu bar at all
    windowMenu(300, {Node{"Draft"}, Node{"Notes"}});    // nothing marked
    EXPECT_TRUE(AppWindows::menuWindows(app).empty());
}

TEST_F(AppWindowsTest, MenuRaisePressesTheLowestMatchingEntry) {
    // "Report" is contained in both items 1 and 2. The lower one is pressed, although the upper
    // one carries the mark and begins with the wanted text.
    windowMenu(300, {Node{""}, Node{"Report 2024", QStringLiteral("✓")}, Node{"Old Report"},
                     Node{"Notes"}});
    EXPECT_TRUE(AppWindows::menuRaise(app, "Report"));
    ASSERT_EQ(menus.pressed.size(), 1u);
    EXPECT_EQ(menus.pressed[0].path, "/item/2");
    EXPECT_EQ(debugLines().last(), "menu-raise: press 'Old Report' err=0");

    // A press that reports an error must give false, with its number in the log.
    menus.nodes["/item/3"].pressResult = MenuAccess::kPressFailed;
    EXPECT_FALSE(AppWindows::menuRaise(app, "Notes"));
    EXPECT_EQ(debugLines().last(), "menu-raise: press 'Notes' err=-25204");
}

TEST_F(AppWindowsTest, MenuRaiseWithoutAMatchListsTheEntries) {
    // The "%2" in the title must reach the log unchanged, although the log's own format uses the
    // same characters as a placeholder.
    windowMenu(300, {Node{""}, Node{"Draft %2", QStringLiteral("✓")}, Node{"Notes"}});
    EXPECT_FALSE(AppWindows::menuRaise(app, "Calendar"));
    // An empty wanted title must match nothing. Without the explicit check for it, containment
    // would make it match every entry.
    EXPECT_FALSE(AppWindows::menuRaise(app, ""));
    menus.bars.clear();
    EXPECT_FALSE(AppWindows::menuRaise(app, "Calendar"));
    EXPECT_TRUE(menus.pressed.empty());
    const QStringList lines = debugLines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0],
              "menu-raise: no matching item for 'Calendar' among [\"Draft %2\", \"Notes\"]");
    EXPECT_EQ(lines[1], "menu-raise: no matching item for '' among [\"Draft %2\", \"Notes\"]");
    EXPECT_EQ(lines[2], "menu-raise: no matching item for 'Calendar' among []");
}

TEST_F(AppWindowsTest, RaisingANormalWindowFocusesAtOnceAndVerifiesLater) {
    // If the log line were filled one value at a time, the next value would replace the "%1" in
    // this title and give "Draft 0".
    windows.add(1, Window{300, true, "Draft %1", QRect(), false});
    // One nonzero result shows that the fourth value is logged as front, and that an error does
    // not stop the later verification.
    windows.focusResults = {0, 0, 0, 3};
    AppWindows::raise(1, "Draft %1", app);
    // The fake answers within the call, so focusing is visible before the clock moves.
    EXPECT_EQ(windows.log, std::vector<std::string>{"focus 1"});
    EXPECT_EQ(debugLines(), QStringList{"raise 'Draft %1': main=0 focus=0 raise=0 front=3"});

    // Nothing new at 249 ms and a line at 250 ms pin the verification delay to the millisecond.
    clock.advance(249ms);
    EXPECT_EQ(debugLines().size(), 1);
    clock.advance(1ms);
    EXPECT_EQ(debugLines().last(), "raise verify: focused='Draft %1' wanted='Draft %1' → OK");
}

TEST_F(AppWindowsTest, RaisingAMinimisedWindowRestoresItFirstAndFocusesLater) {
    windows.add(1, Window{300, true, "Draft", QRect(), true});
    windows.setMinimizedResult = 0;
    AppWindows::raise(1, "Draft", app);
    // Only the restore has happened so far: focusing must wait for the pause.
    EXPECT_EQ(windows.log, std::vector<std::string>{"setMinimized 1 false"});
    EXPECT_EQ(debugLines(), QStringList{"raise: un-minimize err=0"});

    // The pause ends at exactly 180 ms; verification comes 250 ms after that, 430 ms after the
    // call in all.
    clock.advance(179ms);
    EXPECT_EQ(windows.log.size(), 1u);
    clock.advance(1ms);
    EXPECT_EQ(windows.log.back(), "focus 1");
    EXPECT_EQ(debugLines().last(), "raise 'Draft': main=0 focus=0 raise=0 front=0");
    clock.advance(250ms);
    EXPECT_EQ(debugLines().last(), "raise verify: focused='Draft' wanted='Draft' → OK");
    // Verification is the last step, so no timer may remain.
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

TEST_F(AppWindowsTest, AVerificationThatFindsAnotherWindowSaysSo) {
    windows.add(1, Window{300, true, "Draft", QRect(), false});
    windows.add(2, Window{300, true, "Notes", QRect(), false});
    // The focus request is answered but changes nothing, so window 2 still has the focus when
    // verification asks.
    windows.focusTakes = false;
    windows.focused[300] = 2;
    AppWindows::raise(1, "Draft", app);
    clock.advance(250ms);
    EXPECT_EQ(debugLines().last(), "raise verify: focused='Notes' wanted='Draft' → MISMATCH");

    windows.focused.clear();  // neither a focused nor a main window
    AppWindows::raise(1, "Draft", app);
    clock.advance(250ms);
    EXPECT_EQ(debugLines().last(), "raise verify: focused='?' wanted='Draft' → MISMATCH");
}

TEST_F(AppWindowsTest, TheFocusedWindowFallsBackToTheMainWindow) {
    windows.add(1, Window{300, true, "Draft", QRect(), false});
    windows.add(2, Window{300, true, "Notes", QRect(), false});
    const auto list = AppWindows::standardWindows(app);
    // No window is focused or main yet, so there is no position to give.
    EXPECT_EQ(AppWindows::isFocused(app, list), std::nullopt);
    windows.main[300] = 2;
    EXPECT_EQ(AppWindows::focusedWindow(app), std::optional<WindowId>(2));
    // Window 2 is second in the list, hence position 1.
    EXPECT_EQ(AppWindows::isFocused(app, list), std::optional<size_t>(1));
    windows.focused[300] = 1;
    EXPECT_EQ(AppWindows::isFocused(app, list), std::optional<size_t>(0));
    // Window 2 is still the main window, but it is consulted only when no window is focused; a
    // focused window outside the list therefore gives nothing.
    windows.focused[300] = 7;  // a window that is not in the list
    EXPECT_EQ(AppWindows::isFocused(app, list), std::nullopt);
}

}  // namespace
}  // namespace skimbolt
