/*
 * Draws a theme-coloured capsule button and measures it from the title, font and padding, the same
 * three inputs that painting uses, so the title fits when the button gets its hinted size. No
 * brush is stored: each paint asks the two functions again with the current theme and rectangle.
 */
#include "ui/capsule_button.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "ui/drawing.h"
#include "ui/keyboard_focus.h"

namespace skimbolt {

CapsuleButton::CapsuleButton(const QString& title, const QFont& font, Paint text, Paint fill,
                             QMarginsF padding, QWidget* parent)
    : QAbstractButton(parent), text_(std::move(text)), fill_(std::move(fill)), padding_(padding) {
    setText(title);
    setFont(font);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches it; a click gives no focus.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CapsuleButton::setTitle(const QString& title) {
    setText(title);
    // The size policy is fixed, so a layout keeps the old width until it hears that the hint
    // changed.
    updateGeometry();
    update();
}

QBrush CapsuleButton::textBrush() const {
    return text_ ? text_(themeFor(this), QRectF(rect())) : QBrush(themeFor(this).textPrimary);
}

QBrush CapsuleButton::fillBrush() const {
    return fill_ ? fill_(themeFor(this), QRectF(rect())) : QBrush(Qt::NoBrush);
}

QSize CapsuleButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    // Rounded up so a fraction isn't cut off: a 41.3 wide title with 10 on each side gives 62.
    return QSize(
        int(std::ceil(metrics.horizontalAdvance(text()) + padding_.left() + padding_.right())),
        int(std::ceil(metrics.height() + padding_.top() + padding_.bottom())));
}

void CapsuleButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF frame(rect());
    if (fill_) fillCapsule(painter, frame, fillBrush());
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    painter.setPen(QPen(textBrush(), 1));
    painter.drawText(frame.marginsRemoved(padding_), Qt::AlignCenter | Qt::TextSingleLine, text());
    if (showsFocusRing(this))
        paintFocusRing(painter, frame, frame.height() / 2, themeFor(this).accent);
}

void CapsuleButton::keyPressEvent(QKeyEvent* event) {
    // A key that handleButtonKey takes stops there, so the base class can't act on it a second
    // time.
    if (!handleButtonKey(*this, event)) QAbstractButton::keyPressEvent(event);
}

}  // namespace skimbolt
