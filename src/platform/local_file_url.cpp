/*
 * Rebuilds the address from the cleaned path alone, so a query or fragment is dropped: /a/../b#c
 * on localhost comes back as /b.
 */
#include "platform/local_file_url.h"

#include <QDir>

namespace skimbolt {

std::optional<QUrl> localFileURL(QUrl url) {
    if (!url.isValid() || !url.isLocalFile()) return std::nullopt;
    if (url.host() == QLatin1String("localhost")) url.setHost(QString());
    if (!url.host().isEmpty()) return std::nullopt;
    const QString path = QDir::cleanPath(url.toLocalFile());
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) return std::nullopt;
    return QUrl::fromLocalFile(path);
}

}  // namespace skimbolt
