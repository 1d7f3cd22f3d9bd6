/*
 * Shows one symbol as a fixed-size widget that lets mouse events through to what lies beneath. The
 * theme is looked up at each paint through currentBrush(), so no colour is stored here.
 */
#include "ui/glyph_view.h"

#include <QPainter>
#include <cmath>

#include "ui/glyph.h"

namespace skimbolt {

GlyphView::GlyphView(const QString& symbol, qreal size, ThemedLabel::Paint paint, QWidget* parent)
    : QWidget(parent), symbol_(symbol), size_(size), paint_(std::move(paint)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void GlyphView::setPaint(ThemedLabel::Paint paint) {
    paint_ = std::move(paint);
    update();
}

QBrush GlyphView::currentBrush() const {
    // An empty `paint_` falls back to the primary text colour; a set one gets the widget's own
    // rectangle.
    return paint_ ? paint_(themeFor(this), QRectF(rect())) : QBrush(themeFor(this).textPrimary);
}

QSize GlyphView::sizeHint() const {
    const int side = int(std::ceil(Glyph::sideFor(size_)));
    return QSize(side, side);
}

void GlyphView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Glyph::paint(painter, QRectF(rect()), symbol_, currentBrush());
}

}  // namespace skimbolt
