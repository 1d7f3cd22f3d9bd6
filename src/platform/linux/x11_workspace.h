#pragma once

#include "platform/workspace.h"

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace skimbolt {

// The workspace on an X11 desktop with an EWMH window manager: applications are the processes
// behind the managed windows (_NET_CLIENT_LIST, _NET_WM_PID, WM_CLASS), the front one owns
// _NET_ACTIVE_WINDOW; activation is the pager's _NET_ACTIVE_WINDOW request, hiding the ICCCM
// iconify request. Files and applications are opened through GIO. Main thread only.
class X11Workspace final : public Workspace {
public:
    // Connects to $DISPLAY on first use; without a display every window query is empty and
    // every window request fails.
    X11Workspace();
    ~X11Workspace() override;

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
    struct Connection;
    using Window = uint32_t;

    Connection* connection();
    std::vector<Window> clientList(bool stacking);
    std::optional<pid_t> windowPid(Window window);
    bool isNormal(Window window);
    bool isMinimized(Window window);
    // The process's ordinary windows, bottom of the stack first.
    std::vector<Window> normalWindows(pid_t pid);
    RunningApp applicationOf(pid_t pid, Window window);
    // 0 when the request went through, else the X error code.
    int requestActivation(Window window);
    int requestIconify(Window window);

    std::unique_ptr<Connection> connection_;
    bool triedToConnect_ = false;
};

}  // namespace skimbolt
