/*
 * Reads a clipboard's URI list line by line and returns the first entry that names an existing
 * local file.
 */
#include "platform/selection_copier.h"

#include <QFileInfo>
#include <QList>

#include "platform/local_file_url.h"

namespace skimbolt {

std::optional<QUrl> SelectionCopier::firstLocalFile(const QByteArray& uriList) {
    // GTK's lists end with the C string's NUL.
    const qsizetype end = uriList.indexOf('\0');
    for (const QByteArray& raw : (end < 0 ? uriList : uriList.left(end)).split('\n')) {
        // Trimming also drops the carriage return that ends lines in text/uri-list, which would
        // otherwise spoil the URL.
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#') || line == "copy" || line == "cut") continue;
        const auto file = localFileURL(QUrl::fromEncoded(line, QUrl::StrictMode));
        if (!file || !QFileInfo::exists(file->toLocalFile())) continue;
        return file;
    }
    return std::nullopt;
}

}  // namespace skimbolt
