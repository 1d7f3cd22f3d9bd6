#include "platform/linux/x11_workspace.h"

#include <signal.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>
#include <cerrno>

#include "platform/linux/gio_applications.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_running_apps.h"
#include "platform/linux/x11_window_access.h"

namespace skimbolt {

namespace {

constexpr uint32_t kSourcePager = 2;  // a request on the user's behalf, not an application's

void deliver(Workspace::Completion completion, std::optional<QString> error) {
    if (!completion) return;
    QTimer::singleShot(
        0, QCoreApplication::instance(),
        [completion = std::move(completion), error = std::move(error)] { completion(error); });
}

QString xError(int code) {
    return QStringLiteral("X error %1").arg(code);
}

}  // namespace

X11Workspace::X11Workspace(X11Connection* connection, X11WindowAccess& windows)
    : x_(connection), windows_(windows) {}

std::vector<RunningApp> X11Workspace::runningApplications() {
    std::vector<RunningApp> apps;
    if (!x_) return apps;
    const auto clients = x_->cardinals(x_->root(), x_->atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    if (!clients) return apps;
    for (const uint32_t window : *clients) {
        const auto pid = X11RunningApps::windowPid(*x_, window);
        if (!pid) continue;
        bool known = false;
        for (const RunningApp& app : apps) known = known || app.pid == *pid;
        if (known) continue;
        if (auto app = X11RunningApps::forWindow(*x_, window)) apps.push_back(*app);
    }
    return apps;
}

std::optional<RunningApp> X11Workspace::frontmostApplication() {
    if (!x_) return std::nullopt;
    const xcb_window_t active = windows_.activeWindow();
    if (active == XCB_WINDOW_NONE) return std::nullopt;
    return X11RunningApps::forWindow(*x_, active);
}

std::vector<uint32_t> X11Workspace::normalWindows(pid_t pid) {
    std::vector<uint32_t> result;
    for (const WindowId window : windows_.windows(pid).value_or(std::vector<WindowId>{}))
        if (windows_.isStandard(window).value_or(false)) result.push_back(uint32_t(window));
    return result;
}

bool X11Workspace::isHidden(const RunningApp& app) {
    for (const uint32_t window : normalWindows(app.pid))
        if (!windows_.isMinimized(window).value_or(true)) return false;
    return true;
}

bool X11Workspace::isTerminated(const RunningApp& app) {
    if (app.pid <= 0) return true;
    if (::kill(app.pid, 0) != 0 && errno == ESRCH) return true;
    // The same id may now belong to another program.
    return !app.exe.isEmpty() &&
           QFileInfo(QStringLiteral("/proc/%1/exe").arg(app.pid)).symLinkTarget() != app.exe;
}

std::optional<ApplicationEntry> X11Workspace::applicationEntry(const QString& path) {
    return GioApplications::entryAtPath(path);
}

std::optional<ApplicationEntry> X11Workspace::applicationWithId(const QString& id) {
    return GioApplications::entryWithId(id);
}

std::optional<ApplicationEntry> X11Workspace::applicationToOpen(const QString& path) {
    return GioApplications::defaultEntryFor(path);
}

void X11Workspace::openFile(const QString& path, Completion completion) {
    deliver(std::move(completion), GioApplications::openWithDefault(QUrl::fromLocalFile(path)));
}

void X11Workspace::launchApplication(const ApplicationEntry& entry, const QList<QUrl>& urls,
                                     Completion completion) {
    deliver(std::move(completion), GioApplications::launch(entry, urls));
}

bool X11Workspace::openURL(const QUrl& url) {
    return !GioApplications::openWithDefault(url);
}

int X11Workspace::requestActivation(uint32_t window) {
    if (!x_) return X11WindowAccess::kNoDisplay;
    return x_->sendRootMessage(window, x_->atom("_NET_ACTIVE_WINDOW"),
                               {kSourcePager, x_->serverTime(), windows_.activeWindow()});
}

bool X11Workspace::activate(const RunningApp& app, bool allWindows) {
    const std::vector<uint32_t> windows = normalWindows(app.pid);
    if (windows.empty()) return false;
    if (!allWindows) {
        // The front window on screen, else the front minimised one.
        for (const uint32_t window : windows)
            if (!windows_.isMinimized(window).value_or(false))
                return requestActivation(window) == 0;
        return requestActivation(windows.front()) == 0;
    }
    // Back to front, so the window that was in front ends in front and active.
    bool any = false;
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        any = requestActivation(*it) == 0 || any;
    return any;
}

bool X11Workspace::hide(const RunningApp& app) {
    bool ok = true;
    for (const uint32_t window : normalWindows(app.pid))
        if (!windows_.isMinimized(window).value_or(false))
            ok = windows_.setMinimized(window, true) == 0 && ok;
    return ok;
}

Workspace::WindowResult X11Workspace::minimizeFrontWindow(const RunningApp& app) {
    for (const uint32_t window : normalWindows(app.pid)) {
        if (windows_.isMinimized(window).value_or(false)) continue;
        if (const int code = windows_.setMinimized(window, true))
            return {WindowResult::Kind::failed, xError(code)};
        return {WindowResult::Kind::done, {}};
    }
    return {WindowResult::Kind::nothingToDo, {}};
}

Workspace::WindowResult X11Workspace::restoreLastMinimizedWindow(const RunningApp& app) {
    const std::vector<uint32_t> windows = normalWindows(app.pid);
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (!windows_.isMinimized(*it).value_or(false)) continue;
        if (const int code = requestActivation(*it))
            return {WindowResult::Kind::failed, xError(code)};
        return {WindowResult::Kind::done, {}};
    }
    return {WindowResult::Kind::nothingToDo, {}};
}

Workspace& Workspace::shared() {
    static X11Workspace* workspace =
        new X11Workspace(X11Connection::main(), X11WindowAccess::shared());
    return *workspace;
}

}  // namespace skimbolt
