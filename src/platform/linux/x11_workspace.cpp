#include "platform/linux/x11_workspace.h"

#include "platform/linux/gio_applications.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_icccm.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <signal.h>

namespace skimbolt {

namespace {

constexpr uint32_t kSourcePager = 2;  // a request on the user's behalf, not an application's
constexpr uint32_t kIconicState = 3;

// GIO marks each process it launches with the entry it came from; that names the
// application exactly when the window's process is the one GIO started.
QString launchedDesktopFile(pid_t pid) {
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QList<QByteArray> variables = file.readAll().split('\0');
    QByteArray desktopFile;
    QByteArray launchedPid;
    for (const QByteArray& variable : variables) {
        if (variable.startsWith("GIO_LAUNCHED_DESKTOP_FILE="))
            desktopFile = variable.mid(int(std::strlen("GIO_LAUNCHED_DESKTOP_FILE=")));
        else if (variable.startsWith("GIO_LAUNCHED_DESKTOP_FILE_PID="))
            launchedPid = variable.mid(int(std::strlen("GIO_LAUNCHED_DESKTOP_FILE_PID=")));
    }
    if (desktopFile.isEmpty() || launchedPid.toLongLong() != pid) return {};
    return QString::fromLocal8Bit(desktopFile);
}

QString executableOf(pid_t pid) {
    return QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
}

void deliver(Workspace::Completion completion, std::optional<QString> error) {
    if (!completion) return;
    QTimer::singleShot(0, QCoreApplication::instance(),
                       [completion = std::move(completion), error = std::move(error)] {
                           completion(error);
                       });
}

}  // namespace

struct X11Workspace::Connection {
    xcb_connection_t* xcb = nullptr;
    xcb_ewmh_connection_t ewmh{};
    int screen = 0;
    xcb_window_t root = 0;
    xcb_atom_t wmChangeState = XCB_ATOM_NONE;

    ~Connection() {
        xcb_ewmh_connection_wipe(&ewmh);
        if (xcb) xcb_disconnect(xcb);
    }
};

X11Workspace::X11Workspace() = default;
X11Workspace::~X11Workspace() = default;

X11Workspace::Connection* X11Workspace::connection() {
    if (connection_ || triedToConnect_) return connection_.get();
    triedToConnect_ = true;
    if (!std::getenv("DISPLAY")) return nullptr;
    auto made = std::make_unique<Connection>();
    made->xcb = xcb_connect(nullptr, &made->screen);
    if (xcb_connection_has_error(made->xcb)) return nullptr;
    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(made->xcb, &made->ewmh);
    if (!cookies || !xcb_ewmh_init_atoms_replies(&made->ewmh, cookies, nullptr)) return nullptr;
    made->root = made->ewmh.screens[made->screen]->root;
    const char name[] = "WM_CHANGE_STATE";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        made->xcb, xcb_intern_atom(made->xcb, 0, sizeof name - 1, name), nullptr);
    if (atom) {
        made->wmChangeState = atom->atom;
        std::free(atom);
    }
    connection_ = std::move(made);
    return connection_.get();
}

std::vector<X11Workspace::Window> X11Workspace::clientList(bool stacking) {
    Connection* c = connection();
    if (!c) return {};
    xcb_ewmh_get_windows_reply_t reply;
    const auto cookie = stacking ? xcb_ewmh_get_client_list_stacking(&c->ewmh, c->screen)
                                 : xcb_ewmh_get_client_list(&c->ewmh, c->screen);
    if (!xcb_ewmh_get_windows_reply(&c->ewmh, cookie, &reply, nullptr)) return {};
    std::vector<Window> windows(reply.windows, reply.windows + reply.windows_len);
    xcb_ewmh_get_windows_reply_wipe(&reply);
    return windows;
}

