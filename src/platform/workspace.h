#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <vector>

#include "platform/application_entry.h"
#include "platform/running_app.h"

namespace skimbolt {

// The desktop's applications, files and windows as the opener needs them (in place of the
// shared workspace): what runs and what is in front, opening and launching, activating and
// hiding an application, minimising and restoring one window. Main thread only.
class Workspace {
public:
    // Delivered on the main thread once an open or launch has started or failed; an error
    // text on failure.
    using Completion = std::function<void(const std::optional<QString>& error)>;

    // What one window request came to.
    struct WindowResult {
        enum class Kind { done, nothingToDo, failed };
        Kind kind = Kind::done;
        QString error;  // for failed
    };

    virtual ~Workspace() = default;

    // Applications with at least one window, in the order the window manager lists them.
    virtual std::vector<RunningApp> runningApplications() = 0;
    // The application of the active window.
    virtual std::optional<RunningApp> frontmostApplication() = 0;
    // Every ordinary window of the application (of any of its processes) is minimised (or it
    // has none on screen).
    virtual bool isHidden(const RunningApp& app) = 0;
    // The process has exited (or its id now belongs to another program).
    virtual bool isTerminated(const RunningApp& app) = 0;

    // The desktop entry in the file at `path`.
    virtual std::optional<ApplicationEntry> applicationEntry(const QString& path) = 0;
    // The installed desktop entry with this desktop-file id.
    virtual std::optional<ApplicationEntry> applicationWithId(const QString& id) = 0;
    // The application the desktop opens this file or folder with.
    virtual std::optional<ApplicationEntry> applicationToOpen(const QString& path) = 0;

    // Opens a file or folder with its default application.
    virtual void openFile(const QString& path, Completion completion) = 0;
    // Starts the application of `entry` with these addresses (none: just starts it).
    virtual void launchApplication(const ApplicationEntry& entry, const QList<QUrl>& urls,
                                   Completion completion) = 0;
    // Opens an address with the desktop's default handler for its scheme.
    virtual bool openURL(const QUrl& url) = 0;

    // Brings the application forward (any of its processes): its front window, or with
    // `allWindows` every ordinary window, minimised ones included. False when the requests
    // failed.
    virtual bool activate(const RunningApp& app, bool allWindows) = 0;
    // Minimises every ordinary window of the application.
    virtual bool hide(const RunningApp& app) = 0;
    // Minimises the application's front window that is not minimised (of any of its
    // processes).
    virtual WindowResult minimizeFrontWindow(const RunningApp& app) = 0;
    // Restores the application's last minimised window (of any of its processes).
    virtual WindowResult restoreLastMinimizedWindow(const RunningApp& app) = 0;

    // The desktop's workspace (X11 and GIO), made on first use.
    static Workspace& shared();
};

}  // namespace skimbolt
