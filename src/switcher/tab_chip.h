#pragma once

#include <QRectF>

#include "switcher/switcher_model.h"
#include "ui/theme.h"

class QPainter;

namespace skimbolt::switcher {

// One browser tab of the grid: a letter badge and the tab's title.
struct TabChip {
    static constexpr double kHeight = 38;
    static void paint(QPainter& painter, const QRectF& rect, const TabVM& tab, bool isSelected,
                      const Theme& theme);
};

}  // namespace skimbolt::switcher
