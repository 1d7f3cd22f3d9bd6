/*
 * Runs exampleShortcut over a table of shortcut lists and checks both outcomes: the fixed fallback
 * and an example built from the first entry.
 */
#include "onboarding/shortcut_example.h"

#include <gtest/gtest.h>

#include "platform/keyboard_layout.h"
#include "platform/linux/xkb_keyboard_layout.h"
#include "support/shortcut_items.h"

namespace skimbolt {
namespace {

using Flags = KeyCombo::ModifierFlags;
constexpr uint16_t kKeyK = 40, kKeyF5 = 96;

TEST(ShortcutExampleTest, OnlyTheFirstShortcutWithACombinationIsUsed) {
    // The expected labels, such as "K", are those of a US layout, so it is set before a case is
    // run.
    setCurrentKeyboardLayout(XkbKeyboardLayout::fromNames("us"));
    const auto item = [](const QString& name, std::optional<KeyCombo> key,
                         std::optional<KeyCombo> hide = {}) {
        return testing::shortcutItem(name, "/usr/bin/true", ShortcutItem::TargetType::file, key,
                                     hide);
    };
    // The second case has a usable combination in its second entry and still expects the fallback;
    // the two after it give their modifiers out of display order to show that the result is
    // sorted.
    const struct {
        const char* name;
        std::vector<ShortcutItem> shortcuts;
        QStringList symbols;
        QString key;
        QString shown;
        bool user;
    } cases[] = {
        {"none", {}, {"Ctrl", "Alt"}, "S", "your app", false},
        {"first has only a hide key",
         {item("Mail", std::nullopt, KeyCombo{kKeyK, Flags::control()}),
          item("Term", KeyCombo{kKeyK, Flags::control()})},
         {"Ctrl", "Alt"},
         "S",
         "your app",
         false},
        {"Super+Alt+K",
         {item("Term", KeyCombo{kKeyK, Flags::of({Flags::command(), Flags::option()})})},
         {"Alt", "Super"},
         "K",
         "Term",
         true},
        {"Shift+Ctrl+F5",
         {item("Files", KeyCombo{kKeyF5, Flags::of({Flags::shift(), Flags::control()})})},
         {"Ctrl", "Shift"},
         "F5",
         "Files",
         true},
        {"no modifiers", {item("Bare", KeyCombo{kKeyK, Flags()})}, {}, "K", "Bare", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ShortcutExample example = exampleShortcut(c.shortcuts);
        EXPECT_EQ(example.modifierSymbols, c.symbols);
        EXPECT_EQ(example.keyLabel, c.key);
        EXPECT_EQ(example.name, c.shown);
        EXPECT_EQ(example.isUserShortcut, c.user);
        // An icon target must be present exactly when the example comes from the user.
        EXPECT_EQ(example.iconTarget.has_value(), c.user);
    }
    // EXPECT failures don't leave the test, so this still runs after a failed case and the layout
    // isn't carried over.
    setCurrentKeyboardLayout(nullptr);
}

}  // namespace
}  // namespace skimbolt
