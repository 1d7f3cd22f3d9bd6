/*
 * Checks the selection scan against an in-memory tree instead of a running file manager. The tests
 * fill the fake's nodes by name, run a single walk or the whole scan, and compare the resulting
 * local path. The limit tests place a file on the last position a walk reaches and on the one just
 * after it, so an off-by-one in either direction fails. The scan tests start from one common
 * window and change the selection to show which place is read first.
 */
#include "capture/file_manager_selection.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <map>

#include "support/debug_log_lines.h"
#include "support/qt_print.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

using testing::debugLogMessages;

// A tree built by the test: elements by name, each with its children, role, selection and the
// file it stands for.
class FakeTree final : public AccessibleTree {
public:
    struct Node {
        std::vector<QString> children;
        QString role;
        bool selected = false;
        // An absent list means the element offers no such selection, which the walks skip; an
        // empty list would be a readable selection with no entries.
        std::optional<std::vector<QString>> selectedChildren, selectedRows;
        std::optional<QString> file;
    };

    static AccessibleElement e(const QString& name) { return {QStringLiteral("app"), name}; }

    std::optional<AccessibleElement> focusedWindow() override {
        // An empty name stands for an absent window, so a test clears the field to take the window
        // away.
        if (window.isEmpty()) return std::nullopt;
        return e(window);
    }
    std::optional<AccessibleElement> focusedElement() override {
        if (focused.isEmpty()) return std::nullopt;
        return e(focused);
    }
    std::optional<std::vector<AccessibleElement>> children(const AccessibleElement& x) override {
        ++childReads[x.path];
        // Looking up an unknown name adds a default node, so a name listed just as a child behaves
        // as an unselected leaf with no file.
        return list(nodes[x.path].children);
    }
    std::optional<QString> role(const AccessibleElement& x) override {
        const QString r = nodes[x.path].role;
        // Nodes without a role report none, which makes the split pane search pass over them.
        if (r.isEmpty()) return std::nullopt;
        return r;
    }
    bool isSelected(const AccessibleElement& x) override { return nodes[x.path].selected; }
    std::optional<std::vector<AccessibleElement>> selectedChildren(
        const AccessibleElement& x) override {
        const auto& s = nodes[x.path].selectedChildren;
        if (!s) return std::nullopt;
        return list(*s);
    }
    std::optional<std::vector<AccessibleElement>> selectedRows(
        const AccessibleElement& x) override {
        const auto& s = nodes[x.path].selectedRows;
        if (!s) return std::nullopt;
        return list(*s);
    }
    std::optional<QUrl> fileURL(const AccessibleElement& x) override {
        const auto& f = nodes[x.path].file;
        if (!f) return std::nullopt;
        return QUrl::fromLocalFile(*f);
    }
    std::optional<QUrl> shownFolder(const AccessibleElement&) override {
        if (folder.isEmpty()) return std::nullopt;
        return QUrl::fromLocalFile(folder);
    }
    std::optional<QString> documentAddress() override { return std::nullopt; }

    // `count` children "<parent>.<i>" under `parent`.
    void fan(const QString& parent, int count) {
        // Children are added in index order, which is also the order a breadth-first walk visits
        // them.
        for (int i = 0; i < count; ++i)
            nodes[parent].children.push_back(parent + "." + QString::number(i));
    }
    // A chain parent → parent/1 → … of `depth` levels; returns the deepest element.
    QString chain(const QString& parent, int depth) {
        QString at = parent;
        // Each level gets a single child, so a chain uses up few visits and the depth limit is
        // what stops the walk.
        for (int i = 0; i < depth; ++i) {
            const QString next = at + "/" + QString::number(i);
            nodes[at].children.push_back(next);
            at = next;
        }
        return at;
    }

    std::map<QString, Node> nodes;
    std::map<QString, int> childReads;
    QString window, focused, folder;

private:
    // Names become elements whose path is the name, the key the other methods look up in `nodes`.
    static std::vector<AccessibleElement> list(const std::vector<QString>& names) {
        std::vector<AccessibleElement> out;
        for (const auto& n : names) out.push_back(e(n));
        return out;
    }
};

