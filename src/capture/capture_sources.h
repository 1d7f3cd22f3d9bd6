#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <vector>

#include "core/app_windows.h"
#include "platform/browser_scripting.h"
#include "platform/running_app.h"
#include "platform/selection_copier.h"

namespace skimbolt {

// Where the capture card's slow candidates come from. The reads block on other applications,
// so the card starts them with runInBackground and takes their results back on the main thread.
class CaptureSources {
public:
    virtual ~CaptureSources() = default;

    // Runs blocking work on a worker thread.
    virtual void runInBackground(std::function<void()> work) = 0;
    // Worker thread: the address of the document the application's active window shows.
    virtual std::optional<QString> documentAddress(const RunningApp& app) = 0;
    // Worker thread: the file manager's selected item, else its shown folder, from its
    // accessible tree; none when the tree cannot be read.
    virtual std::optional<QUrl> fileManagerSelection(const RunningApp& app) = 0;
    // Worker thread: the browser's tabs (each window's current one marked active).
    virtual std::vector<BrowserTab> browserTabs(const RunningApp& app) = 0;
    // Main thread: the application's window that holds the focus, else its front window.
    virtual std::optional<AppWindows::Info> frontWindow(const RunningApp& app) = 0;
    // Main thread: the file manager's selection copied with Ctrl+C, the clipboard restored.
    virtual void copySelection(pid_t pid, SelectionCopier::Done done) = 0;

    // The desktop's: AT-SPI, the browsers' DevTools and the clipboard.
    static CaptureSources& desktop();
};

}  // namespace skimbolt
