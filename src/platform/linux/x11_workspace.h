#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QThreadPool>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/lifetime_guard.h"
#include "platform/linux/x11_window_model.h"
#include "platform/workspace.h"

namespace skimbolt {

// The workspace on an X11 desktop with an EWMH window manager: applications are the processes
// behind the managed windows (_NET_CLIENT_LIST, _NET_WM_PID, WM_CLASS), the front one owns
// _NET_ACTIVE_WINDOW, all read from the live window model; activation is the pager's
// _NET_ACTIVE_WINDOW request, hiding the ICCCM iconify request. Files and applications are
// opened through GIO on a worker of their own, one after the other: GIO waits for the process
// it spawns. Main thread only.
class X11Connection;
class X11WindowAccess;

class X11Workspace final : public Workspace {
public:
    // Without a connection every window query is empty and every window request fails.
    X11Workspace(X11Connection* connection, X11WindowAccess& windows, X11WindowModel& model);

    std::vector<RunningApp> runningApplications() override;
    std::optional<RunningApp> frontmostApplication() override;
    bool isHidden(const RunningApp& app) override;
    bool isTerminated(const RunningApp& app) override;

    std::optional<ApplicationEntry> applicationEntry(const QString& path) override;
    std::optional<ApplicationEntry> applicationWithId(const QString& id) override;
    std::optional<ApplicationEntry> applicationToOpen(const QString& path) override;

    void openFile(const QString& path, Completion completion) override;
    void launchApplication(const ApplicationEntry& entry, const QList<QUrl>& urls,
                           Completion completion) override;
    bool openURL(const QUrl& url) override;

    bool activate(const RunningApp& app, bool allWindows) override;
    bool hide(const RunningApp& app) override;
    WindowResult minimizeFrontWindow(const RunningApp& app) override;
    WindowResult restoreLastMinimizedWindow(const RunningApp& app) override;

private:
    // The ordinary windows of every process of the application, front to back.
    std::vector<const X11WindowModel::Window*> applicationWindows(const RunningApp& app);
    // A startup-notification id for a program started at the user's action at `time`,
    // announced to the window manager.
    QByteArray startupId(const QString& name, xcb_timestamp_t time);
    // Hands `then` a startup id of the user's action being handled now and its time; none
    // without a display.
    void withStartupId(const QString& name,
                       std::function<void(const QByteArray&, xcb_timestamp_t)> then);
    // Activates, with the user's time, the first ordinary window of the entry's application that
    // appears or changes its title in the next seconds, unless it is active already; set the
    // flag to stop watching.
    std::shared_ptr<bool> raiseWhenShown(const QString& entryPath, xcb_timestamp_t time);
    // Sends the window manager's activation requests for the windows, in order, with the time
    // of the key press being handled, else a server time asked without waiting for it.
    void postActivations(std::vector<uint32_t> windows);
    // Runs a launch on the launches' worker.
    void launchLater(std::function<void()> launch);

    X11Connection* x_;
    X11WindowAccess& windows_;
    X11WindowModel& model_;
    LifetimeGuard lifetime_;
    QThreadPool launches_;
};

}  // namespace skimbolt
