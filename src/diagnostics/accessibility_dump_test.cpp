/*
 * Runs the dump over trees built in memory and compares the lines it leaves in the debug log under
 * a temporary home. The fakes return what a test put in their fields, and an unset field stands
 * for a read that failed. The lines are compared whole, so a change to the dump's format has to be
 * made here too.
 */
#include "diagnostics/accessibility_dump.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/paths.h"
#include "support/temp_home.h"

namespace skimbolt::selftest {
namespace {

struct FakeElement : DumpElement {
    std::optional<QString> roleValue;
    std::optional<int> selKids, selRows;
    std::optional<QString> file;
    bool isSelected = false;
    std::vector<std::shared_ptr<FakeElement>> kids;
    // Counts the fetches themselves, since the log alone would not show a child that was read and
    // then not written.
    int childReads = 0;

    std::optional<QString> role() override { return roleValue; }
    std::optional<int> selectedChildCount() override { return selKids; }
    std::optional<int> selectedRowCount() override { return selRows; }
    std::optional<QString> fileName() override { return file; }
    int childCount() override { return int(kids.size()); }
    std::shared_ptr<DumpElement> childAt(int index) override {
        ++childReads;
        // at() throws for an index outside the list, so a walk past the end fails the test.
        return kids.at(size_t(index));
    }
    bool selected() override { return isSelected; }
};

struct FakeTree : FileManagerTree {
    bool isRunning = true;
    std::shared_ptr<FakeElement> window, focused;
    bool running() override { return isRunning; }
    std::shared_ptr<DumpElement> focusedWindow() override { return window; }
    std::shared_ptr<DumpElement> focusedElement() override { return focused; }
};

std::shared_ptr<FakeElement> element(const char* role) {
    auto e = std::make_shared<FakeElement>();
    e->roleValue = QString::fromUtf8(role);
    return e;
}

class AccessibilityDumpTest : public testing::TempHomeTest {
protected:
    // Picks out the dump's lines and cuts off whatever the log puts before "AXDUMP", so that the
    // comparisons do not depend on it. The indentation comes after that word and is kept.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        const QString text = QString::fromUtf8(testing::readFile(Paths::debugLogFile()));
        for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const qsizetype at = line.indexOf(QLatin1String("AXDUMP"));
            if (at >= 0) out.push_back(line.mid(at).toStdString());
        }
        return out;
    }
};

TEST_F(AccessibilityDumpTest, TheFocusedElementComesFirstAndOnlySixChildrenAreWalked) {
    FakeTree tree;
    tree.window = element("frame");
    for (int i = 0; i < 8; ++i) tree.window->kids.push_back(element("table cell"));
    tree.window->kids[1]->file = "report.pdf";
    tree.window->kids[1]->isSelected = true;
    tree.window->kids[2]->selKids = 0;
    tree.window->kids[2]->selRows = 3;
    tree.focused = std::make_shared<FakeElement>();  // one without a role
    dumpFileManager(tree);
    const std::vector<std::string> log = lines();
    // One line for the focused element, one for the window and six for children [0] to [5]; the
    // last two of the eight cells get none.
    ASSERT_EQ(log.size(), size_t(8));
    EXPECT_EQ(log[0], "AXDUMP focused element role=?");
    EXPECT_EQ(log[1], "AXDUMP win frame kids=8 selKids=-1 selRows=-1 sel=false url=-");
    // Child [n] is at log[n + 2], after the focused element's line and the window's.
    EXPECT_EQ(log[3],
              "AXDUMP   [1] table cell kids=0 selKids=-1 selRows=-1 sel=true url=report.pdf");
    // The selection count of 0 set above is printed as 0, where the other cells show -1 for none.
    EXPECT_EQ(log[4], "AXDUMP   [2] table cell kids=0 selKids=0 selRows=3 sel=false url=-");
    EXPECT_EQ(log[7], "AXDUMP   [5] table cell kids=0 selKids=-1 selRows=-1 sel=false url=-");
    EXPECT_EQ(tree.window->childReads, 6);
}

TEST_F(AccessibilityDumpTest, TheWalkIsDepthFirstAndStopsBelowTheFifthLevel) {
    FakeTree tree;
    tree.window = element("frame");
    FakeElement* at = tree.window.get();
    // A chain of six panels, one inside the other, at depths 1 to 6: one more than the walk goes
    // down.
    for (int depth = 1; depth <= 6; ++depth) {
        at->kids.push_back(element("panel"));
        at = at->kids.back().get();
    }
    tree.window->kids.push_back(std::make_shared<FakeElement>());  // unreadable sibling
    dumpFileManager(tree);
    const std::vector<std::string> log = lines();
    // The window, five panels and the sibling make seven. There is no focused element, so no line
    // comes before the window's.
    ASSERT_EQ(log.size(), size_t(7));
    // The panel at depth 5 is indented by ten spaces and still reports its one child, which gets
    // no line.
    EXPECT_EQ(log[5], "AXDUMP           [0] panel kids=1 selKids=-1 selRows=-1 sel=false url=-");
    // The sibling comes after the whole chain, which shows that the walk goes down before it goes
    // across.
    EXPECT_EQ(log[6], "AXDUMP   [1] ? kids=0 selKids=-1 selRows=-1 sel=false url=-");
}

TEST_F(AccessibilityDumpTest, NoFileManagerWritesNothingAndNoWindowOneLine) {
    FakeTree tree;
    tree.isRunning = false;
    tree.window = element("frame");
    dumpFileManager(tree);
    EXPECT_TRUE(lines().empty());
    tree.isRunning = true;
    tree.window.reset();
    // Set to show that a missing window ends the dump before the focused element is written.
    tree.focused = element("table cell");
    dumpFileManager(tree);
    EXPECT_EQ(lines(), std::vector<std::string>{"AXDUMP: no focused window"});
}

}  // namespace
}  // namespace skimbolt::selftest
