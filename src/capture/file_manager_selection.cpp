/*
 * Finds the selected file by trying places in turn: the focused element, the last pane of the
 * first split pane, the whole window, and at last the folder the window shows. The first file
 * address found ends the scan. The walks use a queue, so near elements are examined before deep
 * ones, and a visit count bounds them in a huge tree. A list that cannot be read is skipped and
 * the walk goes on.
 */
#include "capture/file_manager_selection.h"

#include <QElapsedTimer>
#include <deque>

#include "core/debug_log.h"

namespace skimbolt {

bool FileManagerSelection::isFileManager(const RunningApp& app) {
    // Ids are lower-cased before the lookup, so entries here must be lower case: "Thunar" matches
    // "thunar".
    static const QStringList known = {QStringLiteral("pcmanfm"),
                                      QStringLiteral("thunar"),
                                      QStringLiteral("org.gnome.nautilus"),
                                      QStringLiteral("nautilus"),
                                      QStringLiteral("nemo"),
                                      QStringLiteral("dolphin"),
                                      QStringLiteral("org.kde.dolphin"),
                                      QStringLiteral("caja")};
    for (const QString& id : {app.appId, app.wmClass, app.wmInstance})
        if (!id.isEmpty() && known.contains(id.toLower())) return true;
    return false;
}

std::optional<QUrl> FileManagerSelection::firstFileURL(AccessibleTree& tree,
                                                       const AccessibleElement& element,
                                                       int limit) {
    std::deque<AccessibleElement> queue{element};
    // The limit counts the starting element too: with 60, it and the next 59 are visited. A zero
    // or negative limit visits nothing.
    for (int visited = 0; visited < limit && !queue.empty(); ++visited) {
        const AccessibleElement e = queue.front();
        queue.pop_front();
        if (auto url = tree.fileURL(e)) return url;
        if (const auto next = tree.children(e))
            queue.insert(queue.end(), next->begin(), next->end());
    }
    return std::nullopt;
}

std::optional<QUrl> FileManagerSelection::searchSelection(AccessibleTree& tree,
                                                          const AccessibleElement& root,
                                                          int depthLimit, int elementLimit) {
    std::deque<std::pair<AccessibleElement, int>> queue{{root, 0}};
    for (int visited = 0; visited < elementLimit && !queue.empty(); ++visited) {
        const auto [e, depth] = queue.front();
        queue.pop_front();
        // Both lists are read before the loop starts, even when the first one yields the answer.
        for (const auto& list : {tree.selectedChildren(e), tree.selectedRows(e)}) {
            if (!list) continue;
            const size_t n = std::min(list->size(), size_t(kEntriesPerList));
            for (size_t i = 0; i < n; ++i)
                if (auto url = firstFileURL(tree, (*list)[i], kSubtreeElements)) return url;
        }
        if (tree.isSelected(e))
            if (auto url = firstFileURL(tree, e, kSubtreeElements)) return url;
        // Elements at the depth limit are still examined, but their children are not queued: a
        // limit of 4 covers levels 0 to 4.
        if (depth < depthLimit)
            if (const auto next = tree.children(e))
                for (const auto& child : *next) queue.emplace_back(child, depth + 1);
    }
    return std::nullopt;
}

std::optional<QUrl> FileManagerSelection::scanWindowSelection(AccessibleTree& tree,
                                                              const AccessibleElement& window) {
    std::deque<AccessibleElement> queue{window};
    for (int visited = 0; visited < kWindowElements && !queue.empty(); ++visited) {
        const AccessibleElement e = queue.front();
        queue.pop_front();
        // Unlike searchSelection, this wants the address on the selected element itself, not
        // beneath it, and has no depth bound.
        if (tree.isSelected(e))
            if (auto url = tree.fileURL(e)) return url;
        if (const auto selected = tree.selectedChildren(e))
            for (const auto& entry : *selected)
                if (auto url = tree.fileURL(entry)) return url;
        if (const auto next = tree.children(e))
            queue.insert(queue.end(), next->begin(), next->end());
    }
    return std::nullopt;
}

std::optional<QUrl> FileManagerSelection::viaAccessibility(AccessibleTree& tree) {
    QElapsedTimer elapsed;
    elapsed.start();
    // A lambda, so that each early return still reaches the timing log below.
    const auto result = [&]() -> std::optional<QUrl> {
        if (const auto focused = tree.focusedElement())
            if (auto url = searchSelection(tree, *focused, kFocusedDepth, kFocusedElements))
                return url;
        const auto window = tree.focusedWindow();
        if (!window) return std::nullopt;
        if (const auto children = tree.children(*window)) {
            for (const auto& child : *children) {
                const auto role = tree.role(child);
                if (!role || *role != QLatin1String(AccessibleTree::kSplitPaneRole)) continue;
                const auto panes = tree.children(child);
                if (panes && !panes->empty())
                    if (auto url = searchSelection(tree, panes->back(), kPaneDepth, kPaneElements))
                        return url;
                // Stops at the first split pane even when it gave nothing; the window walk covers
                // the rest.
                break;
            }
        }
        if (auto url = scanWindowSelection(tree, *window)) return url;
        return tree.shownFolder(*window);
    }();
    debugLog(QStringLiteral("capture: AX selection scan %1ms").arg(elapsed.elapsed()));
    return result;
}

}  // namespace skimbolt
