/*
 * Paints clickable rows and moves a keyboard choice through them. Pointer state and choice are
 * separate flags on each row that meet only in paintEvent(), so a hovered row and a chosen one can
 * be highlighted together. chooseRowByKey() keeps no index of its own: it finds the choice again
 * from the rows at each key.
 */
#include "ui/hover_row_style.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <algorithm>

#include "ui/drawing.h"
#include "ui/keyboard_focus.h"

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

void HoverRowButton::setChosen(bool chosen) {
    // chooseRowByKey() calls this on each row for a move; only rows whose state changes repaint.
    if (chosen_ == chosen) return;
    chosen_ = chosen;
    update();
}

void HoverRowButton::paintEvent(QPaintEvent*) {
    const Theme theme = themeFor(this);
    const auto color = HoverRowStyle::fill(theme, hover_ || chosen_, isDown());
    // A chosen row has a colour whatever the pointer does, so this return never skips its ring.
    if (!color) return;
    QPainter painter(this);
    fillRounded(painter, QRectF(rect()), HoverRowStyle::kRadius, *color);
    if (chosen_) paintFocusRing(painter, QRectF(rect()), HoverRowStyle::kRadius, theme.accent);
}

bool chooseRowByKey(QKeyEvent* event, const QList<HoverRowButton*>& rows, QScrollArea* scroll) {
    // Keypad keys carry KeypadModifier and still count; with Shift, Ctrl or the like the key is
    // left to the caller.
    if (event->modifiers() & ~Qt::KeypadModifier) return false;
    const auto chosen = std::find_if(rows.begin(), rows.end(),
                                     [](const HoverRowButton* row) { return row->chosen(); });
    const int index = chosen == rows.end() ? -1 : int(chosen - rows.begin());
    switch (event->key()) {
        case Qt::Key_Down:
        case Qt::Key_Up: {
            // Also keeps the clamp below from getting an upper bound of -1.
            if (rows.isEmpty()) return false;
            const bool down = event->key() == Qt::Key_Down;
            // With three rows and no choice, Down gives 0 and Up gives 2; from 2, Down stays at 2,
            // as the ends do not wrap.
            const int next = index < 0
                                 ? (down ? 0 : int(rows.size()) - 1)
                                 : std::clamp(index + (down ? 1 : -1), 0, int(rows.size()) - 1);
            for (int i = 0; i < rows.size(); ++i) rows[i]->setChosen(i == next);
            if (scroll) scroll->ensureWidgetVisible(rows[next], 0, 2);
            event->accept();
            return true;
        }
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (rows.isEmpty()) return false;
            event->accept();
            // No choice is -1, which becomes the first row. click() runs the row's handlers at
            // once, so `rows` is not read afterwards.
            rows[std::max(index, 0)]->click();
            return true;
        default:
            return false;
    }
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
