/*
 * Turns the name of an accessible item into the URL of an existing file or folder, refusing
 * relative names that are more than one plain entry.
 */
#include "platform/accessible_tree.h"

#include <QDir>
#include <QFileInfo>

namespace skimbolt {

std::optional<QUrl> AccessibleTree::fileInFolder(const QString& folder, const QString& name) {
    // Trimming only detects a blank name; the path below keeps any spaces around the name.
    if (name.trimmed().isEmpty()) return std::nullopt;
    QString path;
    if (QDir::isAbsolutePath(name)) {
        path = QDir::cleanPath(name);
    } else {
        // An item's name is one entry of the folder, nothing that reaches elsewhere.
        if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) return std::nullopt;
        if (name.contains(QLatin1Char('/')) || name == QLatin1String(".") ||
            name == QLatin1String(".."))
            return std::nullopt;
        path = QDir::cleanPath(folder + QLatin1Char('/') + name);
    }
    if (!QFileInfo::exists(path)) return std::nullopt;
    return QUrl::fromLocalFile(path);
}

}  // namespace skimbolt
