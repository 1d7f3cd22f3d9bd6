#pragma once

#include <QRectF>

#include "switcher/switcher_model.h"
#include "ui/theme.h"

class QPainter;

namespace skimbolt::switcher {

// One search hit: a letter badge, the title over its domain, and the window's name as a tag.
struct ResultRow {
    static constexpr double kHeight = 42;
    static void paint(QPainter& painter, const QRectF& rect, const ResultVM& result,
                      bool isSelected, const Theme& theme);
};

}  // namespace skimbolt::switcher
