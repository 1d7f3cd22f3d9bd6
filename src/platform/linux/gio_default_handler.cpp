/*
 * Opens an address with the desktop's default handler, or names the handler of a scheme; failure
 * gives only false or none, without GIO's error text.
 */
#include <gio/gio.h>

#include "platform/default_handler.h"

namespace skimbolt {

bool openWithDefaultHandler(const QUrl& url) {
    if (!url.isValid() || url.scheme().isEmpty()) return false;
    const QByteArray uri = url.toEncoded();
    GError* error = nullptr;
    const gboolean ok = g_app_info_launch_default_for_uri(uri.constData(), nullptr, &error);
    if (error) g_error_free(error);
    return ok;
}

}  // namespace skimbolt

namespace skimbolt {

std::optional<QString> defaultHandlerId(const QString& scheme) {
    if (scheme.isEmpty()) return std::nullopt;
    GAppInfo* info = g_app_info_get_default_for_uri_scheme(scheme.toUtf8().constData());
    if (!info) return std::nullopt;
    QString id = QString::fromUtf8(g_app_info_get_id(info) ? g_app_info_get_id(info) : "");
    g_object_unref(info);
    if (id.endsWith(QLatin1String(".desktop"))) id.chop(8);
    // Tested after the cut, so a missing id and one that is just ".desktop" both give none, never
    // an empty id.
    if (id.isEmpty()) return std::nullopt;
    return id;
}

}  // namespace skimbolt
