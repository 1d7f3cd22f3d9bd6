/*
 * Writes the file manager's focused window to the debug log as an indented tree, one line per
 * element. dumpFileManager picks the starting points and dumpElement recurses, each level adding
 * two spaces and the child's index as label.
 */
#include "diagnostics/accessibility_dump.h"

#include "core/debug_log.h"

namespace skimbolt::selftest {

namespace {

// The window and five levels below it; six children each bound the walk of a huge folder.
constexpr int kMaxDepth = 5;
constexpr int kChildrenShown = 6;

// A failed read is written as -1, which keeps it apart from a real count of 0.
QString count(const std::optional<int>& value) {
    return QString::number(value.value_or(-1));
}

}  // namespace

void dumpFileManager(FileManagerTree& tree) {
    if (!tree.running()) return;
    const std::shared_ptr<DumpElement> window = tree.focusedWindow();
    if (!window) {
        debugLog(QStringLiteral("AXDUMP: no focused window"));
        return;
    }
    // Without a focused element this line is left out and the window is still dumped.
    if (const std::shared_ptr<DumpElement> focused = tree.focusedElement()) {
        debugLog(QLatin1String("AXDUMP focused element role=") +
                 focused->role().value_or(QStringLiteral("?")));
    }
    dumpElement(*window, 0, QStringLiteral("win"));
}

void dumpElement(DumpElement& element, int depth, const QString& label) {
    if (depth > kMaxDepth) return;
    const std::optional<QString> role = element.role();
    const std::optional<int> selectedChildren = element.selectedChildCount();
    const std::optional<int> selectedRows = element.selectedRowCount();
    const std::optional<QString> file = element.fileName();
    // Keeps a negative count out of the log. The line shows the full count even when fewer are
    // walked: with 8 children it says kids=8 and [0] to [5] follow.
    const int children = std::max(0, element.childCount());
    debugLog(QLatin1String("AXDUMP ") + QString(2 * depth, QLatin1Char(' ')) + label +
             QLatin1Char(' ') + role.value_or(QStringLiteral("?")) + QLatin1String(" kids=") +
             QString::number(children) + QLatin1String(" selKids=") + count(selectedChildren) +
             QLatin1String(" selRows=") + count(selectedRows) + QLatin1String(" sel=") +
             (element.selected() ? QLatin1String("true") : QLatin1String("false")) +
             QLatin1String(" url=") + file.value_or(QStringLiteral("-")));
    // An element at depth 5 gets its line, but its children are not fetched.
    if (depth == kMaxDepth) return;
    for (int i = 0; i < std::min(children, kChildrenShown); ++i) {
        // A child that cannot be read is skipped, and the labels of the others keep their true
        // index.
        if (const std::shared_ptr<DumpElement> child = element.childAt(i)) {
            dumpElement(*child, depth + 1,
                        QLatin1Char('[') + QString::number(i) + QLatin1Char(']'));
        }
    }
}

}  // namespace skimbolt::selftest
