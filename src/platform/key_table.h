#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace skimbolt {

// Stored key codes are macOS virtual key codes (layout-independent physical keys, kept so
// configuration files stay compatible). This table maps them to XKB key names ("AC01" for
// code 0, "TAB" for 48 …), which xkbcommon resolves to X keycodes on the current keymap.
namespace KeyTable {
std::optional<std::string_view> xkbName(uint16_t macKeyCode);
std::optional<uint16_t> macKeyCode(std::string_view xkbName);
}  // namespace KeyTable

// The stored codes of the keys the program's own screens act on by themselves.
namespace KeyCode {
inline constexpr uint16_t digit1 = 18, digit2 = 19, digit3 = 20, digit4 = 21, digit5 = 23;
inline constexpr uint16_t returnKey = 36;
inline constexpr uint16_t tab = 48;
inline constexpr uint16_t backspace = 51;  // the key macOS calls Delete
inline constexpr uint16_t escape = 53;
// The modifier keys (Super, Shift, Caps Lock, Alt, Ctrl on either side) take the codes from
// here to the last one.
inline constexpr uint16_t firstModifier = 54, lastModifier = 63;
// Num Lock: a PC keyboard's key where a Mac keyboard has Clear.
inline constexpr uint16_t numLock = 71;
inline constexpr uint16_t keypadEnter = 76;
inline constexpr uint16_t forwardDelete = 117;  // the key PC keyboards label Delete
inline constexpr uint16_t left = 123, right = 124, down = 125, up = 126;
// A press whose key has no stored code.
inline constexpr uint16_t none = 0xFFFF;
}  // namespace KeyCode

}  // namespace skimbolt
