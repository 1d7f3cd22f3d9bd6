/*
 * Checks the mask arithmetic behind the hot key grabs and the statuses a center gives when it has
 * no connection. The mask tests call static functions with plain values and the last test passes a
 * null connection, so no test opens a display or sends a real grab.
 */
#include "platform/linux/x11_hotkey_center.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>

namespace skimbolt {
namespace {

constexpr uint16_t kLock = XCB_MOD_MASK_LOCK;
constexpr uint16_t kMod2 = XCB_MOD_MASK_2;  // Num Lock on common keymaps
constexpr uint16_t kMod3 = XCB_MOD_MASK_3;
constexpr uint16_t kMod4 = XCB_MOD_MASK_4;
constexpr uint16_t kCtrl = XCB_MOD_MASK_CONTROL;

TEST(X11HotkeyCenter, StoredModifiersBecomeXModifiers) {
    EXPECT_EQ(X11HotkeyCenter::xModifiers(ModifierFlags()), 0);
    EXPECT_EQ(X11HotkeyCenter::xModifiers(ModifierFlags::command()), XCB_MOD_MASK_4);
    EXPECT_EQ(X11HotkeyCenter::xModifiers(ModifierFlags::option()), XCB_MOD_MASK_1);
    EXPECT_EQ(X11HotkeyCenter::xModifiers(ModifierFlags::control() | ModifierFlags::shift()),
              XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT);
    EXPECT_EQ(X11HotkeyCenter::xModifiers(ModifierFlags(0xF0)),
              0);  // bits beyond the four are ignored
}

TEST(X11HotkeyCenter, EveryLockVariantIsGrabbed) {
    struct Case {
        const char* name;
        uint16_t base;
        // In the order lockMasks() documents: Lock, Num Lock, Scroll Lock. A 0 stands for a lock
        // key bound to no modifier and must add no variant, so {kLock, kMod2, 0} gives 4 masks,
        // not 8.
        std::vector<uint16_t> locks;
        std::vector<uint16_t> expected;
    };
    const std::vector<Case> cases = {
        {"caps and num lock",
         kCtrl,
         {kLock, kMod2, 0},
         {kCtrl, kCtrl | kLock, kCtrl | kMod2, kCtrl | kLock | kMod2}},
        {"scroll lock bound as well",
         kCtrl,
         {kLock, kMod2, kMod3},
         {kCtrl, kCtrl | kLock, kCtrl | kMod2, kCtrl | kMod3, kCtrl | kLock | kMod2,
          kCtrl | kLock | kMod3, kCtrl | kMod2 | kMod3, kCtrl | kLock | kMod2 | kMod3}},
        {"num lock on a modifier the combination uses",
         kMod4 | kCtrl,
         {kLock, kMod4, 0},
         {kMod4 | kCtrl, kMod4 | kCtrl | kLock}},
        {"num and scroll lock on one modifier",
         kCtrl,
         {kLock, kMod2, kMod2},
         {kCtrl, kCtrl | kLock, kCtrl | kMod2, kCtrl | kLock | kMod2}},
        {"no modifiers", 0, {kLock, kMod2, 0}, {0, kLock, kMod2, kLock | kMod2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto masks = X11HotkeyCenter::grabMasks(c.base, c.locks);
        // Stops the test here on an empty result, since front() on an empty vector is undefined.
        ASSERT_FALSE(masks.empty());
        EXPECT_EQ(masks.front(), c.base);  // the plain combination is tried first
        // Sorted only after the check of the first mask, which depends on the returned order. The
        // rest may come in any order, but a duplicate still fails: with both locks on Mod2,
        // exactly 4 masks must remain.
        std::sort(masks.begin(), masks.end());
        auto expected = c.expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(masks, expected);
    }
}

TEST(X11HotkeyCenter, WithoutADisplayEveryCallFailsWithAStatus) {
    X11HotkeyCenter center(nullptr);
    EXPECT_EQ(center.installHandler([](const HotKeyID&) { return 0; }).status,
              HotkeyCenter::kEventInternalErr);
    const auto result = center.registerHotKey(18, ModifierFlags::control(), HotKeyID{1, 1});
    EXPECT_EQ(result.status, HotkeyCenter::kEventInternalErr);
    EXPECT_FALSE(result.ref);
    // The failed registration must leave nothing behind under 1, the value nextRef_ starts from,
    // so this reference is unknown and gives a parameter error instead of the internal one.
    EXPECT_EQ(center.unregisterHotKey(1), HotkeyCenter::kParamErr);
}

}  // namespace
}  // namespace skimbolt
