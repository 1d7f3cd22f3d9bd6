#pragma once

#include <sys/types.h>

#include <QString>
#include <QUrl>
#include <memory>
#include <optional>
#include <vector>

#include "platform/accessible_element.h"

namespace skimbolt {

// One application's accessible user interface, read the way the capture card needs it: its
// focused window and element, the tree below them, what is selected and which file an item
// stands for. Every read blocks on the application, so one instance serves one worker thread;
// a failed read gives the empty result.
class AccessibleTree {
public:
    // The role name of a pane split in two (a file manager's side bar beside its folder view).
    static constexpr const char* kSplitPaneRole = "split pane";

    virtual ~AccessibleTree() = default;

    // The application's active window.
    virtual std::optional<AccessibleElement> focusedWindow() = 0;
    // The element with the keyboard focus in the active window.
    virtual std::optional<AccessibleElement> focusedElement() = 0;
    virtual std::optional<std::vector<AccessibleElement>> children(const AccessibleElement& e) = 0;
    // The role's name ("frame", "split pane", "list item" …).
    virtual std::optional<QString> role(const AccessibleElement& e) = 0;
    virtual bool isSelected(const AccessibleElement& e) = 0;
    // The children the element's selection holds, in its order.
    virtual std::optional<std::vector<AccessibleElement>> selectedChildren(
        const AccessibleElement& e) = 0;
    // For a table: one element per selected row, in row order.
    virtual std::optional<std::vector<AccessibleElement>> selectedRows(
        const AccessibleElement& e) = 0;
    // How many children the element's selection holds, and how many rows of a table are
    // selected, counted whole (0 for an empty selection); none when the element has no
    // selection, or is no table. The lists above are scans and may stop short.
    virtual std::optional<int> selectedChildCount(const AccessibleElement& e) {
        const auto children = selectedChildren(e);
        return children ? std::optional<int>(int(children->size())) : std::nullopt;
    }
    virtual std::optional<int> selectedRowCount(const AccessibleElement& e) {
        const auto rows = selectedRows(e);
        return rows ? std::optional<int>(int(rows->size())) : std::nullopt;
    }
    // The existing local file the element names (see fileInFolder), in the folder the active
    // window shows.
    virtual std::optional<QUrl> fileURL(const AccessibleElement& e) = 0;
    // The folder a file manager's window shows: its title or its location field, when that is
    // the absolute path of an existing folder.
    virtual std::optional<QUrl> shownFolder(const AccessibleElement& window) = 0;
    // The address of the document the active window shows, as the application reports it.
    virtual std::optional<QString> documentAddress() = 0;

    // The tree of the process on the accessibility bus, on a connection of its own; none when
    // there is no bus or the process is not on it.
    static std::unique_ptr<AccessibleTree> open(pid_t pid);

    // The file an item named `name` stands for in `folder`: the name itself when it is an
    // absolute path, else the name inside the folder; only when that file or folder exists.
    // A name that climbs out of the folder or names a sub-path stands for nothing.
    static std::optional<QUrl> fileInFolder(const QString& folder, const QString& name);
};

}  // namespace skimbolt
