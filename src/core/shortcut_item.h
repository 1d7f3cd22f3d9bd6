#pragma once

#include "core/key_combo.h"

#include <QByteArray>
#include <QDateTime>
#include <QIcon>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <optional>

namespace skimbolt {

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
    // ".app" or ".desktop" (exact case) is an application; an existing folder a folder; else a file.
    static TargetType detect(const QString& path);
    // The icon shown in the shortcut list: the browser's for a tab, else the target's.
    static QIcon icon(const ShortcutItem& item);
    // The same, with the icon of an installed application found by `applicationIcon` (given a
    // desktop-file id; a null icon when there is none). A tab's browser is looked for under its
    // stored identifier, then under the desktop names of that browser ("com.google.Chrome":
    // chromium, google-chrome …), as the opener finds it.
    static QIcon icon(const ShortcutItem& item,
                      const std::function<QIcon(const QString& desktopId)>& applicationIcon);
};

size_t qHash(const ShortcutItem& item, size_t seed = 0);

}  // namespace skimbolt
