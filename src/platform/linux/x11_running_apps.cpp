#include "platform/linux/x11_running_apps.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <QFileInfo>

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

// The desktop entry whose StartupWMClass names the class, else whose id is the class, else
// whose Exec program is the process's executable.
std::optional<Entry> findEntry(const QString& wmClass, const QString& exe) {
    GList* all = g_app_info_get_all();
    std::optional<Entry> byClass, byId, byExec;
    const QString exeName = QFileInfo(exe).fileName();
    for (GList* node = all; node; node = node->next) {
        auto* info = G_APP_INFO(node->data);
        if (!G_IS_DESKTOP_APP_INFO(info)) continue;
        auto* desktop = G_DESKTOP_APP_INFO(info);
        QString id = fromUtf8(g_app_info_get_id(info));
        if (id.endsWith(QLatin1String(".desktop"))) id.chop(8);
        const Entry entry{id, fromUtf8(g_app_info_get_name(info)),
                          fromUtf8(g_desktop_app_info_get_filename(desktop))};
        const QString startupClass = fromUtf8(g_desktop_app_info_get_startup_wm_class(desktop));
        if (!byClass && !wmClass.isEmpty() && startupClass == wmClass) byClass = entry;
        if (!byId && !wmClass.isEmpty() && id.compare(wmClass, Qt::CaseInsensitive) == 0)
            byId = entry;
        if (!byExec && !exeName.isEmpty()) {
            const QString program = fromUtf8(g_app_info_get_executable(info));
            if (!program.isEmpty() && (program == exe || QFileInfo(program).fileName() == exeName))
                byExec = entry;
        }
    }
    g_list_free_full(all, g_object_unref);
    if (byClass) return byClass;
    if (byId) return byId;
    return byExec;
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

RunningApp describe(pid_t pid, const QString& wmClass) {
    RunningApp app;
    app.pid = pid;
    app.wmClass = wmClass;
    app.exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    app.appId = wmClass;
    app.name = wmClass;
    if (const auto entry = findEntry(wmClass, app.exe)) {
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
    return describe(*pid, classes ? classes->second : QString());
}

}  // namespace skimbolt::X11RunningApps
