#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace skimbolt {

// The user's current keyboard layout, as far as key names need it (in place of the text
// input source): the character a key produces without modifiers.
class KeyboardLayout {
public:
    virtual ~KeyboardLayout() = default;
    // The text of the key at this XKB position, unshifted, in the layout in effect now.
    virtual std::optional<QString> character(std::string_view xkbKeyName) const = 0;
    // The XKB name of the key that sends this native key code (the X keycode), if any.
    virtual std::optional<std::string> keyNameOfNativeCode(uint32_t nativeCode) const {
        (void)nativeCode;
        return std::nullopt;
    }
    // The text the key with this native code types with these X modifier bits held, of which
    // only Shift, Caps Lock, Num Lock (Mod2: the keypad's digits) and the level-three shift (AltGr,
    // Mod5) count: Ctrl+C still types c.
    virtual std::optional<QString> typedText(uint32_t nativeCode, uint32_t xModifiers) const {
        (void)nativeCode;
        (void)xModifiers;
        return std::nullopt;
    }
};

// The layout keyName reads. Until one is set, the platform's own is made on first use.
std::shared_ptr<const KeyboardLayout> currentKeyboardLayout();
void setCurrentKeyboardLayout(std::shared_ptr<const KeyboardLayout> layout);
// Made by the platform realisation (the live X keyboard, else the default keymap).
std::shared_ptr<const KeyboardLayout> makePlatformKeyboardLayout();

}  // namespace skimbolt
