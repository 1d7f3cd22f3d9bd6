/*
 * Runs the window self-tests without a browser or a real switcher and checks the log lines they
 * write. The fixture's fields play the part of the screen: the fake services read and change them,
 * and the tests set them up or inspect them afterwards. Time moves only through the fake clock, so
 * a test can stop between two steps of a run and change the situation there.
 */
#include "diagnostics/window_self_tests.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/paths.h"
#include "support/debug_log_lines.h"
#include "support/fake_clock.h"
#include "support/temp_home.h"

namespace skimbolt::selftest {
namespace {

using std::chrono::milliseconds;

// A browser and a switcher whose bar filters by what is typed into it.
class WindowSelfTestsTest : public testing::TempHomeTest {
protected:
    // The lambdas capture the fixture and look at its fields when called, so a test may change
    // `running`, `tabs` or `shown` after construction, even in the middle of a run.
    WindowSelfTestsTest() {
        browser.pid = 42;
        browser.name = "Chromium";
        services.clock = &clock;
        services.browser = [this]() -> std::optional<RunningApp> {
            if (!running) return std::nullopt;
            return browser;
        };
        services.activate = [this](const RunningApp&) { ++activations; };
        services.handle = [this](const RunningApp&) {
            // The bar opens from two tabs upwards, in line with the ">1 scriptable tab" text of
            // the skip line.
            if (tabs < 2) return false;
            shown = true;
            return true;
        };
        services.advanceIfShown = [this](const RunningApp&) {
            if (shown) ++state.selected;
            return shown;
        };
        services.snapshot = [this] { return state; };
        services.isShown = [this] { return shown; };
        services.cancel = [this] { shown = false; };
        services.menuWindows = [this](const RunningApp&) { return menu; };
        services.menuRaise = [this](const RunningApp&, const QString& title) {
            // Moves the tick to the raised title and clears the others, so the later menu read
            // finds the new window.
            for (auto& entry : menu) entry.marked = entry.title == title;
            return true;
        };
        // Without a focused title the menu check can pass only through the ticked entry.
        services.focusedTitle = [](const RunningApp&) { return std::optional<QString>(); };
        services.postKey = [this](uint16_t key, bool down) {
            // Releases are ignored, so `keys` holds one entry per tap.
            if (!down || !shown) return;
            keys.push_back(key);
            if (key == 0) state.query += 'a';
            if (key == 17) state.query += 't';
            if (key == 124 && moves) ++state.selected;
            // Typing a letter narrows the list to one entry, while Right leaves the count alone.
            if (key != 124) state.count = 1;
        };
    }

    QStringList lines(const QString& tag) { return testing::debugLogMessages(tag); }

