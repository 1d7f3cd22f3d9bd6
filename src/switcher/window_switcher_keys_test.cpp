// The switcher driven from the keyboard and the mouse while its bar is shown.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/key_table.h"
#include "platform/paths.h"
#include "support/debug_log_lines.h"
#include "support/fake_clock.h"
#include "support/fake_switcher_desktop.h"
#include "support/temp_home.h"
#include "switcher/window_switcher.h"

namespace skimbolt {
namespace {

using namespace std::chrono_literals;
using skimbolt::testing::FakeClock;
using Flags = KeyCombo::ModifierFlags;
using W = WindowSwitcher;

// Stands in for the keyboard grab and the click watch, keeping the state the tests ask about. A
// test sets grantTap and hotKey before it acts, then reads grabbed, watching, taps and
// hotKeysTried to see what the switcher asked for and whether it let go again.
class FakeInput : public SwitcherInput {
public:
    // Counts the request even when it is refused, so a test can tell a session that never asked
    // from one that was turned down. A refusal also leaves grabbed false.
    bool installTap() override {
        ++taps;
        grabbed = grantTap;
        return grantTap;
    }
    void removeTap() override { grabbed = false; }
    bool installClickAway() override { return watching = true; }
    void removeClickAway() override { watching = false; }
    // Records the query before answering, so a test can also prove that a press was never looked
    // up. Key code and flags must both match exactly; with no hotKey set the answer is false.
    bool isHotKey(uint16_t keyCode, uint64_t flags) override {
        hotKeysTried.push_back({keyCode, flags});
        return hotKey && hotKey->first == keyCode && hotKey->second == flags;
    }

    bool grantTap = true;
    bool grabbed = false;
    bool watching = false;
    int taps = 0;
    std::optional<std::pair<uint16_t, uint64_t>> hotKey;
    std::vector<std::pair<uint16_t, uint64_t>> hotKeysTried;
};

// A press that types nothing: text stays empty, so the switcher can judge it by key code, flags
// and repeat alone.
W::KeyPress key(uint16_t code, uint64_t flags = 0, bool repeat = false) {
    return W::KeyPress{code, repeat, flags, std::nullopt};
}
// A press judged by what it types. The key code is a fixed 0, so it cannot match a hot key
// registered under another code, even when the text and flags agree.
W::KeyPress letter(const QString& text, uint64_t flags = 0, bool repeat = false) {
    return W::KeyPress{0, repeat, flags, text};
}

class SwitcherKeysTest : public skimbolt::testing::TempHomeTest {
protected:
    // The order matters: selection indexes in the tests follow it, and the raise actions show
    // index 1 as window 101 (Notes) and index 2 as window 102 (Music).
    void SetUp() override { desktop.setWindows({"Mail", "Notes", "Music"}); }

    // Control goes down on the desktop before the shortcut arrives, because the poll compares the
    // held modifiers with the session's. Were held still 0, the next poll would take it for a
    // release and commit.
    bool pressHeld() {
        desktop.held = W::kControlFlag;
        return switcher.handle(app, Flags::control());
    }
    // Lists windows × tabsEach tabs, the first of each window active. Titles read "Tab
    // window.tab", and the domain letter follows the tab number: 1 gives l, 2 gives m, 3 gives n.
    // The search test counts its matches from these. A failed assertion here leaves this helper,
    // not the calling test.
    void openBrowser(int windows, int tabsEach) {
        desktop.browser = true;
        desktop.listsAhead = true;
        for (int w = 1; w <= windows; ++w)
            for (int t = 1; t <= tabsEach; ++t)
                desktop.tabs.push_back(
                    {w, t, QStringLiteral("Tab %1.%2").arg(w).arg(t), t == 1,
                     QStringLiteral("https://www.%1.example/").arg(QChar(u'k' + t))});
        ASSERT_TRUE(switcher.handle(app, std::nullopt));
    }
    // Advances in steps of 30 ms, the length of kPollInterval, so the poll gets its turns one by
    // one instead of a single jump. A span that is no multiple of 30 is rounded up: 100ms would
    // advance 120.
    void tick(std::chrono::milliseconds span) {
        for (auto t = 0ms; t < span; t += 30ms) clock.advance(30ms);
    }
    bool press(const W::KeyPress& k) { return switcher.handleTapEvent(k); }
    // Sends one press per character and expects each to be swallowed, so it suits printable text
    // only. The flags stay 0 even for capitals.
    void type(const QString& text) {
        for (const QChar c : text) EXPECT_TRUE(press(letter(QString(c))));
    }
    QStringList lines(const QString& prefix = "switcher: ") {
        return testing::debugLogMessages(prefix);
    }

