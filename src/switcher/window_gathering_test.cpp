/*
 * Checks the window list building with literal rows, windows and menu entries, so no browser or
 * desktop is needed. The plain tests cover the grouping of tabs, hosts, initial letters and the
 * search for a tab's window. The AccessibilityWindows fixture covers merging, rotation and the log
 * line, comparing lists of titles because order is the main thing promised. Most cases sit in
 * tables, and a failing row names itself through its message or trace.
 */
#include "switcher/window_gathering.h"

#include <gtest/gtest.h>

#include "support/debug_log_lines.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

using namespace WindowGathering;
using skimbolt::testing::TempHomeTest;
// Built from its code point, so the expected titles do not hang on how the source file is encoded.
const QString kEllipsis = QString(QChar(0x2026));

// Puts the title before the active flag and leaves the address empty unless a test needs one.
BrowserTab row(int w, int t, const QString& title, bool active, const QString& url = {}) {
    return BrowserTab{w, t, title, active, url};
}

// Reduces windows to their titles, so one comparison checks content, order and count together.
QStringList titlesOf(const std::vector<Win>& wins) {
    QStringList titles;
    for (const Win& w : wins) titles << w.title;
    return titles;
}

TEST(BrowserWindows, GroupRowsByWindowInFirstAppearanceTitledByTheActiveTab) {
    // The rows of the two windows are interleaved, which shows that grouping does not need them
    // next to each other.
    const auto wins = browserWindows({row(1, 1, "Mail", false), row(2, 1, "News", false),
                                      row(1, 2, "Docs", true), row(2, 2, "Maps", false)});
    ASSERT_EQ(wins.size(), 2u);
    EXPECT_EQ(titlesOf(wins), (QStringList{"Docs", "News"}));  // no active tab: the first
    EXPECT_EQ(wins[0].browserWindowIndex, 1);
    ASSERT_EQ(wins[0].tabs.size(), 2u);
    EXPECT_EQ(wins[0].tabs[1].title, "Docs");
    EXPECT_EQ(wins[1].browserWindowIndex, 2);
    // Browser windows carry a browser index and no window id; commit in the switcher tells the two
    // kinds apart by these fields.
    EXPECT_FALSE(wins[0].element);
}

TEST(BrowserWindows, DomainDropsALeadingWwwOnly) {
    const std::vector<std::pair<QString, QString>> cases = {
        {"https://www.example.com/a", "example.com"},
        {"https://WWW.example.com/", "WWW.example.com"},  // the test is case-sensitive
        {"https://news.example.com/", "news.example.com"},
        {"https://wwwexample.com/", "wwwexample.com"},
        {"about:blank", ""},
        {"", ""},
    };
    for (const auto& [url, domain] : cases) EXPECT_EQ(domainOf(url), domain) << url.toStdString();
}

TEST(InitialLetter, FirstLetterOrDigitUpperCased) {
    // Leading punctuation is skipped, and a title without any letter or digit gives the bullet.
    // The last two rows cover an upper-case form of two letters and a character outside the basic
    // plane, which must not be cut in half.
    const std::vector<std::pair<QString, QString>> cases = {
        {"(foo) bar", "F"}, {"42 answers", "4"}, {"élan", "É"},  {"!! ", "•"},
        {"", "•"},          {"ß", "SS"},         {"𝐀lpha", "𝐀"},
    };
    for (const auto& [title, letter] : cases)
        EXPECT_EQ(initialLetter(title), letter) << title.toStdString();
}

