#include "ui/hover_row_style.h"

#include <QPainter>

#include "ui/drawing.h"

namespace skimbolt {

std::optional<QColor> HoverRowStyle::fill(const Theme& theme, bool hover, bool pressed) {
    if (hover || pressed) return theme.surfaceHover;
    return std::nullopt;
}

HoverRowButton::HoverRowButton(QWidget* parent) : QAbstractButton(parent) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
}

void HoverRowButton::paintEvent(QPaintEvent*) {
    const auto color = HoverRowStyle::fill(themeFor(this), hover_, isDown());
    if (!color) return;
    QPainter painter(this);
    fillRounded(painter, QRectF(rect()), HoverRowStyle::kRadius, *color);
}

void HoverRowButton::enterEvent(QEnterEvent* event) {
    hover_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void HoverRowButton::leaveEvent(QEvent* event) {
    hover_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

}  // namespace skimbolt
