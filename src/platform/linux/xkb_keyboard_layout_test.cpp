#include "platform/linux/xkb_keyboard_layout.h"

#include <gtest/gtest.h>
#include <xcb/xproto.h>
#include <xkbcommon/xkbcommon.h>

namespace skimbolt {
namespace {

// The X keycodes of the evdev keymap every X server here uses.
constexpr uint32_t kKeyA = 38;
constexpr uint32_t kKeypad1 = 87;
constexpr uint32_t kDigit1 = 10;

TEST(XkbKeyboardLayout, TypedTextFollowsTheEventsWholeModifierState) {
    const auto layout = XkbKeyboardLayout::fromNames("us");
    ASSERT_TRUE(layout);
    const struct {
        uint32_t key;
        uint32_t state;
        std::optional<QString> text;
    } cases[] = {
        {kKeyA, 0, "a"},
        {kKeyA, XCB_MOD_MASK_SHIFT, "A"},
        {kKeyA, XCB_MOD_MASK_LOCK, "A"},
        {kDigit1, XCB_MOD_MASK_SHIFT, "!"},
        // The keypad types digits only with Num Lock (Mod2) on; without it, it moves.
        {kKeypad1, XCB_MOD_MASK_2, "1"},
        {kKeypad1, XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK, "1"},
        {kKeypad1, 0, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(layout->typedText(c.key, c.state), c.text) << c.key << " state " << c.state;
}

}  // namespace
}  // namespace skimbolt
