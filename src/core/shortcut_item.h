#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/key_combo.h"

namespace skimbolt {

class IconThemeFinder;

// One shortcut. Identity for lists is `id`; equality compares every field.
struct ShortcutItem {
    enum class TargetType { file, folder, application, browserTab };

    QUuid id;
    QString name;
    QString targetPath;  // a path, or the tab's address for browser tabs
    TargetType targetType = TargetType::file;
    std::optional<QByteArray> bookmarkData;  // kept and written back, never required here
    std::optional<KeyCombo> keyCombo;
    std::optional<KeyCombo> hideKeyCombo;
    int64_t sortOrder = 0;
    QDateTime createdAt;  // UTC
    std::optional<QString> browserBundleID;

    bool operator==(const ShortcutItem& other) const;

    static QString rawValue(TargetType type);
    static std::optional<TargetType> targetTypeFromRaw(const QString& raw);
    // ".app" or ".desktop" (exact case) is an application; an existing folder a folder; else a
    // file.
    static TargetType detect(const QString& path);
    // The file of the icon shown in the shortcut list, `pixels` square: the browser's for a
    // tab, else the target's; empty when the desktop has none. Reads files: never on the main
    // thread (ThemeIcons runs it on its worker).
    static QString iconFile(const ShortcutItem& item, IconThemeFinder& finder, int pixels);
    // The same, with the icon file of an installed application found by `applicationIcon`
    // (given a desktop-file id; empty when there is none). A tab's browser is looked for under
    // its stored identifier, then under the desktop names of that browser ("com.google.Chrome":
    // chromium, google-chrome …), as the opener finds it.
    static QString iconFile(
        const ShortcutItem& item, IconThemeFinder& finder, int pixels,
        const std::function<QString(const QString& desktopId)>& applicationIcon);
};

size_t qHash(const ShortcutItem& item, size_t seed = 0);

}  // namespace skimbolt
