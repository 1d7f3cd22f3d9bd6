/*
 * Paints two plain pieces of themed ground, a rounded box and a divider line, looking the theme up
 * at each paint so that a changed mode shows on the next repaint.
 */
#include "ui/surface_box.h"

#include <QPainter>

#include "ui/drawing.h"
#include "ui/theme.h"

namespace skimbolt {

SurfaceBox::SurfaceBox(std::optional<qreal> radius, QWidget* parent)
    : QWidget(parent), radius_(radius) {}

void SurfaceBox::paintEvent(QPaintEvent*) {
    const Theme theme = themeFor(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(rect());
    // Half the height makes round ends: a box 40 high gets radius 20.
    const qreal radius = radius_.value_or(frame.height() / 2);
    fillRounded(painter, frame, radius, theme.surface);
    strokeRoundedInside(painter, frame, radius, theme.border, 1);
}

Hairline::Hairline(QWidget* parent, qreal opacity) : QWidget(parent), opacity_(opacity) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Hairline::paintEvent(QPaintEvent*) {
    QColor color = themeFor(this).border;
    // Scales the border's own alpha instead of replacing it: 0.09 at opacity 0.5 becomes 0.045.
    if (opacity_ < 1) color.setAlphaF(color.alphaF() * opacity_);
    QPainter(this).fillRect(rect(), color);
}

}  // namespace skimbolt
