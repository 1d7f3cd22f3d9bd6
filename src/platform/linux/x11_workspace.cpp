#include "platform/linux/x11_workspace.h"

#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <unordered_map>

#include "platform/application_index.h"
#include "platform/linux/gio_applications.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_running_apps.h"
#include "platform/linux/x11_window_access.h"
#include "platform/linux/x11_window_model.h"
#include "platform/main_thread.h"

namespace skimbolt {

namespace {

// Hands the outcome to the main thread; from the launches' worker too. A launch that failed
// shows no window, and its watch for one (`watch`, raiseWhenShown's) ends.
void deliver(Workspace::Completion completion, std::optional<QString> error,
             std::shared_ptr<bool> watch = nullptr) {
    if (!completion && !watch) return;
    onMain(
        [completion = std::move(completion), error = std::move(error), watch = std::move(watch)] {
            if (error && watch) *watch = true;
            if (completion) completion(error);
        });
}

// How long a window opened for the user is watched for: a cold start of a large program.
constexpr std::chrono::milliseconds kRaiseWatchInterval{50};
constexpr int kRaiseWatchTicks = 300;

QString displayGone() {
    return QStringLiteral("the display connection broke");
}

}  // namespace

X11Workspace::X11Workspace(X11Connection* connection, X11WindowAccess& windows,
                           X11WindowModel& model)
    : x_(connection), windows_(windows), model_(model) {
    // One at a time, in the order asked.
    launches_.setMaxThreadCount(1);
    launches_.setObjectName(QStringLiteral("launches"));
}

std::vector<RunningApp> X11Workspace::runningApplications() {
    return model_.runningApplications();
}

std::optional<RunningApp> X11Workspace::frontmostApplication() {
    const xcb_window_t active = model_.activeWindow();
    if (active == XCB_WINDOW_NONE) return std::nullopt;
    return model_.applicationOf(active);
}

std::vector<const X11WindowModel::Window*> X11Workspace::applicationWindows(const RunningApp& app) {
    std::vector<const X11WindowModel::Window*> result;
    for (const X11WindowModel::Window* window : model_.windowsOfApplication(app))
        if (window->standard) result.push_back(window);
    return result;
}

bool X11Workspace::isHidden(const RunningApp& app) {
    for (const auto* window : applicationWindows(app))
        if (!window->minimized) return false;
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
    return ApplicationIndex::shared().entryAtPath(path);
}

std::optional<ApplicationEntry> X11Workspace::applicationWithId(const QString& id) {
    if (id.isEmpty() || id.contains(QLatin1Char('/'))) return std::nullopt;
    const auto catalog = ApplicationIndex::shared().catalog();
    if (const ApplicationEntry* entry = catalog->withId(id)) return *entry;
    return std::nullopt;
}

std::optional<ApplicationEntry> X11Workspace::applicationToOpen(const QString& path) {
    return GioApplications::defaultEntryFor(path);
}

void X11Workspace::launchLater(std::function<void()> launch) {
    launches_.start(std::move(launch));
}

void X11Workspace::openFile(const QString& path, Completion completion) {
    withStartupId(path, [this, path, completion = std::move(completion)](
                            const QByteArray& id, xcb_timestamp_t time) mutable {
        const auto handler = GioApplications::defaultEntryFor(path);
        auto watch = handler ? raiseWhenShown(handler->path, time) : nullptr;
        launchLater([url = QUrl::fromLocalFile(path), id, watch = std::move(watch),
                     completion = std::move(completion)]() mutable {
            deliver(std::move(completion), GioApplications::openWithDefault(url, id),
                    std::move(watch));
        });
    });
}

void X11Workspace::launchApplication(const ApplicationEntry& entry, const QList<QUrl>& urls,
                                     Completion completion) {
    withStartupId(entry.name, [this, entry, urls, completion = std::move(completion)](
                                  const QByteArray& id, xcb_timestamp_t time) mutable {
        launchLater([entry, urls, id, watch = raiseWhenShown(entry.path, time),
                     completion = std::move(completion)]() mutable {
            deliver(std::move(completion), GioApplications::launch(entry, urls, id),
                    std::move(watch));
        });
    });
}

bool X11Workspace::openURL(const QUrl& url) {
    // Whether something will open it is known at once; the opening itself waits for GIO.
    if (!GioApplications::hasDefaultFor(url)) return false;
    const xcb_timestamp_t pressed = x_ ? x_->eventTime() : 0;
    const QByteArray id = pressed ? startupId(url.host(), pressed) : QByteArray();
    launchLater([url, id] { GioApplications::openWithDefault(url, id); });
    return true;
}

QByteArray X11Workspace::startupId(const QString& name, xcb_timestamp_t time) {
    static unsigned int sequence = 0;
    const QByteArray id = "skimbolt-" + QByteArray::number(::getpid()) + "-" +
                          QByteArray::number(++sequence) + "_TIME" + QByteArray::number(time);
    // Announced, so that a window manager that only trusts ids it has seen begin (KWin) takes
    // the time from it.
    QByteArray quotedName = name.toUtf8();
    quotedName.replace('\\', "\\\\").replace('"', "\\\"");
    x_->postStartupMessage("new: ID=\"" + id + "\" NAME=\"" + quotedName + "\" SCREEN=0");
    x_->flush();
    return id;
}

void X11Workspace::withStartupId(const QString& name,
                                 std::function<void(const QByteArray&, xcb_timestamp_t)> then) {
    if (!x_) {
        then({}, 0);
        return;
    }
    // The key press's time, else (a voice command, a delayed open) the server's now, taken
    // without waiting for it.
    if (const xcb_timestamp_t pressed = x_->eventTime()) {
        then(startupId(name, pressed), pressed);
        return;
    }
    x_->whenServerTime(lifetime_.guard([this, name, then = std::move(then)](xcb_timestamp_t time) {
        then(time ? startupId(name, time) : QByteArray(), time);
    }));
}

std::shared_ptr<bool> X11Workspace::raiseWhenShown(const QString& entryPath, xcb_timestamp_t time) {
    auto cancelled = std::make_shared<bool>(false);
    if (!x_ || !time || entryPath.isEmpty()) return cancelled;
    // The windows there now, with their titles: the result is a new window, or one whose title
    // changes (a file manager that shows the folder in a window it had).
    auto known = std::make_shared<std::unordered_map<xcb_window_t, std::optional<QString>>>();
    for (const X11WindowModel::Window* window : model_.windowsFrontToBack())
        known->emplace(window->id, window->title);
    // A program that already runs opens that window itself, without the id: the window manager
    // may keep it behind the one in front.
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(kRaiseWatchInterval);
    auto ticks = std::make_shared<int>(0);
    const auto isResult = [this, known, entryPath](const X11WindowModel::Window& window) {
        const auto before = known->find(window.id);
        if (!window.standard || (before != known->end() && before->second == window.title))
            return false;
        const auto app = model_.applicationOf(window.id);
        return app && app->desktopFile == entryPath;
    };
    // The window manager brought the result forward itself: the watch is done. Heard at once, so
    // that a window the user brings forward after it is never taken back.
    QObject::connect(&model_, &X11WindowModel::activeWindowChanged, timer,
                     [this, cancelled, isResult, known, entryPath](unsigned int active) {
                         if (const X11WindowModel::Window* window = model_.window(active)) {
                             if (isResult(*window)) *cancelled = true;
                             return;
                         }
                         // Named active before it is listed: a new window all the same.
                         const auto app = model_.applicationOf(active);
                         if (active != XCB_WINDOW_NONE && !known->count(active) && app &&
                             app->desktopFile == entryPath)
                             *cancelled = true;
                     });
    QObject::connect(timer, &QTimer::timeout, timer,
                     [this, alive = lifetime_.watch(), timer, cancelled, ticks, isResult, time] {
                         if (!alive.alive() || *cancelled || ++*ticks > kRaiseWatchTicks) {
                             timer->deleteLater();
                             timer->stop();
                             return;
                         }
                         for (const X11WindowModel::Window* window : model_.windowsFrontToBack()) {
                             if (!isResult(*window)) continue;
                             if (model_.activeWindow() != window->id) {
                                 x_->postRootMessage(
                                     window->id, x_->atom("_NET_ACTIVE_WINDOW"),
                                     {kEwmhSourcePager, time, model_.activeWindow()});
                                 x_->flush();
                             }
                             *cancelled = true;
                             return;
                         }
                     });
    timer->start();
    return cancelled;
}

void X11Workspace::postActivations(std::vector<uint32_t> windows) {
    const auto send = lifetime_.guard([this, windows = std::move(windows)](xcb_timestamp_t time) {
        for (const uint32_t window : windows)
            x_->postRootMessage(window, x_->atom("_NET_ACTIVE_WINDOW"),
                                {kEwmhSourcePager, time, model_.activeWindow()});
        // Sent unchecked in one go: the window manager's answer is the active window changing.
        x_->flush();
    });
    // The time of the key press that asked for it, when there is one: no round trip. Else the
    // server's, taken as it answers: a busy server must not hold the screen meanwhile.
    if (const xcb_timestamp_t pressed = x_->eventTime())
        send(pressed);
    else
        x_->whenServerTime(send);
}

bool X11Workspace::activate(const RunningApp& app, bool allWindows) {
    // A worker (a browser's tab activation) hands the request to the main thread, whose
    // connection and window model these are: it never waits on them itself.
    const QCoreApplication* application = QCoreApplication::instance();
    if (application && QThread::currentThread() != application->thread()) {
        if (!x_) return false;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [this, app, allWindows] { activate(app, allWindows); },
            Qt::QueuedConnection);
        return true;
    }
    const auto windows = applicationWindows(app);
    if (!x_ || windows.empty()) return false;
    std::vector<uint32_t> order;
    if (!allWindows) {
        // The front window on screen, else the front minimised one.
        const auto shown = std::find_if(windows.begin(), windows.end(),
                                        [](const auto* window) { return !window->minimized; });
        order.push_back((shown != windows.end() ? *shown : windows.front())->id);
    } else {
        // Back to front, so the window that was in front ends in front and active.
        for (auto it = windows.rbegin(); it != windows.rend(); ++it) order.push_back((*it)->id);
    }
    postActivations(std::move(order));
    return !xcb_connection_has_error(x_->connection());
}

