/*
 * Turns a position in the loop into the state of one frame, and builds the texts that go with it.
 * Nothing is remembered between calls: jumpHideFrame() takes the position as its only input.
 */
#include "onboarding/jump_hide_demo.h"

#include "core/key_combo.h"

namespace skimbolt {

QString hideModifierName(std::optional<uint32_t> hideModifierRaw) {
    if (!hideModifierRaw) return QStringLiteral("Shift");
    const KeyCombo::ModifierFlags flags(*hideModifierRaw);
    if (flags.contains(KeyCombo::ModifierFlags::command())) return QStringLiteral("Super");
    if (flags.contains(KeyCombo::ModifierFlags::option())) return QStringLiteral("Alt");
    return QStringLiteral("Shift");
}

// Taken as a fraction of the 7 s loop, 0.08 is 0.56 s. The spans of the two captions must stay
// apart, since both are painted in the same place: one ends at 0.46, the other starts at 0.56.
JumpHideFrame jumpHideFrame(double p) {
    JumpHideFrame f;
    f.pressA = within(p, 0.08, 0.12);
    f.pressB = within(p, 0.52, 0.57);
    f.windowShow = envelope(p, 0.13, 0.55, 0.05);
    f.jumpCaption = envelope(p, 0.16, 0.46, 0.04);
    f.hideLight = envelope(p, 0.44, 0.70, 0.05);
    f.hideCaption = envelope(p, 0.56, 0.84, 0.04);
    return f;
}

// Modifiers Ctrl and Alt with key S and the name Files give "Ctrl+Alt+S - jump to Files".
QString jumpCaptionText(const ShortcutExample& example) {
    QStringList parts = example.modifierSymbols;
    parts << example.keyLabel;
    return parts.join(QLatin1Char('+')) + QStringLiteral(" - jump to ") + example.name;
}

QString hideCaptionText(const QString& hideModifier) {
    return QStringLiteral("add ") + hideModifier +
           QStringLiteral(" - the window hides \u00b7 nothing closes");
}

QString jumpHideHeaderCaption(const QString& hideModifier) {
    return QStringLiteral("The same key jumps to it. Add ") + hideModifier +
           QStringLiteral(
               " and the window hides away again - nothing closes, it's just out "
               "of your view.");
}

}  // namespace skimbolt
