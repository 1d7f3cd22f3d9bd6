/*
 * Compares, hashes and classifies shortcuts, and finds the picture file for one. A path gets its
 * kind from its suffix first and from the disk second, and two conversions turn kinds into text
 * and back. The icon search begins with a tab's stored browser, if there is one, and otherwise
 * with the target path. Names found on the way go through the theme finder the caller passes in,
 * and an empty string means that no picture was found. No state is kept here between calls.
 */
#include "core/shortcut_item.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>

#include "core/browser_tabs.h"
#include "core/theme_icons.h"

namespace skimbolt {

bool ShortcutItem::operator==(const ShortcutItem& o) const {
    return id == o.id && name == o.name && targetPath == o.targetPath &&
           targetType == o.targetType && bookmarkData == o.bookmarkData && keyCombo == o.keyCombo &&
           hideKeyCombo == o.hideKeyCombo && sortOrder == o.sortOrder && createdAt == o.createdAt &&
           browserBundleID == o.browserBundleID;
}

// Must stay in step with operator==: equal items have to give equal hashes. Absent bookmark data
// and empty bytes hash apart through the extra bool. An absent browser and an empty one hash
// alike, which is allowed: they merely collide and equality tells them apart.
size_t qHash(const ShortcutItem& item, size_t seed) {
    const auto comboHash = [](const std::optional<KeyCombo>& c) {
        return c ? std::hash<KeyCombo>()(*c) : size_t(0x9e3779b9);
    };
    return qHashMulti(seed, item.id, item.name, item.targetPath, int(item.targetType),
                      item.bookmarkData.value_or(QByteArray()), bool(item.bookmarkData),
                      comboHash(item.keyCombo), comboHash(item.hideKeyCombo), item.sortOrder,
                      item.createdAt.toMSecsSinceEpoch(), item.browserBundleID.value_or(QString()));
}

QString ShortcutItem::rawValue(TargetType type) {
    switch (type) {
        case TargetType::file:
            return QStringLiteral("file");
        case TargetType::folder:
            return QStringLiteral("folder");
        case TargetType::application:
            return QStringLiteral("application");
        case TargetType::browserTab:
            return QStringLiteral("browserTab");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return QStringLiteral("file");
}

// Tries each kind's rawValue, so the two directions cannot drift apart; a new kind must be added
// to this list too. The match is exact: "Folder" gives nullopt.
std::optional<ShortcutItem::TargetType> ShortcutItem::targetTypeFromRaw(const QString& raw) {
    for (const auto type :
         {TargetType::file, TargetType::folder, TargetType::application, TargetType::browserTab})
        if (rawValue(type) == raw) return type;
    return std::nullopt;
}

// The suffix is the text after the last dot and is judged before the disk is touched, so
// "/x/Missing.app" is an application although nothing is there. "/x/Tool.APP" fails that test and
// becomes a folder or a file.
ShortcutItem::TargetType ShortcutItem::detect(const QString& path) {
    const QString suffix = QFileInfo(path).suffix();
    if (suffix == QLatin1String("app") || suffix == QLatin1String("desktop"))
        return TargetType::application;
    return QFileInfo(path).isDir() ? TargetType::folder : TargetType::file;
}

namespace {

// The icon file named by a desktop entry (a path, or an id such as "chromium"): the entry's own
// picture when it names a file, else the theme's picture of that name.
QString iconOfDesktopEntry(const QString& desktopPath, IconThemeFinder& finder, int pixels) {
    // Only a regular file is read: a pipe named like an entry would hold up its reader.
    GDesktopAppInfo* info =
        QFileInfo(desktopPath).isFile()
            ? g_desktop_app_info_new_from_filename(desktopPath.toLocal8Bit().constData())
            : nullptr;
    // Also reached by a path that is no regular file or could not be loaded; its text is then
    // tried as an id.
    if (!info) {
        // A bare desktop id ("chromium") rather than a path.
        QString id = desktopPath;
        if (!id.endsWith(QLatin1String(".desktop"))) id += QLatin1String(".desktop");
        info = g_desktop_app_info_new(id.toUtf8().constData());
    }
    if (!info) return {};
    QString file;
    // The icon belongs to `info` and is not released here, while the text made from it is ours to
    // free.
    if (GIcon* gicon = g_app_info_get_icon(G_APP_INFO(info))) {
        gchar* text = g_icon_to_string(gicon);
        if (text) {
            const QString name = QString::fromUtf8(text);
            // A leading slash marks a picture file and is returned as it stands; other text is
            // taken as a theme name.
            file = name.startsWith('/') ? name : finder.find(name, pixels);
            g_free(text);
        }
    }
    g_object_unref(info);
    return file;
}

QString iconOfPath(const QString& path, IconThemeFinder& finder, int pixels) {
    const QFileInfo info(path);
    // Comes before the existence test, so a desktop entry that is gone still gets the executable
    // picture rather than "unknown".
    if (info.suffix() == QLatin1String("desktop")) {
        const QString file = iconOfDesktopEntry(path, finder, pixels);
        if (!file.isEmpty()) return file;
        return finder.find(QStringLiteral("application-x-executable"), pixels);
    }
    if (info.isDir()) return finder.find(QStringLiteral("folder"), pixels);
    if (!info.exists()) return finder.find(QStringLiteral("unknown"), pixels);
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    // From the most specific name to the plainest; the first one the theme has wins.
    for (const QString& name :
         {type.iconName(), type.genericIconName(), QStringLiteral("text-x-generic")}) {
        const QString file = finder.find(name, pixels);
        if (!file.isEmpty()) return file;
    }
    return {};
}

}  // namespace

QString ShortcutItem::iconFile(const ShortcutItem& item, IconThemeFinder& finder, int pixels) {
    return iconFile(item, finder, pixels, [&finder, pixels](const QString& desktopId) {
        return iconOfDesktopEntry(desktopId, finder, pixels);
    });
}

QString ShortcutItem::iconFile(
    const ShortcutItem& item, IconThemeFinder& finder, int pixels,
    const std::function<QString(const QString& desktopId)>& applicationIcon) {
    if (item.targetType == TargetType::browserTab && item.browserBundleID) {
        // Stored identifiers are the browsers' macOS ones; the desktop knows them by its names.
        const QString& browser = *item.browserBundleID;
        // The stored text is asked first, so an item that already holds "chromium" is answered
        // without a translated name.
        for (const QString& id : QStringList{browser} + BrowserTabs::desktopNames(browser)) {
            const QString file = applicationIcon(id);
            if (!file.isEmpty()) return file;
        }
    }
    // A tab without a browser picture ends here too, with its address taken as a path. Normally no
    // such file exists, so it gets the theme's "unknown" picture.
    return iconOfPath(item.targetPath, finder, pixels);
}

}  // namespace skimbolt
