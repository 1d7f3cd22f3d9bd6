#include "platform/linux/x11_running_apps.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <QFileInfo>

#include "platform/application_entry.h"
#include "platform/linux/x11_connection.h"

namespace skimbolt::X11RunningApps {

namespace {

QString fromUtf8(const char* text) {
    return text ? QString::fromUtf8(text) : QString();
}

struct Entry {
    QString id;
    QString name;
    QString file;
};

// The desktop entry the window names most strongly: by window class, then by id, then by
// executable; the first entry of each strength wins.
std::optional<Entry> findEntry(const QString& wmClass, const QString& wmInstance,
                               const QString& exe) {
    GList* all = g_app_info_get_all();
    std::optional<Entry> best;
    auto strength = ApplicationEntry::Match::none;
    for (GList* node = all; node; node = node->next) {
        auto* info = G_APP_INFO(node->data);
        if (!G_IS_DESKTOP_APP_INFO(info)) continue;
        auto* desktop = G_DESKTOP_APP_INFO(info);
        ApplicationEntry entry;
        entry.id = fromUtf8(g_app_info_get_id(info));
        if (entry.id.endsWith(QLatin1String(".desktop"))) entry.id.chop(8);
        entry.startupWMClass = fromUtf8(g_desktop_app_info_get_startup_wm_class(desktop));
        entry.executable = fromUtf8(g_app_info_get_executable(info));
        const auto match = entry.match(wmClass, wmInstance, exe);
        if (match <= strength) continue;
        strength = match;
        best = Entry{entry.id, fromUtf8(g_app_info_get_name(info)),
                     fromUtf8(g_desktop_app_info_get_filename(desktop))};
    }
    g_list_free_full(all, g_object_unref);
    return best;
}

}  // namespace

std::optional<pid_t> windowPid(X11Connection& x, xcb_window_t window) {
    const auto pid = x.cardinal(window, x.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
    if (!pid || *pid == 0) return std::nullopt;
    return pid_t(*pid);
}

std::optional<std::pair<QString, QString>> wmClass(X11Connection& x, xcb_window_t window) {
    const auto value = x.bytes(window, XCB_ATOM_WM_CLASS);
    if (!value) return std::nullopt;
    const std::string& text = value->first;
    const size_t split = text.find('\0');
    if (split == std::string::npos) return std::make_pair(QString::fromLocal8Bit(text), QString());
    std::string second = text.substr(split + 1);
    if (const size_t end = second.find('\0'); end != std::string::npos) second.resize(end);
    return std::make_pair(QString::fromLocal8Bit(text.substr(0, split)),
                          QString::fromLocal8Bit(second));
}

RunningApp describe(pid_t pid, const QString& wmClass, const QString& wmInstance) {
    RunningApp app;
    app.pid = pid;
    app.wmClass = wmClass;
    app.wmInstance = wmInstance;
    app.exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    app.appId = wmClass;
    app.name = wmClass;
    if (const auto entry = findEntry(wmClass, wmInstance, app.exe)) {
        app.appId = entry->id;
        if (!entry->name.isEmpty()) app.name = entry->name;
        app.desktopFile = entry->file;
    }
    if (app.name.isEmpty()) app.name = QFileInfo(app.exe).fileName();
    return app;
}

std::optional<RunningApp> forWindow(X11Connection& x, xcb_window_t window) {
    const auto pid = windowPid(x, window);
    if (!pid) return std::nullopt;
    const auto classes = wmClass(x, window);
    if (!classes) return describe(*pid, QString(), QString());
    return describe(*pid, classes->second, classes->first);
}

}  // namespace skimbolt::X11RunningApps
