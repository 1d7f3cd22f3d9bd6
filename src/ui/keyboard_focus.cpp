#include "ui/keyboard_focus.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QWidget>

#include "ui/drawing.h"

namespace skimbolt {

bool showsFocusRing(const QWidget* widget) {
    return widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void paintFocusRing(QPainter& painter, const QRectF& rect, qreal radius, const QColor& colour) {
    strokeRoundedInside(painter, rect, radius, colour, 2);
}

bool handleButtonKey(QAbstractButton& button, QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
            event->ignore();
            return true;
        default:
            break;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter && event->key() != Qt::Key_Space && event->key() != Qt::Key_Select) return false;
    // A button the window focused by itself, showing no ring, is not the one the user means:
    // the key goes on (Return to the window's main button, say).
    if (!showsFocusRing(&button)) {
        event->ignore();
        return true;
    }
    if (!enter) return false;
    if (event->modifiers() & ~Qt::KeypadModifier) return false;
    event->accept();
    if (button.isEnabled()) button.click();
    return true;
}

}  // namespace skimbolt
