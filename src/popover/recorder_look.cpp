/*
 * Turns the recorder's state into a plain value that can be compared without a widget or a theme.
 * Colours are kept as roles and looked up later, when inkColor or borderColor is given a theme.
 */
#include "popover/recorder_look.h"

#include <QCoreApplication>

namespace skimbolt {

QColor RecorderLook::inkColor(const Theme& theme) const {
    switch (ink) {
        case Ink::accent:
            return theme.accent;
        case Ink::textPrimary:
            return theme.textPrimary;
        case Ink::textSecondary:
            break;
    }
    return theme.textSecondary;
}

QColor RecorderLook::borderColor(const Theme& theme) const {
    return accentBorder ? theme.accent : theme.border;
}

RecorderLook recorderLook(bool isRecording, const std::optional<KeyCombo>& combo,
                          const std::optional<QString>& conflictMessage) {
    RecorderLook look;
    // Recording is tested first, so while listening the prompt replaces a combination that is
    // already set.
    if (isRecording) {
        look.text = QCoreApplication::translate("KeyRecorderView", "Press keys…");
        look.ink = RecorderLook::Ink::accent;
        look.accentBorder = true;
        look.borderWidth = 1.5;
    } else if (combo) {
        look.text = combo->longDisplayString();
        look.ink = RecorderLook::Ink::textPrimary;
        look.weight = QFont::Medium;
    } else {
        // Only the text is set here; the ink, weight and border keep the defaults of the struct.
        look.text = QCoreApplication::translate("KeyRecorderView", "Click to record shortcut");
    }
    look.showsClear = combo.has_value();
    look.caption = conflictMessage;
    return look;
}

}  // namespace skimbolt
