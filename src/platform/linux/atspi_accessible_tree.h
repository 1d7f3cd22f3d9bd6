#pragma once

#include <QHash>
#include <atomic>

#include "platform/accessible_tree.h"
#include "platform/linux/atspi_client.h"

namespace skimbolt {

// One application's tree over AT-SPI on a private bus connection, for one worker thread.
// Calls time out after a short while, and after one time-out the application is not asked
// again.
class AtspiAccessibleTree final : public AccessibleTree {
public:
    static constexpr int kCallTimeoutMs = 400;
    // Bounds of the searches for the focused element, the location field and the document.
    static constexpr int kSearchDepth = 10;
    static constexpr int kSearchNodes = 400;

    // None when there is no accessibility bus or the process is not on it.
    static std::unique_ptr<AtspiAccessibleTree> open(pid_t pid);

    std::optional<AccessibleElement> focusedWindow() override;
    std::optional<AccessibleElement> focusedElement() override;
    std::optional<std::vector<AccessibleElement>> children(const AccessibleElement& e) override;
    std::optional<QString> role(const AccessibleElement& e) override;
    bool isSelected(const AccessibleElement& e) override;
    std::optional<std::vector<AccessibleElement>> selectedChildren(
        const AccessibleElement& e) override;
    std::optional<std::vector<AccessibleElement>> selectedRows(const AccessibleElement& e) override;
    std::optional<int> selectedChildCount(const AccessibleElement& e) override;
    std::optional<int> selectedRowCount(const AccessibleElement& e) override;
    std::optional<QUrl> fileURL(const AccessibleElement& e) override;
    std::optional<QUrl> shownFolder(const AccessibleElement& window) override;
    std::optional<QString> documentAddress() override;

private:
    explicit AtspiAccessibleTree(QString connectionName);
    // The first element of the window's tree (breadth first, bounded) that `accept` takes.
    template <class Accept>
    std::optional<AccessibleElement> find(const AccessibleElement& window, Accept accept);
    std::optional<QString> label(const AccessibleElement& e);

    AtspiClient client_;
    AccessibleElement app_;
    std::optional<std::optional<AccessibleElement>> window_;
    QHash<QString, std::optional<QUrl>> folders_;  // by window path
};

}  // namespace skimbolt
