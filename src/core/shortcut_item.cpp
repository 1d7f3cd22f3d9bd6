#include "core/shortcut_item.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>

#include "core/browser_tabs.h"

namespace skimbolt {

bool ShortcutItem::operator==(const ShortcutItem& o) const {
    return id == o.id && name == o.name && targetPath == o.targetPath &&
           targetType == o.targetType && bookmarkData == o.bookmarkData && keyCombo == o.keyCombo &&
           hideKeyCombo == o.hideKeyCombo && sortOrder == o.sortOrder && createdAt == o.createdAt &&
           browserBundleID == o.browserBundleID;
}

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
    return QStringLiteral("file");
}

std::optional<ShortcutItem::TargetType> ShortcutItem::targetTypeFromRaw(const QString& raw) {
    for (const auto type :
         {TargetType::file, TargetType::folder, TargetType::application, TargetType::browserTab})
        if (rawValue(type) == raw) return type;
    return std::nullopt;
}

ShortcutItem::TargetType ShortcutItem::detect(const QString& path) {
    const QString suffix = QFileInfo(path).suffix();
    if (suffix == QLatin1String("app") || suffix == QLatin1String("desktop"))
        return TargetType::application;
    return QFileInfo(path).isDir() ? TargetType::folder : TargetType::file;
}

namespace {

QIcon iconOfDesktopEntry(const QString& desktopPath) {
    // Only a regular file is read: a pipe named like an entry would hold up every paint.
    GDesktopAppInfo* info =
        QFileInfo(desktopPath).isFile()
            ? g_desktop_app_info_new_from_filename(desktopPath.toLocal8Bit().constData())
            : nullptr;
    if (!info) {
        // A bare desktop id ("chromium") rather than a path.
        QString id = desktopPath;
        if (!id.endsWith(QLatin1String(".desktop"))) id += QLatin1String(".desktop");
        info = g_desktop_app_info_new(id.toUtf8().constData());
    }
    if (!info) return {};
    QIcon icon;
    if (GIcon* gicon = g_app_info_get_icon(G_APP_INFO(info))) {
        gchar* text = g_icon_to_string(gicon);
        if (text) {
            const QString name = QString::fromUtf8(text);
            icon = name.startsWith('/') ? QIcon(name) : QIcon::fromTheme(name);
            g_free(text);
        }
    }
    g_object_unref(info);
    return icon;
}

QIcon iconOfPath(const QString& path) {
    const QFileInfo info(path);
    if (info.suffix() == QLatin1String("desktop")) {
        const QIcon icon = iconOfDesktopEntry(path);
        if (!icon.isNull()) return icon;
        return QIcon::fromTheme(QStringLiteral("application-x-executable"));
    }
    if (info.isDir()) return QIcon::fromTheme(QStringLiteral("folder"));
    if (!info.exists()) return QIcon::fromTheme(QStringLiteral("unknown"));
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
    return icon.isNull() ? QIcon::fromTheme(QStringLiteral("text-x-generic")) : icon;
}

}  // namespace

QIcon ShortcutItem::icon(const ShortcutItem& item) {
    return icon(item, &iconOfDesktopEntry);
}

QIcon ShortcutItem::icon(const ShortcutItem& item,
                         const std::function<QIcon(const QString& desktopId)>& applicationIcon) {
    if (item.targetType == TargetType::browserTab && item.browserBundleID) {
        // Stored identifiers are the browsers' macOS ones; the desktop knows them by its names.
        const QString& browser = *item.browserBundleID;
        for (const QString& id : QStringList{browser} + BrowserTabs::desktopNames(browser)) {
            const QIcon icon = applicationIcon(id);
            if (!icon.isNull()) return icon;
        }
    }
    return iconOfPath(item.targetPath);
}

}  // namespace skimbolt
