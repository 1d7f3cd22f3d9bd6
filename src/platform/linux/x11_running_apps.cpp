/*
 * Works out which application owns a window, and what the window is called, from its properties.
 * The process id decides whether there is an answer at all; the class pair and the executable then
 * look up a catalog entry, whose values replace the plain defaults.
 */
#include "platform/linux/x11_running_apps.h"

#include <QFileInfo>

#include "platform/application_index.h"
#include "platform/linux/x11_connection.h"

namespace skimbolt::X11RunningApps {

std::optional<pid_t> windowPid(X11Connection& x, xcb_window_t window) {
    const auto pid = x.cardinal(window, x.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
    // A process id of 0 counts as none.
    if (!pid || *pid == 0) return std::nullopt;
    return pid_t(*pid);
}

std::optional<std::pair<QString, QString>> wmClass(X11Connection& x, xcb_window_t window) {
    const auto value = x.bytes(window, XCB_ATOM_WM_CLASS);
    if (!value) return std::nullopt;
    return splitWmClass(value->first);
}

// Bytes "xterm\0XTerm\0" give ("xterm", "XTerm"): the second part is cut at its own NUL. Text
// without a NUL becomes the first part and leaves the second empty.
std::pair<QString, QString> splitWmClass(const std::string& text) {
    const size_t split = text.find('\0');
    if (split == std::string::npos) return std::make_pair(QString::fromLocal8Bit(text), QString());
    std::string second = text.substr(split + 1);
    if (const size_t end = second.find('\0'); end != std::string::npos) second.resize(end);
    return std::make_pair(QString::fromLocal8Bit(text.substr(0, split)),
                          QString::fromLocal8Bit(second));
}

std::optional<QString> windowTitle(X11Connection& x, xcb_window_t window) {
    return TitleRead(x, window).title();
}

// Both asked before either answer is read: one round trip.
TitleRead::TitleRead(X11Connection& x, xcb_window_t window)
    : x_(x),
      modern_(x.connection(), window, x.atom("_NET_WM_NAME"), XCB_GET_PROPERTY_TYPE_ANY, 16384),
      legacy_(x.connection(), window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 16384) {}

std::optional<QString> TitleRead::title() {
    const auto name = modern_.bytes();
    // An empty modern name falls through to the legacy one. If that is missing too, the title is
    // empty rather than absent, since the window did have the property.
    if (name && !name->first.empty())
        return QString::fromUtf8(name->first.data(), qsizetype(name->first.size()));
    const auto old = legacy_.bytes();
    if (!old) return name ? std::optional<QString>(QString()) : std::nullopt;
    if (old->second == x_.atom("UTF8_STRING"))
        return QString::fromUtf8(old->first.data(), qsizetype(old->first.size()));
    return QString::fromLatin1(old->first.data(), qsizetype(old->first.size()));
}

RunningApp describe(pid_t pid, const QString& wmClass, const QString& wmInstance) {
    RunningApp app;
    app.pid = pid;
    app.wmClass = wmClass;
    app.wmInstance = wmInstance;
    // The link target is empty when the process has gone or its link can't be read; the lookup
    // then rests on the class pair.
    app.exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    // The class stands in for id and name until an entry is found; an entry without a name keeps
    // it.
    app.appId = wmClass;
    app.name = wmClass;
    const auto catalog = ApplicationIndex::shared().catalog();
    if (const ApplicationEntry* entry = catalog->forWindow(wmClass, wmInstance, app.exe)) {
        app.appId = entry->id;
        if (!entry->name.isEmpty()) app.name = entry->name;
        app.desktopFile = entry->path;
    }
    if (app.name.isEmpty()) app.name = QFileInfo(app.exe).fileName();
    return app;
}

std::optional<RunningApp> forWindow(X11Connection& x, xcb_window_t window) {
    const auto pid = windowPid(x, window);
    if (!pid) return std::nullopt;
    const auto classes = wmClass(x, window);
    if (!classes) return describe(*pid, QString(), QString());
    // wmClass() gives the instance first, while describe() takes the class first.
    return describe(*pid, classes->second, classes->first);
}

}  // namespace skimbolt::X11RunningApps