std::optional<pid_t> X11Workspace::windowPid(Window window) {
    Connection* c = connection();
    if (!c) return std::nullopt;
    uint32_t pid = 0;
    if (!xcb_ewmh_get_wm_pid_reply(&c->ewmh, xcb_ewmh_get_wm_pid(&c->ewmh, window), &pid,
                                   nullptr) ||
        pid == 0)
        return std::nullopt;
    return pid_t(pid);
}

bool X11Workspace::isNormal(Window window) {
    Connection* c = connection();
    if (!c) return false;
    xcb_ewmh_get_atoms_reply_t types;
    if (xcb_ewmh_get_wm_window_type_reply(&c->ewmh, xcb_ewmh_get_wm_window_type(&c->ewmh, window),
                                          &types, nullptr)) {
        bool normal = false;
        for (uint32_t i = 0; i < types.atoms_len; ++i)
            if (types.atoms[i] == c->ewmh._NET_WM_WINDOW_TYPE_NORMAL) normal = true;
        xcb_ewmh_get_atoms_reply_wipe(&types);
        return normal;
    }
    // Without a type, a window that is nobody's dialog counts as ordinary.
    xcb_window_t owner = XCB_NONE;
    return !xcb_icccm_get_wm_transient_for_reply(
               c->xcb, xcb_icccm_get_wm_transient_for(c->xcb, window), &owner, nullptr) ||
           owner == XCB_NONE;
}

bool X11Workspace::isMinimized(Window window) {
    Connection* c = connection();
    if (!c) return false;
    xcb_ewmh_get_atoms_reply_t states;
    if (!xcb_ewmh_get_wm_state_reply(&c->ewmh, xcb_ewmh_get_wm_state(&c->ewmh, window), &states,
                                     nullptr))
        return false;
    bool hidden = false;
    for (uint32_t i = 0; i < states.atoms_len; ++i)
        if (states.atoms[i] == c->ewmh._NET_WM_STATE_HIDDEN) hidden = true;
    xcb_ewmh_get_atoms_reply_wipe(&states);
    return hidden;
}

std::vector<X11Workspace::Window> X11Workspace::normalWindows(pid_t pid) {
    std::vector<Window> result;
    for (const Window window : clientList(true))
        if (windowPid(window) == pid && isNormal(window)) result.push_back(window);
    return result;
}

RunningApp X11Workspace::applicationOf(pid_t pid, Window window) {
    Connection* c = connection();
    RunningApp app;
    app.pid = pid;
    app.exe = executableOf(pid);
    app.desktopFile = launchedDesktopFile(pid);
    if (c) {
        xcb_icccm_get_wm_class_reply_t wmClass;
        if (xcb_icccm_get_wm_class_reply(c->xcb, xcb_icccm_get_wm_class(c->xcb, window), &wmClass,
                                         nullptr)) {
            app.wmClass = QString::fromLocal8Bit(wmClass.class_name);
            xcb_icccm_get_wm_class_reply_wipe(&wmClass);
        }
    }
    app.name = app.wmClass;
    app.appId = app.wmClass;
    if (!app.desktopFile.isEmpty()) {
        if (const auto entry = GioApplications::entryAtPath(app.desktopFile)) {
            app.appId = entry->id;
            if (!entry->name.isEmpty()) app.name = entry->name;
        }
    }
    return app;
}

std::vector<RunningApp> X11Workspace::runningApplications() {
    std::vector<RunningApp> apps;
    for (const Window window : clientList(false)) {
        const auto pid = windowPid(window);
        if (!pid) continue;
        bool known = false;
        for (const RunningApp& app : apps) known = known || app.pid == *pid;
        if (!known) apps.push_back(applicationOf(*pid, window));
    }
    return apps;
}

