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
