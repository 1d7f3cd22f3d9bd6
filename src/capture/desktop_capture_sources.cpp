/*
 * Answers the capture card's questions from the running desktop by handing them to the accessible
 * tree, the browser tabs, the window list and the selection copier. The object has no fields, and
 * the accessible tree is opened anew for each read. A tree that cannot be opened gives an empty
 * result.
 */
#include <QThreadPool>

#include "capture/capture_sources.h"
#include "capture/file_manager_selection.h"
#include "core/browser_tabs.h"
#include "platform/accessible_tree.h"

namespace skimbolt {

namespace {

class DesktopCaptureSources final : public CaptureSources {
public:
    void runInBackground(std::function<void()> work) override {
        // Jobs share the global pool's limited threads, so one waits in the queue while all are
        // busy.
        QThreadPool::globalInstance()->start(std::move(work));
    }
    std::optional<QString> documentAddress(const RunningApp& app) override {
        const auto tree = AccessibleTree::open(app.pid);
        if (!tree) return std::nullopt;
        return tree->documentAddress();
    }
    std::optional<QUrl> fileManagerSelection(const RunningApp& app) override {
        const auto tree = AccessibleTree::open(app.pid);
        if (!tree) return std::nullopt;
        return FileManagerSelection::viaAccessibility(*tree);
    }
    std::vector<BrowserTab> browserTabs(const RunningApp& app) override {
        return BrowserTabs::shared().tabs(app, true);
    }
    std::optional<AppWindows::Info> frontWindow(const RunningApp& app) override {
        const std::vector<AppWindows::Info> windows = AppWindows::standardWindows(app);
        // The value is an index into `windows`, so 0 is a valid hit.
        const std::optional<size_t> focused = AppWindows::isFocused(app, windows);
        if (!focused) return std::nullopt;
        return windows[*focused];
    }
    void copySelection(pid_t pid, SelectionCopier::Done done) override {
        SelectionCopier::shared().copyFile(pid, std::move(done));
    }
};

}  // namespace

CaptureSources& CaptureSources::desktop() {
    // Built on the first call; later calls return the same object.
    static DesktopCaptureSources sources;
    return sources;
}

}  // namespace skimbolt
