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
    // The text the key with this native code types under the modifiers of an X key event's
    // state (Shift, Caps Lock, Num Lock and the rest, as the keyboard itself applies them).
    virtual std::optional<QString> typedText(uint32_t nativeCode, uint32_t modifierState) const {
        (void)nativeCode;
        (void)modifierState;
        return std::nullopt;
    }
};

// The layout keyName reads. Until one is set, the platform's own is made on first use.
std::shared_ptr<const KeyboardLayout> currentKeyboardLayout();
void setCurrentKeyboardLayout(std::shared_ptr<const KeyboardLayout> layout);
// Made by the platform realisation (the live X keyboard, else the default keymap).
std::shared_ptr<const KeyboardLayout> makePlatformKeyboardLayout();

}  // namespace skimbolt
