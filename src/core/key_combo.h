#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <set>

namespace skimbolt {

// One key combination: a macOS virtual key code (kept as the stored, layout-independent
// code of the physical key) and the modifiers held with it.
struct KeyCombo {
    // Option set of modifier bits; bits other than the four take part in equality only.
    struct ModifierFlags {
        uint32_t rawValue = 0;

        static constexpr uint32_t kCommand = 1;
        static constexpr uint32_t kOption = 2;
        static constexpr uint32_t kControl = 4;
        static constexpr uint32_t kShift = 8;

        constexpr ModifierFlags() = default;
        constexpr explicit ModifierFlags(uint32_t raw) : rawValue(raw) {}
        static constexpr ModifierFlags command() { return ModifierFlags(kCommand); }
        static constexpr ModifierFlags option() { return ModifierFlags(kOption); }
        static constexpr ModifierFlags control() { return ModifierFlags(kControl); }
        static constexpr ModifierFlags shift() { return ModifierFlags(kShift); }
        static constexpr ModifierFlags of(std::initializer_list<ModifierFlags> members) {
            uint32_t raw = 0;
            for (const auto m : members) raw |= m.rawValue;
            return ModifierFlags(raw);
        }

        constexpr bool contains(ModifierFlags other) const {
            return (rawValue & other.rawValue) == other.rawValue;
        }
        constexpr bool isEmpty() const { return rawValue == 0; }
        constexpr bool isSubset(ModifierFlags other) const { return other.contains(*this); }
        constexpr bool isSuperset(ModifierFlags other) const { return contains(other); }
        constexpr bool isDisjoint(ModifierFlags other) const {
            return (rawValue & other.rawValue) == 0;
        }
        constexpr ModifierFlags united(ModifierFlags o) const {
            return ModifierFlags(rawValue | o.rawValue);
        }
        constexpr ModifierFlags intersection(ModifierFlags o) const {
            return ModifierFlags(rawValue & o.rawValue);
        }
        constexpr ModifierFlags symmetricDifference(ModifierFlags o) const {
            return ModifierFlags(rawValue ^ o.rawValue);
        }
        constexpr ModifierFlags subtracting(ModifierFlags o) const {
            return ModifierFlags(rawValue & ~o.rawValue);
        }
        constexpr void insert(ModifierFlags o) { rawValue |= o.rawValue; }
        constexpr void remove(ModifierFlags o) { rawValue &= ~o.rawValue; }

        constexpr ModifierFlags operator|(ModifierFlags o) const { return united(o); }
        constexpr ModifierFlags operator&(ModifierFlags o) const { return intersection(o); }
        constexpr bool operator==(const ModifierFlags&) const = default;
        constexpr auto operator<=>(const ModifierFlags&) const = default;
    };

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
