/*
 * Finds speech models by scanning the root folder afresh on each call. A sub-folder counts when
 * its name has the shape of a locale and a file lies somewhere below it; a missing root gives an
 * empty list.
 */
#include "platform/linux/pocketsphinx_locales.h"

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>

namespace skimbolt {

PocketsphinxLocales::PocketsphinxLocales(QString root) : root_(std::move(root)) {}

QString PocketsphinxLocales::identifierForFolder(const QString& folderName) {
    // Anchored at both ends, so "es-419" matches while "cmusphinx-voxforge" fails on the length of
    // its first part.
    static const QRegularExpression shape(
        QStringLiteral("^([A-Za-z]{2,3})(?:[-_]([A-Za-z]{2}|[0-9]{3}))?$"));
    const QRegularExpressionMatch match = shape.match(folderName);
    if (!match.hasMatch()) return {};
    QString identifier = match.captured(1).toLower();
    // The separator becomes a hyphen whatever it was: "pt_br" gives "pt-BR". Digits have no upper
    // case, so "419" stays as it is.
    if (match.hasCaptured(2) && !match.captured(2).isEmpty())
        identifier += QLatin1Char('-') + match.captured(2).toUpper();
    return identifier;
}

std::vector<RecognitionLocale> PocketsphinxLocales::supportedLocales() const {
    std::vector<RecognitionLocale> locales;
    const QDir root(root_);
    for (const QFileInfo& folder : root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString identifier = identifierForFolder(folder.fileName());
        if (identifier.isEmpty()) continue;
        // An empty folder (a model removed by hand) cannot be loaded.
        QDirIterator files(folder.absoluteFilePath(), QDir::Files, QDirIterator::Subdirectories);
        // The search goes into sub-folders, as a model may keep its files a level down, like
        // en-us/en-us/mdef.
        if (!files.hasNext()) continue;
        locales.push_back({identifier, folder.absoluteFilePath()});
    }
    return locales;
}

RecognitionLocales& RecognitionLocales::system() {
    static PocketsphinxLocales locales;
    return locales;
}

}  // namespace skimbolt
