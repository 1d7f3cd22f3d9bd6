/*
 * A value type that does set algebra on one 32-bit mask, usable in constant expressions. The
 * factories give one-bit sets, of() joins several, and the queries and operators reduce to bitwise
 * work on rawValue. insert() and remove() change the object in place, while united(),
 * subtracting() and their like return a new value.
 */
#pragma once

#include <cstdint>
#include <initializer_list>

namespace skimbolt {

// The modifiers of a key combination, as stored: the bits of macOS's modifier set, which the
// configuration file keeps (command 1 is Super, option 2 Alt, control 4 Ctrl, shift 8 Shift).
// Bits other than the four take part in equality only.
struct ModifierFlags {
    uint32_t rawValue = 0;

    // ModifierState numbers its keys differently: 1 is Command here but Shift there, so its held()
    // mask has to be translated bit by bit, not wrapped as it is.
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
        // Comparing with other's bits, not with zero, demands all of them: 9 (command and shift)
        // contains 8, but 1 does not contain 9, since 1 & 9 is 1. An empty `other` is always
        // contained.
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
        // Bits of `o` that are not set here have no effect: 9 without 12 is 1.
        return ModifierFlags(rawValue & ~o.rawValue);
    }
    constexpr void insert(ModifierFlags o) { rawValue |= o.rawValue; }
    constexpr void remove(ModifierFlags o) { rawValue &= ~o.rawValue; }

    constexpr ModifierFlags operator|(ModifierFlags o) const { return united(o); }
    constexpr ModifierFlags operator&(ModifierFlags o) const { return intersection(o); }
    constexpr bool operator==(const ModifierFlags&) const = default;
    // Orders by the number, not by inclusion: shift (8) sorts after command with option (3),
    // though neither contains the other.
    constexpr auto operator<=>(const ModifierFlags&) const = default;
};

}  // namespace skimbolt
