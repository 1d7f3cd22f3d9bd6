/*
 * Checks key names, display forms, clash warnings, the reserved set and modifier arithmetic
 * against literal expected values. Tests that turn key codes into text use a fixture that installs
 * a US keymap as the current layout first and removes it afterwards, because letter names depend
 * on that layout. The plain tests compare only codes and modifier bits, so they run without one.
 */
#include "core/key_combo.h"

#include <gtest/gtest.h>

#include "core/key_names.h"
#include "platform/linux/xkb_keyboard_layout.h"

namespace skimbolt {
namespace key_combo_test {

using Flags = KeyCombo::ModifierFlags;
constexpr Flags kCmd = Flags::command();
constexpr Flags kOpt = Flags::option();
constexpr Flags kCtrl = Flags::control();
constexpr Flags kShift = Flags::shift();

class KeyLayoutTest : public ::testing::Test {
protected:
    // The fatal assertion returns from this helper only. When SetUp called it, gtest then skips
    // the test body; when a test called it, the lines after the call still run, with the previous
    // layout.
    void useLayout(const std::string& layout) {
        auto keymap = XkbKeyboardLayout::fromNames(layout);
        ASSERT_TRUE(keymap) << "no keymap for " << layout;
        setCurrentKeyboardLayout(keymap);
    }
    void SetUp() override { useLayout("us"); }
    // Clears the layout so that one test's choice, such as "de", does not carry over into a test
    // outside the fixture.
    void TearDown() override { setCurrentKeyboardLayout(nullptr); }
};

TEST_F(KeyLayoutTest, KeyNamesComeFromTheTableThenTheLayout) {
    // Covers three sources of a name: fixed names such as "F1", the layout for codes such as 0 and
    // 41, and "Key" plus the number when neither has one, as for 52 and 300. Codes 82 and 29 both
    // show a zero; the combining keycap U+20E3 tells them apart.
    const struct {
        uint16_t code;
        const char* name;
    } cases[] = {
        {36, "↩"},         {76, "⌤"},       {51, "⌫"},     {117, "⌦"},      {49, "Space"},
        {53, "⎋"},         {48, "⇥"},       {122, "F1"},   {90, "F20"},     {126, "↑"},
        {121, "PageDown"}, {82, "0\u20E3"}, {29, "0"},     {0, "A"},        {6, "Z"},
        {24, "="},         {41, ";"},       {52, "Key52"}, {300, "Key300"},
    };
    for (const auto& c : cases) EXPECT_EQ(keyName(c.code), QString::fromUtf8(c.name)) << c.code;
}

TEST_F(KeyLayoutTest, LayoutIsReadAtEveryCall) {
    EXPECT_EQ(keyName(6), "Z");
    EXPECT_EQ(keyName(16), "Y");
    // The same two codes swap letters here, which fails if a name is cached from the earlier US
    // calls.
    useLayout("de");
    EXPECT_EQ(keyName(6), "Y");
    EXPECT_EQ(keyName(16), "Z");
    // A single layout character can give a longer name, so code using key names must not assume
    // one character.
    EXPECT_EQ(keyName(27), "SS") << "ß upper-cases in full";
    EXPECT_EQ(keyName(49), "Space") << "special keys ignore the layout";
}

TEST_F(KeyLayoutTest, DisplayForms) {
    // Modifiers appear in display order, not in the order they are listed: Cmd, Opt, Ctrl, Shift
    // comes out as Ctrl, Alt, Shift, Super. The long form also replaces some key symbols with
    // words; the arrow has no word, so it stays the same in both forms.
    const struct {
        KeyCombo combo;
        const char* shortForm;
        const char* longForm;
    } cases[] = {
        {{40, {}}, "K", "K"},
        {{40, Flags::of({kCmd, kOpt, kCtrl, kShift})},
         "Ctrl+Alt+Shift+Super+K",
         "Ctrl + Alt + Shift + Super + K"},
        {{17, Flags::of({kCtrl, kOpt})}, "Ctrl+Alt+T", "Ctrl + Alt + T"},
        {{96, Flags::of({kCmd, kShift})}, "Shift+Super+F5", "Shift + Super + F5"},
        {{48, kCmd}, "Super+⇥", "Super + Tab"},
        {{48, kOpt}, "Alt+⇥", "Alt + Tab"},
        {{51, kCtrl}, "Ctrl+⌫", "Ctrl + Backspace"},
        {{53, kShift}, "Shift+⎋", "Shift + Esc"},
        {{36, kCtrl}, "Ctrl+↩", "Ctrl + Enter"},
        {{124, kCtrl}, "Ctrl+→", "Ctrl + →"},
        {{0, Flags(kCmd.rawValue | 0x100)}, "Super+A", "Super + A"},  // unknown bits are not shown
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.combo.displayString(), QString::fromUtf8(c.shortForm));
        EXPECT_EQ(c.combo.longDisplayString(), QString::fromUtf8(c.longForm));
    }
}

TEST_F(KeyLayoutTest, CommonShortcutWarningIsForCtrlAndCtrlShift) {
    // Begins with the closing quote, so each expected text is a prefix ending in the command name
    // plus this tail.
    const QString tail = QString::fromUtf8(
        "” in most apps. A global shortcut would override it everywhere - a Ctrl+Alt shortcut "
        "is safer.");
    EXPECT_EQ(KeyCombo({1, kCtrl}).commonShortcutWarning(),
              QString::fromUtf8("Ctrl+S is “Save") + tail);
    EXPECT_EQ(KeyCombo({1, Flags::of({kCtrl, kShift})}).commonShortcutWarning(),
              QString::fromUtf8("Ctrl+Shift+S is “Save") + tail);
    EXPECT_TRUE(KeyCombo({8, kCtrl}).commonShortcutWarning()->contains("Copy"));
    EXPECT_FALSE(KeyCombo({1, kCmd}).commonShortcutWarning());
    EXPECT_FALSE(KeyCombo({1, Flags::of({kCmd, kShift})}).commonShortcutWarning());
    // The modifiers must equal Ctrl or Ctrl+Shift exactly, so adding Alt to Ctrl+S ends the
    // warning.
    EXPECT_FALSE(KeyCombo({1, Flags::of({kCtrl, kOpt})}).commonShortcutWarning());
    EXPECT_FALSE(KeyCombo({18, kCtrl}).commonShortcutWarning());
    EXPECT_TRUE(KeyCombo({6, kCtrl}).commonShortcutWarning()->contains("Undo"));
    useLayout("de");  // the key showing "Z" on a German layout is code 16
    // The lookup goes by the displayed name, not the code: "Undo" moves from code 6 to code 16
    // with the layout.
    EXPECT_TRUE(KeyCombo({16, kCtrl}).commonShortcutWarning()->contains("Undo"));
    EXPECT_FALSE(KeyCombo({6, kCtrl}).commonShortcutWarning());
}

// The hide key a combination brings is grabbed as globally as the combination itself.
TEST_F(KeyLayoutTest, CommonShortcutWarningLooksAtTheHideKeyToo) {
    // Shift+T draws no warning of its own, so the text expected next can only come from the hide
    // key.
    const KeyCombo shiftT{17, kShift}, ctrlT{17, kCtrl}, ctrlShiftT{17, Flags::of({kCtrl, kShift})};
    EXPECT_EQ(shiftT.commonShortcutWarning(ctrlShiftT),
              QString::fromUtf8("Its hide key Ctrl+Shift+T is “New Tab") +
                  QString::fromUtf8("” in most apps. A global shortcut would override it "
                                    "everywhere - a Ctrl+Alt shortcut is safer."));
    // The open key's own warning comes first.
    EXPECT_TRUE(ctrlT.commonShortcutWarning(ctrlShiftT)->startsWith("Ctrl+T is"));
    const KeyCombo ctrlAltT{17, Flags::of({kCtrl, kOpt})};
    // Neither combination is a common command, so passing a hide key does not cause a warning by
    // itself.
    EXPECT_FALSE(ctrlAltT.commonShortcutWarning(KeyCombo{17, Flags::of({kCtrl, kOpt, kShift})}));
    EXPECT_FALSE(shiftT.commonShortcutWarning(std::nullopt));
}

TEST(KeyCombo, ReservedCombosAreTheLinuxDesktopsOwnAndMatchExactly) {
    const auto& reserved = systemReservedCombos();
    const Flags ctrlAlt = Flags::of({kCtrl, kOpt});
    // Codes 122 and 111 are F1 and F12, the two ends of the function key list that is reserved
    // with Ctrl+Alt.
    for (const KeyCombo& kept :
         {KeyCombo{48, kOpt}, KeyCombo{48, Flags::of({kOpt, kShift})}, KeyCombo{118, kOpt},
          KeyCombo{120, kOpt}, KeyCombo{117, ctrlAlt}, KeyCombo{51, ctrlAlt},
          KeyCombo{122, ctrlAlt}, KeyCombo{111, ctrlAlt}})
        EXPECT_TRUE(reserved.count(kept)) << kept.displayString().toStdString();
    // Several of these are near misses of reserved entries: code 48 is kept with Alt but free with
    // Ctrl, and F1 is kept with Ctrl+Alt but free once Shift is added.
    for (const KeyCombo& free :
         {KeyCombo{48, kCtrl}, KeyCombo{118, kCtrl}, KeyCombo{17, ctrlAlt}, KeyCombo{123, ctrlAlt},
          KeyCombo{124, ctrlAlt}, KeyCombo{9, ctrlAlt}, KeyCombo{20, Flags::of({kCmd, kShift})},
          KeyCombo{49, kCtrl}, KeyCombo{122, Flags::of({kCtrl, kOpt, kShift})}})
        EXPECT_FALSE(reserved.count(free)) << free.displayString().toStdString();
}

TEST(KeyCombo, CarbonModifiersAndSetOperations) {
    EXPECT_EQ(KeyCombo::carbonModifiers({}), 0u);
    // The sum of all four masks: 0x0100 + 0x0800 + 0x1000 + 0x0200.
    EXPECT_EQ(KeyCombo::carbonModifiers(Flags::of({kCmd, kOpt, kCtrl, kShift})), 0x1B00u);
    // Bits that belong to no modifier add nothing to the mask.
    EXPECT_EQ(KeyCombo::carbonModifiers(Flags(0xF0 | kShift.rawValue)), 0x0200u);
    Flags set = Flags::of({kCmd, kShift});
    EXPECT_TRUE(set.isSuperset(kCmd));
    EXPECT_TRUE(set.isDisjoint(kOpt));
    EXPECT_EQ(set.subtracting(kShift), kCmd);
    // Shift is in both sets and drops out, leaving Cmd and Ctrl. This also shows that subtracting
    // left `set` unchanged; without its Shift, the result would contain Shift.
    EXPECT_EQ(set.symmetricDifference(Flags::of({kShift, kCtrl})), Flags::of({kCmd, kCtrl}));
    // Display and the Carbon mask ignore unknown bits but equality does not, so a check made with
    // ==, like the one for Ctrl in the warning, fails on a value that carries them.
    EXPECT_NE(Flags(0x10 | 1), kCmd) << "other bits take part in equality";
}

}  // namespace key_combo_test
}  // namespace skimbolt
