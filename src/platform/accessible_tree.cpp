#include "platform/accessible_tree.h"

#include <QDir>
#include <QFileInfo>

namespace skimbolt {

std::optional<QUrl> AccessibleTree::fileInFolder(const QString& folder, const QString& name) {
    if (name.trimmed().isEmpty()) return std::nullopt;
    const QString& trimmed = name;
    QString path;
    if (QDir::isAbsolutePath(trimmed)) {
        path = QDir::cleanPath(trimmed);
    } else {
        // An item's name is one entry of the folder, nothing that reaches elsewhere.
        if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) return std::nullopt;
        if (trimmed.contains(QLatin1Char('/')) || trimmed == QLatin1String(".") ||
            trimmed == QLatin1String(".."))
            return std::nullopt;
        path = QDir::cleanPath(folder + QLatin1Char('/') + trimmed);
    }
    if (!QFileInfo::exists(path)) return std::nullopt;
    return QUrl::fromLocalFile(path);
}

}  // namespace skimbolt
