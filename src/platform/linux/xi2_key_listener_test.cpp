#include "platform/linux/xi2_key_listener.h"

#include <gtest/gtest.h>

namespace skimbolt {
namespace {

// The held-key bits come from the keysyms the layout puts on each key; a layout with AltGr
// (German, French …) puts ISO_Level3_Shift where others have Alt_R.
TEST(Xi2KeyListener, ModifierKeysymsMapToTheirPhysicalKey) {
    const struct {
        uint32_t keysym;
        uint32_t key;
        const char* name;
    } cases[] = {
        {0xffe9, GlobalKeyListener::leftAlt, "Alt_L"},
        {0xffe7, GlobalKeyListener::leftAlt, "Meta_L"},
        {0xffea, GlobalKeyListener::rightAlt, "Alt_R"},
        {0xffe8, GlobalKeyListener::rightAlt, "Meta_R"},
        {0xfe03, GlobalKeyListener::rightAlt, "ISO_Level3_Shift"},
        {0xffe3, GlobalKeyListener::leftControl, "Control_L"},
        {0xffe4, GlobalKeyListener::rightControl, "Control_R"},
        {0xffeb, GlobalKeyListener::leftSuper, "Super_L"},
        {0xffec, GlobalKeyListener::rightSuper, "Super_R"},
        {0xffe1, GlobalKeyListener::leftShift, "Shift_L"},
        {0xffe2, GlobalKeyListener::rightShift, "Shift_R"},
        {0xffe5, GlobalKeyListener::capsLock, "Caps_Lock"},
        {0xff7f, GlobalKeyListener::numLock, "Num_Lock"},
        {0x0061, 0, "a"},
        {0xff0d, 0, "Return"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Xi2KeyListener::modifierKeyOfKeysym(c.keysym), c.key) << c.name;
    // With AltGr in place of Alt_R, the right-hand key still counts as Alt for the gestures.
    EXPECT_EQ(GlobalKeyListener::modifierFlags(Xi2KeyListener::modifierKeyOfKeysym(0xfe03)), 2u);
}

}  // namespace
}  // namespace skimbolt
