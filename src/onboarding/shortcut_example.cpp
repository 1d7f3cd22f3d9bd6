/*
 * Turns the first shortcut of a list into the strings a demonstration shows, or gives a fixed
 * Ctrl+Alt+S example when that shortcut has no combination.
 */
#include "onboarding/shortcut_example.h"

#include "core/key_names.h"
#include "core/shortcut_list_view_model.h"

namespace skimbolt {

ShortcutExample ShortcutExample::defaultExample() {
    return {{QStringLiteral("Ctrl"), QStringLiteral("Alt")},
            QStringLiteral("S"),
            QStringLiteral("your app"),
            std::nullopt,
            false};
}

ShortcutExample exampleShortcut(const std::vector<ShortcutItem>& shortcuts) {
    // The emptiness test comes first because front() on an empty vector is undefined.
    if (shortcuts.empty() || !shortcuts.front().keyCombo) return ShortcutExample::defaultExample();
    const ShortcutItem& first = shortcuts.front();
    const KeyCombo& combo = *first.keyCombo;
    using Flags = KeyCombo::ModifierFlags;
    ShortcutExample example;
    // The order of this table, not of the flags in the combination, decides the output:
    // Super+Alt+K gives "Alt", "Super".
    const struct {
        Flags flag;
        const char* name;
    } order[] = {{Flags::control(), "Ctrl"},
                 {Flags::option(), "Alt"},
                 {Flags::shift(), "Shift"},
                 {Flags::command(), "Super"}};
    for (const auto& modifier : order)
        if (combo.modifiers.contains(modifier.flag))
            example.modifierSymbols << QString::fromLatin1(modifier.name);
    example.keyLabel = keyName(combo.keyCode);
    example.name = first.name;
    example.iconTarget = first;
    example.isUserShortcut = true;
    return example;
}

ShortcutExample exampleShortcut(const ShortcutListViewModel& viewModel) {
    return exampleShortcut(viewModel.shortcuts());
}

}  // namespace skimbolt
