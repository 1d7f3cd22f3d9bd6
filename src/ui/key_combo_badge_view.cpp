/*
 * Draws a key combination's text on a bordered, rounded badge sized to fit it. The size hint and
 * the painting share the widget's font and text(), and the fixed size policy makes layouts keep to
 * the hint.
 */
#include "ui/key_combo_badge_view.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "ui/drawing.h"
#include "ui/theme.h"

namespace skimbolt {

KeyComboBadgeView::KeyComboBadgeView(const KeyCombo& combo, QWidget* parent)
    : QWidget(parent), combo_(combo) {
    setFont(badgeFont());
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont KeyComboBadgeView::badgeFont() {
    return uiFont(11, QFont::DemiBold);
}

void KeyComboBadgeView::setCombo(const KeyCombo& combo) {
    combo_ = combo;
    // Another combination can be wider or narrower, so the layout has to ask for the hint again.
    updateGeometry();
    update();
}

QSize KeyComboBadgeView::sizeHint() const {
    const QFontMetricsF metrics(font());
    // Rounded up to whole pixels: text 40.2 wide plus two insets of 7 gives 54.2, so 55.
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()) + 2 * kHorizontalInset)),
                 int(std::ceil(metrics.height() + 2 * kVerticalInset)));
}

void KeyComboBadgeView::paintEvent(QPaintEvent*) {
    const Theme theme = themeFor(this);
    QPainter painter(this);
    const QRectF frame(QPointF(0, 0), QSizeF(size()));
    fillRounded(painter, frame, kRadius, theme.surface);
    // Stroked after the fill, which would otherwise cover the border.
    strokeRoundedInside(painter, frame, kRadius, theme.border, 1);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    painter.setPen(theme.textSecondary);
    painter.drawText(frame, Qt::AlignCenter | Qt::TextSingleLine, text());
}

}  // namespace skimbolt
