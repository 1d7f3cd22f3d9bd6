#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace skimbolt {

// The display text of a key: the special-key table, else the current layout's character
// upper-cased, else "Key" and the decimal code. Never empty.
QString keyName(uint16_t keyCode);
// The character the current keyboard layout produces for the key without modifiers.
std::optional<QString> layoutCharacter(uint16_t keyCode);
// The special-key table's entry for a code, if any.
std::optional<QString> specialKeyName(uint16_t keyCode);

}  // namespace skimbolt