// Each of these is sent without waiting for the server: a busy one must not hold the screen,
// and the window manager's answer is the windows' state changing in the model.
bool X11Workspace::hide(const RunningApp& app) {
    bool ok = true;
    for (const auto* window : applicationWindows(app))
        if (!window->minimized) ok = windows_.postMinimize(window->id) && ok;
    return ok;
}

Workspace::WindowResult X11Workspace::minimizeFrontWindow(const RunningApp& app) {
    // Cycling goes through the application's windows, whichever process shows them.
    for (const auto* window : applicationWindows(app)) {
        if (window->minimized) continue;
        if (!windows_.postMinimize(window->id)) return {WindowResult::Kind::failed, displayGone()};
        return {WindowResult::Kind::done, {}};
    }
    return {WindowResult::Kind::nothingToDo, {}};
}

Workspace::WindowResult X11Workspace::restoreLastMinimizedWindow(const RunningApp& app) {
    const auto windows = applicationWindows(app);
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (!(*it)->minimized) continue;
        if (!x_) return {WindowResult::Kind::failed, displayGone()};
        postActivations({(*it)->id});
        if (xcb_connection_has_error(x_->connection()))
            return {WindowResult::Kind::failed, displayGone()};
        return {WindowResult::Kind::done, {}};
    }
    return {WindowResult::Kind::nothingToDo, {}};
}

Workspace& Workspace::shared() {
    static X11Workspace* workspace = new X11Workspace(
        X11Connection::main(), X11WindowAccess::shared(), X11WindowModel::shared());
    return *workspace;
}

}  // namespace skimbolt
