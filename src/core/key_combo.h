#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <set>

#include "platform/modifier_flags.h"

namespace skimbolt {

// One key combination: a macOS virtual key code (kept as the stored, layout-independent
// code of the physical key) and the modifiers held with it.
struct KeyCombo {
    // The modifiers held with the key, as the configuration stores them.
    using ModifierFlags = skimbolt::ModifierFlags;

    uint16_t keyCode = 0;
    ModifierFlags modifiers;

    bool operator==(const KeyCombo&) const = default;
    auto operator<=>(const KeyCombo&) const = default;

    // Short form for badges, cards and log lines: "Ctrl+Alt+Shift+Super+K" (modifiers in that
    // order); the key name alone without modifiers.
    QString displayString() const;
    // Long form for the recorder and messages: "Ctrl + Alt + Shift + Super + K".
    QString longDisplayString() const;
    // Carbon modifier mask (cmdKey 0x0100, optionKey 0x0800, controlKey 0x1000, shiftKey 0x0200).
    static uint32_t carbonModifiers(ModifierFlags flags);
    // The warning shown when Ctrl or Ctrl+Shift with this key is an everyday application command;
    // failing that, when the hide key that comes with it (`hideKey`) is one.
    std::optional<QString> commonShortcutWarning(
        const std::optional<KeyCombo>& hideKey = std::nullopt) const;
};

// The combinations Linux desktops keep for themselves; the key recorder refuses them.
const std::set<KeyCombo>& systemReservedCombos();

// Key display name → the command Ctrl plus that key performs in most applications.
struct CommonShortcutName {
    const char* key;
    const char* command;
};
const CommonShortcutName* commonShortcutNames(int* count);

}  // namespace skimbolt

template <>
struct std::hash<skimbolt::KeyCombo> {
    size_t operator()(const skimbolt::KeyCombo& combo) const noexcept {
        return std::hash<uint64_t>()((uint64_t(combo.keyCode) << 32) | combo.modifiers.rawValue);
    }
};
