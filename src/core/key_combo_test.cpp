#include "core/key_combo.h"
#include "core/key_names.h"
#include "platform/linux/xkb_keyboard_layout.h"

#include <gtest/gtest.h>

namespace skimbolt {
namespace {

using Flags = KeyCombo::ModifierFlags;
constexpr Flags kCmd = Flags::command();
constexpr Flags kOpt = Flags::option();
constexpr Flags kCtrl = Flags::control();
constexpr Flags kShift = Flags::shift();

class KeyLayoutTest : public ::testing::Test {
protected:
    void useLayout(const std::string& layout) {
        auto keymap = XkbKeyboardLayout::fromNames(layout);
        ASSERT_TRUE(keymap) << "no keymap for " << layout;
        setCurrentKeyboardLayout(keymap);
    }
    void SetUp() override { useLayout("us"); }
    void TearDown() override { setCurrentKeyboardLayout(nullptr); }
};

TEST_F(KeyLayoutTest, KeyNamesComeFromTheTableThenTheLayout) {
    const struct {
        uint16_t code;
        const char* name;
    } cases[] = {
        {36, "↩"},  {76, "⌤"},        {51, "⌫"},  {117, "⌦"}, {49, "Space"}, {53, "⎋"},
        {48, "⇥"},  {122, "F1"},      {90, "F20"}, {126, "↑"}, {121, "PageDown"},
        {82, "0\u20E3"}, {29, "0"},    {0, "A"},    {6, "Z"},   {24, "="},     {41, ";"},
        {52, "Key52"}, {300, "Key300"},
    };
    for (const auto& c : cases) EXPECT_EQ(keyName(c.code), QString::fromUtf8(c.name)) << c.code;
}

TEST_F(KeyLayoutTest, LayoutIsReadAtEveryCall) {
    EXPECT_EQ(keyName(6), "Z");
    EXPECT_EQ(keyName(16), "Y");
    useLayout("de");
    EXPECT_EQ(keyName(6), "Y");
    EXPECT_EQ(keyName(16), "Z");
    EXPECT_EQ(keyName(27), "SS") << "ß upper-cases in full";
    EXPECT_EQ(keyName(49), "Space") << "special keys ignore the layout";
}

TEST_F(KeyLayoutTest, DisplayForms) {
    const struct {
        KeyCombo combo;
        const char* symbols;
        const char* words;
    } cases[] = {
        {{40, {}}, "K", "K"},
        {{40, Flags::of({kCmd, kOpt, kCtrl, kShift})}, "⌃⌥⇧⌘K", "Ctrl + Opt + Shift + Cmd + K"},
        {{40, Flags::of({kCtrl, kOpt})}, "⌃⌥K", "Ctrl + Opt + K"},
        {{96, Flags::of({kCmd, kShift})}, "⇧⌘F5", "Shift + Cmd + F5"},
        {{0, Flags(kCmd.rawValue | 0x100)}, "⌘A", "Cmd + A"},  // unknown bits are not shown
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.combo.displayString(), QString::fromUtf8(c.symbols));
        EXPECT_EQ(c.combo.longDisplayString(), QString::fromUtf8(c.words));
    }
}

TEST_F(KeyLayoutTest, CommonShortcutWarningFollowsTheLayoutsKeyName) {
    const QString tail = QString::fromUtf8(
        "” in most apps. A global shortcut would override it everywhere - a Control (⌃) or Option "
        "(⌥) shortcut is safer.");
    EXPECT_EQ(KeyCombo({1, kCmd}).commonShortcutWarning(), QString::fromUtf8("⌘S is “Save") + tail);
    EXPECT_EQ(KeyCombo({1, Flags::of({kCmd, kShift})}).commonShortcutWarning(),
              QString::fromUtf8("⌘⇧S is “Save") + tail);
    EXPECT_FALSE(KeyCombo({1, kCtrl}).commonShortcutWarning());
    EXPECT_FALSE(KeyCombo({1, Flags::of({kCmd, kOpt})}).commonShortcutWarning());
    EXPECT_FALSE(KeyCombo({18, kCmd}).commonShortcutWarning());
    EXPECT_TRUE(KeyCombo({6, kCmd}).commonShortcutWarning()->contains("Undo"));
    useLayout("de");  // the key showing "Z" on a German layout is code 16
    EXPECT_TRUE(KeyCombo({16, kCmd}).commonShortcutWarning()->contains("Undo"));
    EXPECT_FALSE(KeyCombo({6, kCmd}).commonShortcutWarning());
}

TEST(KeyCombo, ReservedCombosMatchExactly) {
    const auto& reserved = systemReservedCombos();
    EXPECT_EQ(reserved.size(), 14u);
    EXPECT_TRUE(reserved.count({20, Flags::of({kCmd, kShift})}));
    EXPECT_FALSE(reserved.count({20, kCmd}));
    EXPECT_TRUE(reserved.count({49, kCtrl}));
    EXPECT_FALSE(reserved.count({49, Flags::of({kCtrl, kOpt})}));
    EXPECT_FALSE(reserved.count({123, Flags::of({kCtrl, kOpt})}));
}

TEST(KeyCombo, CarbonModifiersAndSetOperations) {
    EXPECT_EQ(KeyCombo::carbonModifiers({}), 0u);
    EXPECT_EQ(KeyCombo::carbonModifiers(Flags::of({kCmd, kOpt, kCtrl, kShift})), 0x1B00u);
    EXPECT_EQ(KeyCombo::carbonModifiers(Flags(0xF0 | kShift.rawValue)), 0x0200u);
    Flags set = Flags::of({kCmd, kShift});
    EXPECT_TRUE(set.isSuperset(kCmd));
    EXPECT_TRUE(set.isDisjoint(kOpt));
    EXPECT_EQ(set.subtracting(kShift), kCmd);
    EXPECT_EQ(set.symmetricDifference(Flags::of({kShift, kCtrl})), Flags::of({kCmd, kCtrl}));
    EXPECT_NE(Flags(0x10 | 1), kCmd) << "other bits take part in equality";
}

}  // namespace
}  // namespace skimbolt
