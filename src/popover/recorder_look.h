#pragma once

#include <QFont>
#include <QString>
#include <optional>

#include "core/key_combo.h"
#include "ui/theme.h"

namespace skimbolt {

// What the key recorder field shows for the recorder's three published values.
struct RecorderLook {
    enum class Ink { accent, textPrimary, textSecondary };

    QString text;
    Ink ink = Ink::textSecondary;
    QFont::Weight weight = QFont::Normal;
    bool accentBorder = false;  // the accent while listening, else the theme's border
    qreal borderWidth = 1;
    bool showsClear = false;         // whenever a combination is set, also while listening
    std::optional<QString> caption;  // the red line under the field

    bool operator==(const RecorderLook&) const = default;

    QColor inkColor(const Theme& theme) const;
    QColor borderColor(const Theme& theme) const;
};

RecorderLook recorderLook(bool isRecording, const std::optional<KeyCombo>& combo,
                          const std::optional<QString>& conflictMessage);

}  // namespace skimbolt
