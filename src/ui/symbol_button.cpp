/*
 * Turns a glyph into a clickable button whose size follows from the glyph alone. The colour is
 * worked out at each paint by the given callback from the current theme and frame, so it can be a
 * gradient fitted to the button.
 */
#include "ui/symbol_button.h"

#include <QPainter>
#include <cmath>

#include "ui/glyph.h"

namespace skimbolt {

SymbolButton::SymbolButton(const QString& symbol, qreal size, ThemedLabel::Paint paint,
                           std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), size_(size), paint_(std::move(paint)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Calling an empty std::function throws, so a button without an action is left unconnected.
    if (action) connect(this, &QAbstractButton::clicked, this, [action] { action(); });
}

QSize SymbolButton::sizeHint() const {
    // Rounded up so that a fractional side is not cut: 17.2 takes 18 pixels.
    const int side = int(std::ceil(Glyph::sideFor(size_)));
    return QSize(side, side);
}

void SymbolButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(rect());
    const QBrush brush =
        paint_ ? paint_(themeFor(this), frame) : QBrush(themeFor(this).textPrimary);
    painter.setOpacity(isDown() ? 0.6 : 1.0);
    Glyph::paint(painter, frame, symbol_, brush);
}

}  // namespace skimbolt