TEST(WindowShowingTab, TheTitleAloneOrWithTheBrowsersSuffix) {
    // "Page AB" stands before "Page A", so a plain prefix test would answer 0 for the tab "Page A"
    // instead of 1.
    const std::vector<AppWindows::Info> windows = {{"Page AB - Chromium", 1, std::nullopt},
                                                   {"Page A - Chromium", 2, std::nullopt},
                                                   {"Notes", 3, std::nullopt}};
    const std::vector<std::pair<QString, std::optional<size_t>>> cases = {
        {"Page A", 1},  // not the window whose title merely starts alike
        {"Notes", 2},   // a title without suffix
        {"Chromium", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [tab, index] : cases)
        EXPECT_EQ(windowShowingTab(windows, tab), index) << tab.toStdString();
}

// Uses the temporary home because accessibilityWindows writes to the debug log, which the last
// test reads back.
class AccessibilityWindows : public TempHomeTest {};

// A window without a frame: merging and rotation use titles, ids and order only.
AppWindows::Info info(const QString& title, WindowId id) {
    return AppWindows::Info{title, id, std::nullopt};
}

TEST_F(AccessibilityWindows, RotateToTheFocusedElseTheMarkedWindow) {
    const std::vector<AppWindows::Info> standard = {info("A", 1), info("B", 2), info("C", 3),
                                                    info("D", 4)};
    struct Case {
        const char* name;
        std::optional<size_t> focused;
        std::vector<AppWindows::MenuWindow> menu;
        QStringList order;
        bool currentIsFirst;
    };
    // Rotation keeps the cyclic order: with C focused, A and B move behind D. "Z" has no standard
    // window, so it is appended as fifth and then rotated to the front. An untitled marked entry
    // is appended too, but an empty title matches nothing, so the order stays and the flag remains
    // false.
    const std::vector<Case> cases = {
        {"C focused", 2, {}, {"C", "D", "A", "B"}, true},
        {"first focused", 0, {}, {"A", "B", "C", "D"}, true},
        {"B marked", std::nullopt, {{"B", {}, true}}, {"B", "C", "D", "A"}, true},
        {"nothing known", std::nullopt, {}, {"A", "B", "C", "D"}, false},
        {"marked menu-only window",
         std::nullopt,
         {{"Z", {}, true}},
         {"Z", "A", "B", "C", "D"},
         true},
        {"marked untitled", std::nullopt, {{"", {}, true}}, {"A", "B", "C", "D", ""}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as false for each case, as the function raises the flag but does not lower it.
        bool first = false;
        const auto wins = accessibilityWindows(standard, c.menu, c.focused, first);
        EXPECT_EQ(titlesOf(wins), c.order);
        EXPECT_EQ(first, c.currentIsFirst);
    }
}

TEST_F(AccessibilityWindows, MenuEntriesMergeExactlyFirstThenTolerantly) {
    bool first = false;
    // A prefix entry and a cut-short one both match the one window: the second is menu-only.
    auto wins = accessibilityWindows({info("Report draft", 7)},
                                     {{"Report", {}, false}, {"Report dr" + kEllipsis, {}, false}},
                                     std::nullopt, first);
    // "Report" takes the window first. The cut-short title then finds it used and becomes a card
    // of its own, without a window id.
    EXPECT_EQ(titlesOf(wins), (QStringList{"Report draft", "Report dr" + kEllipsis}));
    EXPECT_EQ(wins[0].element, WindowId(7));
    EXPECT_FALSE(wins[1].element);

    // The marked "Inbox" is its own window, not the longer title that holds it.
    first = false;
    wins = accessibilityWindows({info("Inbox (3) – Mail", 1), info("Inbox", 2)},
                                {{"Inbox", {}, true}}, std::nullopt, first);
    // The exact pass runs over all windows before the tolerant one, so "Inbox" at index 1 wins
    // over the longer title at index 0 and is rotated to the front.
    EXPECT_EQ(titlesOf(wins), (QStringList{"Inbox", "Inbox (3) – Mail"}));
    EXPECT_TRUE(first);

    // Empty titles never match.
    wins = accessibilityWindows({info("", 1)}, {{"", {}, false}}, std::nullopt, first);
    // One standard window and one menu entry, both untitled, stay two entries.
    EXPECT_EQ(wins.size(), 2u);
}

TEST_F(AccessibilityWindows, LogsCountsAndMarkedMenuTitles) {
    bool first = false;
    accessibilityWindows({info("A", 1), info("B", 2)}, {{"A", {}, false}, {"B", {}, true}},
                         std::nullopt, first);
    accessibilityWindows({}, {}, std::nullopt, first);
    accessibilityWindows({info("Say \"hi\"", 1)}, {{"Say \"hi\" \\o/", {}, false}}, std::nullopt,
                         first);
    // The three calls give three lines in call order. The check mark stands inside the quotes, an
    // empty menu leaves empty brackets, and quotes and backslashes in a title are escaped; the
    // literals here escape them once more for C++.
    EXPECT_EQ(testing::debugLogMessages("switcher: AX="),
              (QStringList{"switcher: AX=2 menu=2 [\"A\", \"✓B\"]", "switcher: AX=0 menu=0 []",
                           "switcher: AX=1 menu=1 [\"Say \\\"hi\\\" \\\\o/\"]"}));
}

}  // namespace
}  // namespace skimbolt
