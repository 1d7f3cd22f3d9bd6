#pragma once

#include <QString>
#include <QUrl>
#include <optional>

#include "platform/accessible_tree.h"
#include "platform/running_app.h"

namespace skimbolt {

// The item selected in the desktop's file manager, read from its accessible tree in bounded
// breadth-first walks. Blocks on the file manager: worker threads only.
class FileManagerSelection {
public:
    static constexpr int kFocusedDepth = 4, kFocusedElements = 250;
    static constexpr int kPaneDepth = 5, kPaneElements = 600;
    static constexpr int kWindowElements = 4000;
    static constexpr int kSubtreeElements = 60;
    static constexpr int kEntriesPerList = 4;

    // The application is one of the desktop's file managers (by its window class or id).
    static bool isFileManager(const RunningApp& app);

    // The selected item, else the folder the focused window shows; logs the scan's duration
    // whenever the tree could be read.
    static std::optional<QUrl> viaAccessibility(AccessibleTree& tree);

    // The walks of the scan, one per place it looks.
    static std::optional<QUrl> searchSelection(AccessibleTree& tree, const AccessibleElement& root,
                                               int depthLimit, int elementLimit);
    static std::optional<QUrl> firstFileURL(AccessibleTree& tree, const AccessibleElement& element,
                                            int limit);
    static std::optional<QUrl> scanWindowSelection(AccessibleTree& tree,
                                                   const AccessibleElement& window);
};

}  // namespace skimbolt