std::optional<RunningApp> X11Workspace::frontmostApplication() {
    Connection* c = connection();
    if (!c) return std::nullopt;
    xcb_window_t active = XCB_NONE;
    if (!xcb_ewmh_get_active_window_reply(&c->ewmh, xcb_ewmh_get_active_window(&c->ewmh, c->screen),
                                          &active, nullptr) ||
        active == XCB_NONE)
        return std::nullopt;
    const auto pid = windowPid(active);
    if (!pid) return std::nullopt;
    return applicationOf(*pid, active);
}

bool X11Workspace::isHidden(const RunningApp& app) {
    for (const Window window : normalWindows(app.pid))
        if (!isMinimized(window)) return false;
    return true;
}

bool X11Workspace::isTerminated(const RunningApp& app) {
    if (app.pid <= 0) return true;
    if (::kill(app.pid, 0) != 0 && errno == ESRCH) return true;
    // The same id may now belong to another program.
    return !app.exe.isEmpty() && executableOf(app.pid) != app.exe;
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

bool X11Workspace::openURL(const QUrl& url) { return !GioApplications::openWithDefault(url); }

int X11Workspace::requestActivation(Window window) {
    Connection* c = connection();
    if (!c) return -1;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = c->ewmh._NET_ACTIVE_WINDOW;
    event.data.data32[0] = kSourcePager;
    event.data.data32[1] = XCB_CURRENT_TIME;
    const auto cookie = xcb_send_event_checked(
        c->xcb, 0, c->root,
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&event));
    xcb_generic_error_t* error = xcb_request_check(c->xcb, cookie);
    if (!error) return 0;
    const int code = error->error_code;
    std::free(error);
    return code;
}

int X11Workspace::requestIconify(Window window) {
    Connection* c = connection();
    if (!c || c->wmChangeState == XCB_ATOM_NONE) return -1;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = c->wmChangeState;
    event.data.data32[0] = kIconicState;
    const auto cookie = xcb_send_event_checked(
        c->xcb, 0, c->root,
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&event));
    xcb_generic_error_t* error = xcb_request_check(c->xcb, cookie);
    if (!error) return 0;
    const int code = error->error_code;
    std::free(error);
    return code;
}

bool X11Workspace::activate(const RunningApp& app, bool allWindows) {
    const std::vector<Window> windows = normalWindows(app.pid);
    if (windows.empty()) return false;
    if (!allWindows) {
        // The top window on screen, else the top minimised one.
        for (auto it = windows.rbegin(); it != windows.rend(); ++it)
            if (!isMinimized(*it)) return requestActivation(*it) == 0;
        return requestActivation(windows.back()) == 0;
    }
    // Bottom first, so the window that was on top ends on top and active.
    bool any = false;
    for (const Window window : windows) any = requestActivation(window) == 0 || any;
    return any;
}

bool X11Workspace::hide(const RunningApp& app) {
    bool ok = true;
    for (const Window window : normalWindows(app.pid))
        if (!isMinimized(window)) ok = requestIconify(window) == 0 && ok;
    return ok;
}

Workspace::WindowResult X11Workspace::minimizeFrontWindow(const RunningApp& app) {
    const std::vector<Window> windows = normalWindows(app.pid);
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (isMinimized(*it)) continue;
        if (const int code = requestIconify(*it))
            return {WindowResult::Kind::failed, QStringLiteral("X error %1").arg(code)};
        return {WindowResult::Kind::done, {}};
    }
    return {WindowResult::Kind::nothingToDo, {}};
}

Workspace::WindowResult X11Workspace::restoreLastMinimizedWindow(const RunningApp& app) {
    // Front to back, the last minimised window is the lowest in the stack.
    for (const Window window : normalWindows(app.pid)) {
        if (!isMinimized(window)) continue;
        if (const int code = requestActivation(window))
            return {WindowResult::Kind::failed, QStringLiteral("X error %1").arg(code)};
        return {WindowResult::Kind::done, {}};
    }
    return {WindowResult::Kind::nothingToDo, {}};
}

Workspace& Workspace::shared() {
    static X11Workspace workspace;
    return workspace;
}

}  // namespace skimbolt
