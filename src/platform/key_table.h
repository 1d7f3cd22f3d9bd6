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

}  // namespace skimbolt
