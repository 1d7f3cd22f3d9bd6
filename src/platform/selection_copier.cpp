#include "platform/selection_copier.h"

#include <QFileInfo>
#include <QList>

#include "platform/local_file_url.h"

namespace skimbolt {

std::optional<QUrl> SelectionCopier::firstLocalFile(const QByteArray& uriList) {
    for (const QByteArray& raw : uriList.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#') || line == "copy" || line == "cut") continue;
        const auto file = localFileURL(QUrl::fromEncoded(line, QUrl::StrictMode));
        if (!file || !QFileInfo::exists(file->toLocalFile())) continue;
        return file;
    }
    return std::nullopt;
}

}  // namespace skimbolt
