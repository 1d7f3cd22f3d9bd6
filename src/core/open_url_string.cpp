/*
 * Sorts address text by scheme, so that only web and mail addresses reach the workspace. The
 * shorter form supplies the shared workspace, the longer one takes it from the caller. Neither
 * reports back whether anything was opened.
 */
#include "core/open_url_string.h"

#include <QUrl>

#include "core/debug_log.h"
#include "platform/workspace.h"

namespace skimbolt {

void openURLString(const QString& text) {
    openURLString(text, Workspace::shared());
}

void openURLString(const QString& text, Workspace& workspace) {
    const QUrl url(text, QUrl::StrictMode);
    // A relative address is one without a scheme: docs/page.html parses well but stops here.
    if (text.isEmpty() || !url.isValid() || url.isRelative()) return;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
        scheme == QLatin1String("mailto")) {
        workspace.openURL(url);
        return;
    }
    if (scheme == QLatin1String("x-apple.systempreferences")) {
        debugLog(QStringLiteral("services: no settings pane on this desktop for %1").arg(text));
        return;
    }
    debugLog(QStringLiteral("services: not opening a %1: address").arg(scheme));
}

}  // namespace skimbolt
