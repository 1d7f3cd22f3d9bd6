#include "platform/selection_copier.h"

#include <QDir>
#include <QFileInfo>
#include <QList>

namespace skimbolt {

std::optional<QUrl> SelectionCopier::firstLocalFile(const QByteArray& uriList) {
    for (const QByteArray& raw : uriList.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#') || line == "copy" || line == "cut") continue;
        QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
        if (!url.isValid() || !url.isLocalFile()) continue;
        // A host other than this machine's names a file elsewhere.
        if (url.host() == QLatin1String("localhost")) url.setHost(QString());
        if (!url.host().isEmpty()) continue;
        const QString path = QDir::cleanPath(url.toLocalFile());
        if (path.isEmpty() || !QDir::isAbsolutePath(path) || !QFileInfo::exists(path)) continue;
        return QUrl::fromLocalFile(path);
    }
    return std::nullopt;
}

}  // namespace skimbolt