std::optional<QString> path(const std::optional<QUrl>& url) {
    // Keeps "nothing found" apart from a path, so expectations can compare with plain strings or
    // with nullopt.
    if (!url) return std::nullopt;
    return url->toLocalFile();
}

TEST(FileManagerSelection, WalksStopAtTheirDepthAndElementLimits) {
    // searchSelection from a root: a selected item as the nth element visited / at depth d.
    for (const int index : {249, 250}) {
        FakeTree tree;
        tree.fan("root", 300);  // root is visit 1, its children visits 2 …
        // Child k is visit k + 2. For 249 this marks root.248, visit 250 and the last one allowed;
        // for 250 it marks root.249, visit 251, which is never reached.
        tree.nodes["root." + QString::number(index - 1)].selected = true;
        tree.nodes["root." + QString::number(index - 1)].file = "/f";
        const auto found = FileManagerSelection::searchSelection(tree, FakeTree::e("root"), 4, 250);
        EXPECT_EQ(path(found), index <= 249 ? std::optional<QString>("/f") : std::nullopt) << index;
    }
    for (const int depth : {4, 5}) {
        FakeTree tree;
        const QString deepest = tree.chain("root", depth);
        // At depth 4 the end of the chain is still examined; at depth 5 it is never queued,
        // because its parent already sits at the limit.
        tree.nodes[deepest].selected = true;
        tree.nodes[deepest].file = "/deep";
        const auto found = FileManagerSelection::searchSelection(tree, FakeTree::e("root"), 4, 250);
        EXPECT_EQ(path(found), depth <= 4 ? std::optional<QString>("/deep") : std::nullopt)
            << depth;
    }
    // A selected entry's file found within its first 60 elements only.
    for (const int place : {59, 60}) {
        FakeTree tree;
        tree.fan("item", 100);
        // The entry itself is visit 1, so place 59 is item.58 at visit 60, while place 60 is
        // item.59 at visit 61, one too late.
        tree.nodes["item." + QString::number(place - 1)].file = "/inside";
        const auto found = FileManagerSelection::firstFileURL(tree, FakeTree::e("item"), 60);
        EXPECT_EQ(path(found), place <= 59 ? std::optional<QString>("/inside") : std::nullopt)
            << place;
    }
    FakeTree one;
    one.nodes["x"].file = "/x";
    // A negative limit visits nothing, so even the starting element's own file goes unseen.
    EXPECT_EQ(FileManagerSelection::firstFileURL(one, FakeTree::e("x"), -3), std::nullopt);
}

TEST(FileManagerSelection, OnlyTheFirstFourSelectedEntriesAreExamined) {
    for (const bool rows : {false, true}) {
        for (const int withFile : {3, 4}) {
            FakeTree tree;
            // These entries are not children of root, so the walk can reach them through the
            // selection list alone. A file on s3, the fourth, is found; one on s4, the fifth, is
            // not.
            std::vector<QString> entries = {"s0", "s1", "s2", "s3", "s4"};
            (rows ? tree.nodes["root"].selectedRows : tree.nodes["root"].selectedChildren) =
                entries;
            tree.nodes["s" + QString::number(withFile)].file = "/picked";
            const auto found =
                FileManagerSelection::searchSelection(tree, FakeTree::e("root"), 4, 250);
            EXPECT_EQ(path(found), withFile < 4 ? std::optional<QString>("/picked") : std::nullopt)
                << rows << withFile;
        }
    }
}

class FileManagerScanTest : public testing::TempHomeTest {
protected:
    // A window with a side bar and a folder view in a split pane, showing /home/u/docs.
    FakeTree window() {
        // Nothing is focused or selected yet, so an unchanged tree falls through to the folder.
        // Each block below adds what it needs.
        FakeTree tree;
        tree.window = "win";
        tree.folder = "/home/u/docs";
        tree.nodes["win"].children = {"toolbar", "split"};
        tree.nodes["split"].role = AccessibleTree::kSplitPaneRole;
        tree.nodes["split"].children = {"side", "view"};
        tree.nodes["view"].children = {"a", "b"};
        tree.nodes["a"].file = "/home/u/docs/a.txt";
        tree.nodes["b"].file = "/home/u/docs/b.txt";
        return tree;
    }
};