    testing::FakeClock clock;
    WindowTestServices services;
    RunningApp browser;
    bool running = true, shown = false, moves = true;
    int tabs = 3, activations = 0;
    // An empty query, three entries, the first one selected and nothing pinned.
    SwitcherState state{"", 3, 0, false};
    std::vector<AppWindows::MenuWindow> menu;
    std::vector<uint16_t> keys;
};

TEST(ArrayDescription, QuotesAndEscapesEachEntry) {
    EXPECT_EQ(arrayDescription({}), "[]");
    // The tick mark passes unescaped, while the quote, backslash, line break and control character
    // 1 each get their escape.
    EXPECT_EQ(arrayDescription({"a \"b\"", "\u2713c\\d", "e\nf\x01"}),
              "[\"a \\\"b\\\"\", \"\u2713c\\\\d\", \"e\\nf\\u{1}\"]");
}

TEST_F(WindowSelfTestsTest, WithoutTheBrowserEachTestWritesTwoLines) {
    running = false;
    runSwitchTest(services);
    runMenuRaiseTest(services);
    runTabSearchTest(services);
    // Goes well past the longest run, so a step scheduled in spite of the missing browser would
    // add lines and fail the comparison.
    clock.advance(milliseconds(5000));
    EXPECT_EQ(testing::debugLogLines(),
              (QStringList{"SELFTEST: start", "SELFTEST: Chrome not running", "MENUTEST: start",
                           "MENUTEST: Chrome not running", "TABSEARCH: start",
                           "TABSEARCH: Chrome not running"}));
}

TEST_F(WindowSelfTestsTest, TheSwitchTestHandlesThenAdvancesAfterItsDelays) {
    runSwitchTest(services);
    // Activation happens during the call itself, before the clock has moved.
    EXPECT_EQ(activations, 1);
    // One millisecond short of the 500 ms wait, so just the start line may exist; the next
    // millisecond triggers the handle step.
    clock.advance(milliseconds(499));
    EXPECT_EQ(lines("SELFTEST").size(), 1);
    clock.advance(milliseconds(1));
    EXPECT_EQ(lines("SELFTEST").last(), "SELFTEST: handle \u2192 true");
    // The advance is due 250 ms after the handle step, at 750 ms, and moves the selection from 0
    // to 1.
    clock.advance(milliseconds(250));
    EXPECT_EQ(lines("SELFTEST").last(), "SELFTEST: advance \u2192 true");
    EXPECT_EQ(state.selected, 1);
    EXPECT_TRUE(shown) << "the bar is left open";
}

TEST_F(WindowSelfTestsTest, TabSearchTypesIntoTheBarJudgesAndClosesIt) {
    struct Case {
        const char* name;
        bool moves;
        bool keysArrive;
        QStringList verdicts;
    } cases[] = {
        {"all arrive",
         true,
         true,
         {"TABSEARCH: query updated \u2192 OK", "TABSEARCH: filter/selection changed \u2192 OK",
          "TABSEARCH: overall \u2192 OK"}},
        {"Right moves nothing",
         false,
         true,
         {"TABSEARCH: query updated \u2192 OK", "TABSEARCH: filter/selection changed \u2192 OK",
          "TABSEARCH: overall \u2192 OK"}},
        {"no key arrives",
         true,
         false,
         {"TABSEARCH: query updated \u2192 FAIL", "TABSEARCH: filter/selection changed \u2192 FAIL",
          "TABSEARCH: overall \u2192 FAIL"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture and one log, so both are reset here; otherwise lines of an
        // earlier case would be counted again.
        QFile::remove(Paths::debugLogFile());
        state = {"", 3, 0, false};
        shown = false;
        moves = c.moves;
        keys.clear();
        // This replacement is not undone for later cases, so a case without keys has to come last.
        if (!c.keysArrive) services.postKey = [](uint16_t, bool) {};
        runTabSearchTest(services);
        // Stops at the step that opens the bar: the initial line is written, and the first key is
        // due 150 ms later.
        clock.advance(milliseconds(500));
        EXPECT_EQ(lines("TABSEARCH: initial").value(0),
                  "TABSEARCH: initial query='' visible=3 selected=0");
        // Reaches 1500 ms, past the verdict at 500 + 950 = 1450 ms.
        clock.advance(milliseconds(1000));
        QStringList verdicts = lines("TABSEARCH: query");
        verdicts << lines("TABSEARCH: filter") << lines("TABSEARCH: overall");
        EXPECT_EQ(verdicts, c.verdicts);
        EXPECT_EQ(lines("switcher: cancelled").size(), 1);
        EXPECT_FALSE(shown);
        // The order proves that A, T and Right arrived as scheduled, each pressed once.
        if (c.keysArrive) {
            EXPECT_EQ(keys, (std::vector<uint16_t>{0, 17, 124}));
        }
    }
}

TEST_F(WindowSelfTestsTest, TabSearchSkipsWithOneTabAndSendsNoKeys) {
    tabs = 1;
    runTabSearchTest(services);
    // Long enough for the keys and the verdict to have appeared if the run had not stopped at the
    // skip line.
    clock.advance(milliseconds(2000));
    EXPECT_EQ(lines("TABSEARCH"),
              (QStringList{"TABSEARCH: start", "TABSEARCH: handleTabs \u2192 false",
                           "TABSEARCH: not shown (need >1 scriptable tab) \u2192 SKIP"}));
    EXPECT_TRUE(keys.empty());
}

TEST_F(WindowSelfTestsTest, KeysAreNotPostedOnceTheBarHasClosed) {
    runTabSearchTest(services);
    // The bar opened at 500 ms and the first key is due at 650 ms, so closing it at 600 ms comes
    // before all three taps.
    clock.advance(milliseconds(600));
    shown = false;  // a click elsewhere closed it
    clock.advance(milliseconds(1000));
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(lines("TABSEARCH: overall").value(0), "TABSEARCH: overall \u2192 FAIL");
    // The run cancels only a bar that is still shown, and this one closed before the verdict.
    EXPECT_TRUE(lines("switcher: cancelled").isEmpty());
}

TEST_F(WindowSelfTestsTest, TheMenuTestRaisesTheFirstUnmarkedWindowAndVerifiesIt) {
    // The second title holds quotes and an apostrophe: the menu list escapes the quotes, while the
    // target and verify lines print the title raw.
    menu = {{"Inbox - Mail", {}, true},
            {"It's a \"long\" title that the menu shortens\u2026", {}, false}};
    runMenuRaiseTest(services);
    // First the activation wait, which also schedules the check, then the 1200 ms until that check
    // is due.
    clock.advance(milliseconds(500));
    clock.advance(milliseconds(1200));
    EXPECT_EQ(lines("MENUTEST"),
              (QStringList{
                  "MENUTEST: start",
                  "MENUTEST: menu windows=2 [\"\u2713Inbox - Mail\", \"It's a \\\"long\\\" title "
                  "that the menu shortens\u2026\"]",
                  "MENUTEST: target 'It's a \"long\" title that the menu shortens\u2026'",
                  "MENUTEST: menu-raise \u2192 true",
                  "MENUTEST: verify focused='?' menuMarked='It's a \"long\" title that the menu "
                  "shortens\u2026' wanted='It's a \"long\" title that the menu shortens\u2026' "
                  "\u2192 OK"}));

    QFile::remove(Paths::debugLogFile());
    // With the single window already ticked there is nothing to raise, so neither a raise nor a
    // verify line may follow.
    menu = {{"Only", {}, true}};
    runMenuRaiseTest(services);
    clock.advance(milliseconds(2000));
    EXPECT_EQ(lines("MENUTEST").mid(1), (QStringList{"MENUTEST: menu windows=1 [\"\u2713Only\"]",
                                                     "MENUTEST: no unmarked window to switch to"}));
}

}  // namespace
}  // namespace skimbolt::selftest
