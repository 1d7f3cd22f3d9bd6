#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "onboarding/demo_widget.h"
#include "onboarding/shortcut_example.h"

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

QString jumpCaptionText(const ShortcutExample& example);
QString hideCaptionText(const QString& hideModifier);
QString jumpHideHeaderCaption(const QString& hideModifier);

}  // namespace skimbolt