TEST_F(FileManagerScanTest, EachPlaceIsReadInTurnAndTheFolderIsTheLastResort) {
    {  // The focused element's selection comes first.
        FakeTree tree = window();
        tree.focused = "view";
        tree.nodes["view"].selectedChildren = std::vector<QString>{"b"};
        // A decoy: "a" is marked selected and comes before "b" among the children, but the focused
        // element's own list is read before its children are walked.
        tree.nodes["a"].selected = true;
        EXPECT_EQ(path(FileManagerSelection::viaAccessibility(tree)), "/home/u/docs/b.txt");
    }
    {  // No focus: the last pane of the split pane.
        FakeTree tree = window();
        // The toolbar has no role and is passed over; "view" is searched because it is the last
        // child of "split".
        tree.nodes["view"].selectedRows = std::vector<QString>{"a"};
        EXPECT_EQ(path(FileManagerSelection::viaAccessibility(tree)), "/home/u/docs/a.txt");
    }
    {  // Only the first split pane is looked into; the window walk does not read rows.
        FakeTree tree = window();
        tree.nodes["win"].children = {"split", "split2"};
        tree.nodes["split2"].role = AccessibleTree::kSplitPaneRole;
        tree.nodes["split2"].children = {"view2"};
        // This selection stays unseen: the pane loop ends at "split", and the window walk asks for
        // selected children but not rows. The shown folder is returned instead.
        tree.nodes["view2"].selectedRows = std::vector<QString>{"b"};
        EXPECT_EQ(path(FileManagerSelection::viaAccessibility(tree)), "/home/u/docs");
    }
    {  // The whole window: a selected element that is a file.
        FakeTree tree = window();
        // Dropping "split" from the window's children leaves no split pane to search, so the walk
        // over the whole window has to find "b".
        tree.nodes["win"].children = {"toolbar", "panel"};
        tree.nodes["panel"].children = {"a", "b"};
        tree.nodes["b"].selected = true;
        EXPECT_EQ(path(FileManagerSelection::viaAccessibility(tree)), "/home/u/docs/b.txt");
    }
    {  // Nothing selected: the folder the window shows; no window: nothing.
        FakeTree tree = window();
        EXPECT_EQ(path(FileManagerSelection::viaAccessibility(tree)), "/home/u/docs");
        // Without a window the scan returns before it asks for the shown folder, although `folder`
        // is still set.
        tree.window.clear();
        EXPECT_EQ(FileManagerSelection::viaAccessibility(tree), std::nullopt);
    }
    const QStringList lines = debugLogMessages("capture: AX selection scan");
    // One line per scan: four from the first four blocks and two from the last, as the scan
    // without a window is logged too.
    ASSERT_EQ(lines.size(), 6);
    for (const QString& line : lines)
        EXPECT_TRUE(
            QRegularExpression("^capture: AX selection scan \\d+ms$").match(line).hasMatch())
            << line.toStdString();
}

TEST(FileManagerSelection, KnowsTheDesktopsFileManagersByTheirWindowClass) {
    // The rows cover a match by id alone, by class alone and by both, with capitals that must be
    // ignored. Two empty ids must not match.
    const struct {
        QString appId, wmClass;
        bool isFileManager;
    } cases[] = {{"pcmanfm", "Pcmanfm", true},
                 {"", "Thunar", true},
                 {"org.gnome.Nautilus", "", true},
                 {"", "Nemo", true},
                 {"org.kde.dolphin", "dolphin", true},
                 {"caja", "Caja", true},
                 {"xterm", "XTerm", false},
                 {"", "", false}};
    for (const auto& c : cases) {
        RunningApp app;
        app.appId = c.appId;
        app.wmClass = c.wmClass;
        EXPECT_EQ(FileManagerSelection::isFileManager(app), c.isFileManager)
            << c.appId.toStdString() << c.wmClass.toStdString();
    }
}

}  // namespace
}  // namespace skimbolt
