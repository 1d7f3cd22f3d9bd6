#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "onboarding/demo_widget.h"

namespace skimbolt {

// The modifier that hides a shortcut's application again, by name: Super wins over Alt; no
// setting, or only Ctrl or Shift, means Shift.
QString hideModifierName(std::optional<uint32_t> hideModifierRaw);

// One moment of the 7 s jump-and-hide loop.
struct JumpHideFrame {
    bool pressA = false;  // the shortcut is pressed
    bool pressB = false;  // the shortcut with the hide modifier
    double windowShow = 0;
    double jumpCaption = 0;
    double hideLight = 0;
    double hideCaption = 0;

    bool shortcutCapsPressed() const { return pressA || pressB; }
    double hideCapOpacity() const { return 0.25 + 0.75 * hideLight; }
    double cardScale() const { return 0.9 + 0.1 * windowShow; }
};
JumpHideFrame jumpHideFrame(double p);

// What the demonstration acts out: the user's first shortcut or the stand-in example.
struct JumpHideExample {
    QStringList modifiers;  // names in Ctrl, Alt, Shift, Super order
    QString key;
    QString name;
    QIcon icon;
};

QString jumpCaptionText(const JumpHideExample& example);
QString hideCaptionText(const QString& hideModifier);
QString jumpHideHeaderCaption(const QString& hideModifier);

}  // namespace skimbolt