    FakeClock clock;
    testing::FakeSwitcherDesktop desktop;
    FakeInput input;
    // Declared after the clock, desktop and input it points to, so it is destroyed before them.
    // Its destructor gives the keyboard back through input, which must still exist then. The last
    // service is null, so no thumbnails are requested.
    W switcher{{&desktop, &clock, &input, nullptr}};
    RunningApp app{40, "editor", "Editor", "/usr/bin/editor", "", "editor"};
};

TEST_F(SwitcherKeysTest, AKeyPinsAHeldSessionOnceSoOnlyReturnCommits) {
    ASSERT_TRUE(pressHeld());
    EXPECT_TRUE(input.grabbed);
    EXPECT_TRUE(lines().contains("switcher: CGEventTap installed"));
    // Control is still down, so the arrows carry its flag. They must navigate all the same, unlike
    // a letter with Control, which passes on to the application. Two presses take the selection
    // from 0 to 2.
    EXPECT_TRUE(press(key(KeyCode::right, W::kControlFlag)));
    EXPECT_TRUE(press(key(KeyCode::right, W::kControlFlag)));
    EXPECT_EQ(switcher.selWin(), 2);
    EXPECT_EQ(lines("switcher: pinned").size(), 1);
    // Letting go would commit an unpinned session at the next poll; ten polls pass here to show
    // that the first arrow ended that.
    desktop.held = 0;
    tick(300ms);
    EXPECT_TRUE(switcher.isShown()) << "released modifiers no longer commit";
    EXPECT_TRUE(press(key(KeyCode::returnKey, 0, true))) << "a repeated Return is swallowed";
    EXPECT_TRUE(switcher.isShown());
    EXPECT_TRUE(press(key(KeyCode::keypadEnter)));
    EXPECT_EQ(desktop.actions, (QStringList{"raise 102 Music", "jump"}));
    EXPECT_FALSE(input.grabbed);
}

TEST_F(SwitcherKeysTest, NavigationKeysMoveTheSelectionAtTheWindowsLevel) {
    struct Case {
        const char* name;
        std::vector<W::KeyPress> keys;
        int selected;
    };
    // With three windows, three Tabs go 0, 1, 2 and back to 0, and one step back from 0 lands on
    // 2. Up and Down have no tabs to open here, since this application is no browser, yet they are
    // swallowed like the rest.
    const std::vector<Case> cases = {
        {"Tab at the last wraps", {key(KeyCode::tab), key(KeyCode::tab), key(KeyCode::tab)}, 0},
        {"Shift+Tab at the first wraps", {key(KeyCode::tab, W::kShiftFlag)}, 2},
        {"Left wraps", {key(KeyCode::left)}, 2},
        {"held Right repeats", {key(KeyCode::right), key(KeyCode::right, 0, true)}, 2},
        {"Up and Down do not move", {key(KeyCode::up), key(KeyCode::down)}, 0},
        {"Delete outside search", {key(KeyCode::backspace), key(KeyCode::forwardDelete)}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(switcher.handle(app, std::nullopt));
        for (const auto& k : c.keys) EXPECT_TRUE(press(k));
        EXPECT_EQ(switcher.selWin(), c.selected);
        EXPECT_EQ(switcher.level(), W::Level::windows);
        // Ends the session so that the next case opens a fresh one with the selection back at 0.
        switcher.cancel();
    }
}

TEST_F(SwitcherKeysTest, ArrowsWalkTheTabGridAndEscapeBacksOutStepByStep) {
    openBrowser(2, 8);
    EXPECT_TRUE(press(key(KeyCode::down)));
    ASSERT_EQ(switcher.level(), W::Level::tabs);
    EXPECT_EQ(switcher.selTab(), 0) << "the window's active tab";
    // A grid row holds three tabs: Right goes 0 to 1, then each Down adds three, 1 to 4 to 7. The
    // Ups below retrace the column to 1, and one more from the first row leaves the grid.
    press(key(KeyCode::right));
    press(key(KeyCode::down));
    press(key(KeyCode::down));
    EXPECT_EQ(switcher.selTab(), 7) << "6 → 7, the last, not 9";
    press(key(KeyCode::up));
    EXPECT_EQ(switcher.selTab(), 4);
    press(key(KeyCode::up));
    EXPECT_EQ(switcher.selTab(), 1);
    press(key(KeyCode::up));
    EXPECT_EQ(switcher.level(), W::Level::windows);

    press(key(KeyCode::down));
    press(key(KeyCode::escape));
    EXPECT_EQ(switcher.level(), W::Level::windows);
    // The model holds the level as a plain number, where windows is 0, and must change together
    // with the switcher's own level or the bar would show the wrong one.
    EXPECT_EQ(switcher.model().level, 0);
    EXPECT_TRUE(switcher.isShown());
    // The key that just backed out may still be down. Its repeats must not carry on and close the
    // bar, which takes a fresh press.
    press(key(KeyCode::escape, 0, true));
    EXPECT_TRUE(switcher.isShown()) << "a repeated Escape does nothing";
    press(key(KeyCode::escape));
    EXPECT_FALSE(switcher.isShown());
    EXPECT_EQ(lines().last(), "switcher: Escape → cancel");
    EXPECT_TRUE(desktop.actions.isEmpty());
    EXPECT_FALSE(input.grabbed);
}

TEST_F(SwitcherKeysTest, OverABrowserOfOneWindowTheFirstEscapeCloses) {
    openBrowser(1, 3);
    // A single window leaves nothing to choose at the windows level, so the bar opens straight on
    // the tabs and Escape has no level to go back to.
    ASSERT_EQ(switcher.level(), W::Level::tabs);
    press(key(KeyCode::escape));
    EXPECT_FALSE(switcher.isShown());
    EXPECT_EQ(lines().last(), "switcher: Escape → cancel");
    EXPECT_FALSE(input.grabbed);
}

TEST_F(SwitcherKeysTest, ABrowserThatQuitsTakesItsTabsAndTheBarWithIt) {
    openBrowser(2, 3);
    tick(60ms);
    ASSERT_TRUE(switcher.isShown());
    desktop.running = false;
    // The quit is noticed by polling, not by a key or click, so time has to pass before the bar
    // goes.
    tick(60ms);
    EXPECT_FALSE(switcher.isShown());
    EXPECT_EQ(lines().last(), "switcher: the browser quit — dismissing");
    EXPECT_TRUE(desktop.actions.isEmpty());
    EXPECT_FALSE(input.grabbed);
}

TEST_F(SwitcherKeysTest, TypingSearchesEveryTabAndDeleteBacksOut) {
    openBrowser(2, 3);
    // "2" is in four titles, 1.2, 2.1, 2.2 and 2.3; adding the dot drops 1.2 and leaves three.
    // totalTabs keeps counting all six.
    type("2.");
    EXPECT_EQ(switcher.level(), W::Level::search);
    EXPECT_EQ(switcher.model().query, "2.");
    EXPECT_EQ(switcher.model().results.size(), 3u);
    EXPECT_EQ(switcher.model().results[0].winName, "Tab 2.1");
    EXPECT_EQ(switcher.model().totalTabs, 6);
    // The query may be a password meant for the window behind: only its length is logged.
    EXPECT_EQ(lines("switcher: query"), (QStringList{"switcher: query=(1 chars) matches=4",
                                                     "switcher: query=(2 chars) matches=3"}));
    press(key(KeyCode::down));
    EXPECT_EQ(switcher.snapshot().selected, 1);

    type("SITE");  // typed with Shift: the query holds what the key types, lower-cased
    EXPECT_EQ(switcher.model().query, "2.site");
    EXPECT_EQ(switcher.model().results.size(), 0u);
    // Four deletes remove "site" and bring back "2.". The selection had been 1, but the empty list
    // pulled it to 0 and it does not return to 1.
    for (int i = 0; i < 4; ++i) press(key(KeyCode::backspace));
    EXPECT_EQ(switcher.model().results.size(), 3u);
    EXPECT_EQ(switcher.snapshot().selected, 0) << "clamped when the list emptied";
    press(key(KeyCode::backspace));
    press(key(KeyCode::backspace));
    EXPECT_EQ(switcher.model().results.size(), 6u) << "an empty query lists every tab";
    type("M.");
    EXPECT_EQ(switcher.model().results.size(), 2u) << "the domain matches too";
    EXPECT_EQ(switcher.model().results[1].domain, "m.example");
    press(key(KeyCode::backspace));
    press(key(KeyCode::backspace));
    EXPECT_EQ(switcher.level(), W::Level::search);
    // Deleting the last character still leaves the search open; it takes one more delete, on an
    // already empty query, to return to the windows.
    press(key(KeyCode::backspace));
    EXPECT_EQ(switcher.level(), W::Level::windows);
    EXPECT_EQ(switcher.model().query, "");
}

TEST_F(SwitcherKeysTest, TheTypedQueryIsLoggedOnlyBehindTheSelfTestMarker) {
    // Opening a file for writing does not create missing folders, so the path is made first. The
    // marker works by existing; nothing is written into it.
    QDir().mkpath(QFileInfo(Paths::debugHooksMarker()).path());
    QFile marker(Paths::debugHooksMarker());
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    ASSERT_TRUE(switcher.handle(app, std::nullopt));
    // A query that looks like a Qt placeholder must reach the log unchanged. If the text were
    // filled in first and the count by a later arg(), the count would replace the "%1".
    type("%1");
    EXPECT_EQ(lines("switcher: query").last(), "switcher: query='%1' matches=0");
    press(key(KeyCode::backspace));
    press(key(KeyCode::backspace));
    type("Us");
    EXPECT_EQ(lines("switcher: query").last(), "switcher: query='us' matches=1");
    press(key(KeyCode::returnKey));
    EXPECT_EQ(desktop.actions, (QStringList{"raise 102 Music", "jump"}));
}

TEST_F(SwitcherKeysTest, AQueryMatchingNothingLetsReturnOnlyClose) {
    ASSERT_TRUE(switcher.handle(app, std::nullopt));
    type("zz");
    EXPECT_EQ(lines().last(), "switcher: query=(2 chars) matches=0");
    // Moving through an empty result list must be harmless: the key is swallowed and there is no
    // row to select.
    EXPECT_TRUE(press(key(KeyCode::down)));
    EXPECT_TRUE(press(key(KeyCode::returnKey)));
    EXPECT_FALSE(switcher.isShown());
    EXPECT_TRUE(desktop.actions.isEmpty());
}

TEST_F(SwitcherKeysTest, OtherKeysTypeOncePassOnOrAreSwallowed) {
    struct Case {
        const char* name;
        W::KeyPress key;
        bool swallowed;
        QString query;  // the query afterwards, from an empty one
    };
    // Order of the checks shows here: a repeat is swallowed even for Super+C, whose first press
    // passes on. Modifier and lock keys type nothing either, but are swallowed, while key 96
    // without text passes on.
    const std::vector<Case> cases = {
        {"a letter types", letter("a"), true, "a"},
        {"Shift gives lower case", letter("A", W::kShiftFlag), true, "a"},
        {"Alt types what the key types", letter("x", W::kOptionFlag), true, "x"},
        {"a space types a blank", letter(" "), true, " "},
        {"a held letter types once", letter("a", 0, true), true, ""},
        {"Super+C passes on", letter("c", W::kCommandFlag), false, ""},
        {"a held Super+C is swallowed", letter("c", W::kCommandFlag, true), true, ""},
        {"Ctrl+C passes on", letter("c", W::kControlFlag), false, ""},
        {"a control character passes on", letter(QString(QChar(3))), false, ""},
        {"the delete character passes on", letter(QString(QChar(127))), false, ""},
        {"two characters pass on", letter("ab"), false, ""},
        {"a key without text passes on", key(96), false, ""},
        {"a modifier key is no press", key(56, W::kShiftFlag), true, ""},
        {"Num Lock is no press", key(KeyCode::numLock), true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(switcher.handle(app, std::nullopt));
        EXPECT_EQ(press(c.key), c.swallowed);
        EXPECT_EQ(switcher.model().query, c.query);
        EXPECT_EQ(switcher.level(), c.query.isEmpty() ? W::Level::windows : W::Level::search);
        switcher.cancel();
    }
}

TEST_F(SwitcherKeysTest, HotKeysAreLeftToRunThemselves) {
    input.hotKey = {{18, W::kControlFlag}};
    ASSERT_TRUE(switcher.handle(app, std::nullopt));
    // Same text and flags as the hot key, but key code 0 instead of 18, so the lookup fails and
    // the Control rule decides.
    EXPECT_FALSE(press(letter("1", W::kControlFlag)));  // no hot key: Ctrl passes it on
    // Swallowed, never handed on: handed on, the desktop would run the hot key a second time.
    EXPECT_TRUE(press(W::KeyPress{18, false, W::kControlFlag, QStringLiteral("1")}));
    EXPECT_EQ(switcher.model().query, "");
    EXPECT_TRUE(press(W::KeyPress{18, true, W::kControlFlag, QStringLiteral("1")}));
    EXPECT_EQ(input.hotKeysTried.size(), 2u) << "a repeat is no new press";
}

TEST_F(SwitcherKeysTest, EveryEndReleasesTheKeyboardAndTheClickWatch) {
    // These sessions open without held modifiers, so the 20 s idle time-out applies; 20100ms
    // passes it by a few polls. Return commits the first window, which is already in front, so it
    // records no action either.
    const std::vector<std::pair<const char*, std::function<void()>>> ends = {
        {"Return", [&] { press(key(KeyCode::returnKey)); }},
        {"Escape", [&] { press(key(KeyCode::escape)); }},
        {"click outside", [&] { switcher.clickOutside(); }},
        {"idle time-out", [&] { tick(20100ms); }},
        {"another shortcut", [&] { switcher.cancel(); }},
    };
    for (const auto& [name, end] : ends) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(switcher.handle(app, std::nullopt));
        EXPECT_TRUE(input.grabbed);
        EXPECT_TRUE(input.watching);
        end();
        EXPECT_FALSE(switcher.isShown());
        EXPECT_FALSE(input.grabbed);
        EXPECT_FALSE(input.watching);
    }
    EXPECT_TRUE(lines().contains("switcher: click outside — dismissing"));
    EXPECT_EQ(desktop.actions, QStringList{}) << "the window in front stays";

    // Held past the safety time-out, then destroyed while shown.
    ASSERT_TRUE(pressHeld());
    // Control is never released on the desktop, so the 20 s safety time-out has to end this
    // session.
    tick(21s);
    EXPECT_FALSE(input.grabbed);
    {
        // Shares the fixture's input, so the earlier session must be over for grabbed to speak for
        // this one. Leaving the block destroys it without a cancel.
        W other{{&desktop, &clock, &input, nullptr}};
        ASSERT_TRUE(other.handle(app, std::nullopt));
        EXPECT_TRUE(input.grabbed);
    }
    EXPECT_FALSE(input.grabbed);
}

TEST_F(SwitcherKeysTest, ARefusedGrabLeavesHoldingAndClicksWorking) {
    const QString refused =
        "switcher: CGEventTap create failed — arrows/search off (hold-cycle only)";
    // The desktop's refusal comes after the bar asked for the keyboard.
    ASSERT_TRUE(pressHeld());
    EXPECT_TRUE(lines().contains("switcher: CGEventTap installed"));
    switcher.tapRefused();
    EXPECT_EQ(lines().count(refused), 1);
    switcher.tapRefused();  // one session, one refusal
    EXPECT_EQ(lines().count(refused), 1);
    switcher.cancel();

    // Nothing to ask with at all.
    input.grantTap = false;
    ASSERT_TRUE(pressHeld());
    EXPECT_EQ(lines().count(refused), 2);
    // The selection moves by itself after 700 ms, which the poll at 720 notices, and a second move
    // is not due before 1400. So 750ms gives exactly one step, and the release commits Notes on
    // the next poll.
    tick(750ms);
    EXPECT_EQ(switcher.selWin(), 1);
    desktop.held = 0;
    tick(30ms);
    EXPECT_EQ(desktop.actions, (QStringList{"raise 101 Notes", "jump"}));
    ASSERT_TRUE(switcher.handle(app, std::nullopt));
    EXPECT_EQ(input.taps, 3) << "each session tries again";
    // Calls the model's callback as a click on the third card would, showing that picking needs no
    // keyboard grab. The first two actions belong to the earlier commit, hence mid(2).
    switcher.model().onPickWindow(2);
    EXPECT_EQ(desktop.actions.mid(2), (QStringList{"raise 102 Music", "jump"}));
}

}  // namespace
}  // namespace skimbolt
