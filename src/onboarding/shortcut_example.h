#pragma once

#include <QStringList>
#include <optional>
#include <vector>

#include "core/shortcut_item.h"

namespace skimbolt {

class ShortcutListViewModel;

// The example the jump-and-hide step plays with: the user's first shortcut when it has a key
// combination, else Ctrl+S on "your app".
struct ShortcutExample {
    // The modifiers' names as the keys read ("Ctrl", "Alt", "Shift", "Super"), in that order.
    QStringList modifierSymbols;
    QString keyLabel;
    QString name;
    std::optional<ShortcutItem> iconTarget;  // whose picture stands beside the name
    bool isUserShortcut = false;

    static ShortcutExample defaultExample();
};

// Only the first shortcut is consulted; later ones never are.
ShortcutExample exampleShortcut(const std::vector<ShortcutItem>& shortcuts);
ShortcutExample exampleShortcut(const ShortcutListViewModel& viewModel);

}  // namespace skimbolt
