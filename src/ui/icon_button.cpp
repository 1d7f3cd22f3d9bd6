/*
 * Paints a symbol centred on a rounded square and runs the given action on a click. Enter and
 * leave events set the hover flag that picks the surface colour at the next paint, and keys pass
 * through the shared focus rules first.
 */
#include "ui/icon_button.h"

#include <QPainter>

#include "ui/drawing.h"
#include "ui/glyph.h"
#include "ui/keyboard_focus.h"
#include "ui/theme.h"

namespace skimbolt {

IconButton::IconButton(const QString& symbol, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol) {
    setFixedSize(kSide, kSide);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches it; a click gives no focus.
    setFocusPolicy(Qt::TabFocus);
    // There is no text for assistive tools to read, so the symbol's name stands in.
    setAccessibleName(symbol);
    if (action) connect(this, &QAbstractButton::clicked, this, [action] { action(); });
}

void IconButton::paintEvent(QPaintEvent*) {
    const Theme theme = themeFor(this);
    QPainter painter(this);
    const QRectF frame(rect());
    fillRounded(painter, frame, kRadius, hover_ ? theme.surfaceHover : theme.surface);
    const qreal side = Glyph::sideFor(13);
    Glyph::paint(painter,
                 QRectF(frame.center().x() - side / 2, frame.center().y() - side / 2, side, side),
                 symbol_, theme.textPrimary);
    if (showsFocusRing(this)) paintFocusRing(painter, frame, kRadius, theme.accent);
}

void IconButton::keyPressEvent(QKeyEvent* event) {
    // Space with the ring showing comes back false and is pressed by the base class; Return is
    // clicked inside handleButtonKey().
    if (!handleButtonKey(*this, event)) QAbstractButton::keyPressEvent(event);
}

void IconButton::enterEvent(QEnterEvent* event) {
    hover_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void IconButton::leaveEvent(QEvent* event) {
    hover_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

}  // namespace skimbolt
