#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <optional>

#include "switcher/switcher_model.h"
#include "ui/theme.h"

class QPainter;

namespace skimbolt::switcher {

class CardArt;

// One window of the bar: its thumbnail (else the application's icon) over its title and, in a
// browser session, its tab count.
struct WindowCard {
    static constexpr double kPreviewRatio = 0.62;
    static constexpr double kUnselectedScale = 0.97;
    static constexpr double kFallbackVisibleWidth = 1036.8;  // 0.72 × 1440

    // Every card's width for `count` cards on a screen whose free area is `visibleWidth` wide.
    static double fittingWidth(int count, std::optional<double> visibleWidth);
    // The widest the row of cards is shown on that screen: what the cards share at their
    // fitting width. Cards at their narrowest make a longer row, which scrolls.
    static double rowWidth(std::optional<double> visibleWidth);
    // The card's height at `width`.
    static double height(const WinVM& win, double width);
    // The part of an image of `imageSize` shown in a frame of `target`: centred, aspect kept,
    // cropped, never letterboxed.
    static QRectF cropOf(const QSizeF& imageSize, const QSizeF& target);
    // A plain application symbol, for an application whose icon cannot be found.
    static QImage genericAppIcon();
    // Draws the card with its top left at `origin`, scaled about its centre by `scale`; with
    // `art`, from its ready-made pieces where it has them.
    static void paint(QPainter& painter, const QPointF& origin, const WinVM& win, bool isSelected,
                      double width, double scale, const Theme& theme, CardArt* art = nullptr);
};

}  // namespace skimbolt::switcher
