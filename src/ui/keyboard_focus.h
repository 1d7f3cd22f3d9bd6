#pragma once

#include <QRectF>

class QAbstractButton;
class QColor;
class QKeyEvent;
class QPainter;
class QWidget;

namespace skimbolt {

// The keyboard's way through the program's own controls, which draw themselves.

// Whether `widget` shows the keyboard focus: it has the focus, and the keyboard moved it there
// (Tab, Shift+Tab or an arrow; a click shows none).
bool showsFocusRing(const QWidget* widget);
// The keyboard focus ring: a line 2 wide in `colour` on the inside of `rect`'s rounded edge.
void paintFocusRing(QPainter& painter, const QRectF& rect, qreal radius, const QColor& colour);
// The keys of a focused button of ours: Return and Enter press it as Space does, once the
// keyboard has shown it focused (a focus the window gave it by itself passes them on); the
// arrows are left to the view around it (a list's Down, say), not taken to move the focus.
// True when `event` was handled here.
bool handleButtonKey(QAbstractButton& button, QKeyEvent* event);

}  // namespace skimbolt
