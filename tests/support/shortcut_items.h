#pragma once

#include <QString>
#include <optional>

#include "core/key_combo.h"
#include "core/shortcut_item.h"

namespace skimbolt::testing {

// A shortcut with a fresh id and a fixed creation time; its sort order is left for the test to
// set.
inline ShortcutItem shortcutItem(const QString& name, const QString& targetPath,
                                 ShortcutItem::TargetType type = ShortcutItem::TargetType::file,
                                 std::optional<KeyCombo> keyCombo = std::nullopt,
                                 std::optional<KeyCombo> hideKeyCombo = std::nullopt) {
    ShortcutItem item;
    item.id = QUuid::createUuid();
    item.name = name;
    item.targetPath = targetPath;
    item.targetType = type;
    item.createdAt = QDateTime::fromSecsSinceEpoch(1'770'000'000, Qt::UTC);
    item.keyCombo = keyCombo;
    item.hideKeyCombo = hideKeyCombo;
    return item;
}

// An application shortcut to "/usr/share/applications/<name>.desktop".
inline ShortcutItem appShortcut(const QString& name,
                                std::optional<KeyCombo> keyCombo = std::nullopt,
                                std::optional<KeyCombo> hideKeyCombo = std::nullopt) {
    return shortcutItem(name, "/usr/share/applications/" + name + ".desktop",
                        ShortcutItem::TargetType::application, keyCombo, hideKeyCombo);
}

}  // namespace skimbolt::testing
