/*
 * Turns GIO's application records into plain ApplicationEntry values and starts programs through
 * GIO. The look-ups pass each desktop entry through entryOf, which copies its texts into Qt
 * strings, so the GIO object can be released before the entry is returned. Both launching calls
 * build their context with launchContext and turn a failure into text with consume; none means
 * success. No state is kept between calls.
 */
#include "platform/linux/gio_applications.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <QFileInfo>

namespace skimbolt::GioApplications {

namespace {

QString text(const char* value) {
    return value ? QString::fromUtf8(value) : QString();
}

ApplicationEntry entryOf(GDesktopAppInfo* info, const QString& fallbackPath) {
    ApplicationEntry entry;
    const char* file = g_desktop_app_info_get_filename(info);
    // The file name is in the locale's encoding, unlike the UTF-8 id and names. An entry without a
    // file takes the fallback, which may be empty.
    entry.path = file ? QString::fromLocal8Bit(file) : fallbackPath;
    entry.id = text(g_app_info_get_id(G_APP_INFO(info)));
    // This comes before the suffix is cut, so both sources of an id end alike: with no id, a path
    // ending in /viewer.desktop gives "viewer.desktop", then "viewer".
    if (entry.id.isEmpty()) entry.id = QFileInfo(entry.path).fileName();
    if (entry.id.endsWith(QLatin1String(".desktop"))) entry.id.chop(8);
    entry.name = text(g_app_info_get_name(G_APP_INFO(info)));
    entry.startupWMClass = text(g_desktop_app_info_get_startup_wm_class(info));
    entry.executable = text(g_app_info_get_executable(G_APP_INFO(info)));
    return entry;
}

// Takes ownership of the error, which must not be used afterwards. The message is copied before
// the error is freed; a null error gives the fallback.
QString consume(GError* error, const char* fallback) {
    QString message =
        error && error->message ? QString::fromUtf8(error->message) : QString::fromUtf8(fallback);
    if (error) g_error_free(error);
    return message;
}

// GIO's own context names no startup id on X11 (only a toolkit's does): it is set here.
GAppLaunchContext* launchContext(const QByteArray& startupId) {
    GAppLaunchContext* context = g_app_launch_context_new();
    if (!startupId.isEmpty())
        g_app_launch_context_setenv(context, "DESKTOP_STARTUP_ID", startupId.constData());
    return context;
}

}  // namespace

std::optional<ApplicationEntry> defaultEntryFor(const QString& path) {
    GFile* file = g_file_new_for_path(path.toLocal8Bit().constData());
    GAppInfo* handler = g_file_query_default_handler(file, nullptr, nullptr);
    g_object_unref(file);
    if (!handler) return std::nullopt;
    std::optional<ApplicationEntry> entry;
    // A handler of another kind leaves the result empty, as no handler does, but still has to
    // reach the unref below.
    if (G_IS_DESKTOP_APP_INFO(handler)) entry = entryOf(G_DESKTOP_APP_INFO(handler), QString());
    g_object_unref(handler);
    return entry;
}

std::vector<ApplicationEntry> listedEntries() {
    std::vector<ApplicationEntry> out;
    GList* all = g_app_info_get_all();
    for (GList* node = all; node; node = node->next) {
        auto* info = G_APP_INFO(node->data);
        // Skipped entries need no unref here: the list holds the references, and freeing it
        // releases them all.
        if (!G_IS_DESKTOP_APP_INFO(info) || !g_app_info_should_show(info)) continue;
        out.push_back(entryOf(G_DESKTOP_APP_INFO(info), QString()));
    }
    g_list_free_full(all, g_object_unref);
    return out;
}

bool hasDefaultFor(const QUrl& url) {
    if (!url.isValid() || url.scheme().isEmpty()) return false;
    // Answered without asking GIO, so true here does not prove that the file's type has a handler.
    if (url.isLocalFile()) return true;
    GAppInfo* handler =
        g_app_info_get_default_for_uri_scheme(url.scheme().toLower().toUtf8().constData());
    if (!handler) return false;
    g_object_unref(handler);
    return true;
}

std::optional<QString> openWithDefault(const QUrl& url, const QByteArray& startupId) {
    if (!url.isValid() || url.scheme().isEmpty()) return QStringLiteral("not a valid address");
    const QByteArray uri = url.toEncoded();
    GError* error = nullptr;
    GAppLaunchContext* context = launchContext(startupId);
    const gboolean ok = g_app_info_launch_default_for_uri(uri.constData(), context, &error);
    // Released before the result is looked at, so success and failure both free it.
    g_object_unref(context);
    if (ok) return std::nullopt;
    return consume(error, "no application could open it");
}

std::optional<QString> launch(const ApplicationEntry& entry, const QList<QUrl>& urls,
                              const QByteArray& startupId) {
    GDesktopAppInfo* info =
        g_desktop_app_info_new_from_filename(entry.path.toLocal8Bit().constData());
    if (!info) return QStringLiteral("not a desktop entry");
    GList* uris = nullptr;
    // The encoded bytes last only for this statement, so the list gets its own copy, freed with it
    // after the launch. Without urls the list stays null, GLib's empty list.
    for (const QUrl& url : urls) uris = g_list_append(uris, g_strdup(url.toEncoded().constData()));
    GError* error = nullptr;
    GAppLaunchContext* context = launchContext(startupId);
    const gboolean ok = g_app_info_launch_uris(G_APP_INFO(info), uris, context, &error);
    g_object_unref(context);
    g_list_free_full(uris, g_free);
    g_object_unref(info);
    if (ok) return std::nullopt;
    return consume(error, "the application could not be started");
}

}  // namespace skimbolt::GioApplications

namespace skimbolt {

std::vector<ApplicationEntry> ApplicationEntry::listed() {
    return GioApplications::listedEntries();
}

}  // namespace skimbolt
