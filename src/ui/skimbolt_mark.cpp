/*
 * Draws the logo mark at any size from coordinates in a 100-unit square. The static paint does all
 * the work, so other painting code can use it without a widget; paintEvent only passes in the
 * widget's rectangle and stored colours. squareIn decides the placement for both.
 */
#include "ui/skimbolt_mark.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "ui/drawing.h"
#include "ui/theme.h"

namespace skimbolt {

SkimboltMark::SkimboltMark(bool gradient, const QColor& solid, QWidget* parent)
    : QWidget(parent), gradient_(gradient), solid_(solid) {
    setAttribute(Qt::WA_TranslucentBackground);
}

QRectF SkimboltMark::squareIn(const QRectF& area) {
    const qreal side = std::min(area.width(), area.height());
    return QRectF(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
}

void SkimboltMark::paint(QPainter& painter, const QRectF& area, bool gradient,
                         const QColor& solid) {
    const QRectF square = squareIn(area);
    // An area without width or height draws nothing.
    if (square.isEmpty()) return;
    const qreal s = square.width() / 100;
    const auto at = [&](qreal x, qreal y) { return square.topLeft() + QPointF(x * s, y * s); };
    // The gradient runs corner to corner over the whole square, so caret and bars share one sweep
    // instead of each starting it anew.
    const QBrush shading =
        gradient ? QBrush(accentGradient(square.topLeft(), square.bottomRight())) : QBrush(solid);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    QPainterPath caret;
    caret.moveTo(at(16, 54));
    caret.lineTo(at(50, 22));
    caret.lineTo(at(84, 54));
    QPen pen(shading, 14 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(caret);

    // Top left corners and heights in units: the middle bar ends at 58 + 36 = 94, the outer ones
    // at 84. With a width of 8, the radius of 4 makes the ends half circles.
    const struct { qreal x, y, height; } bars[] = {{30, 64, 20}, {46, 58, 36}, {62, 64, 20}};
    for (const auto& bar : bars) {
        fillRounded(painter, QRectF(at(bar.x, bar.y), QSizeF(8 * s, bar.height * s)), 4 * s,
                    shading);
    }
    painter.restore();
}

void SkimboltMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QRectF(rect()), gradient_, solid_);
}

}  // namespace skimbolt
