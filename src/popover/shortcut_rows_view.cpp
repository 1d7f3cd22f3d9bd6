#include "popover/shortcut_rows_view.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QScrollArea>
#include <algorithm>
#include <cmath>

#include "popover/shortcut_row_view.h"
#include "ui/drawing.h"
#include "ui/key_combo_badge_view.h"

namespace skimbolt {

ShortcutRowsView::ShortcutRowsView(MakeRow makeRow, QWidget* parent)
    : QWidget(parent), makeRow_(std::move(makeRow)) {
    setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int ShortcutRowsView::rowHeight() {
    // Every row has the same parts: the icon, one line of the name, the badge.
    static const int height = [] {
        const qreal name = QFontMetricsF(uiFont(13)).height();
        const qreal badge = QFontMetricsF(KeyComboBadgeView::badgeFont()).height() +
                            2 * KeyComboBadgeView::kVerticalInset;
        const qreal content = std::max({qreal(ShortcutRowView::kIconSide), name, badge});
        return int(std::ceil(content)) + 2 * 7;
    }();
    return height;
}

void ShortcutRowsView::setShortcuts(std::vector<ShortcutItem> shortcuts) {
    for (auto& row : rows_) {
        if (!row) continue;
        // A row may be the sender of the action being handled: delete it afterwards.
        row->hide();
        row->deleteLater();
    }
    items_ = std::move(shortcuts);
    rows_.assign(items_.size(), nullptr);
    updateGeometry();
    resize(width(), sizeHint().height());
}

QRect ShortcutRowsView::rowGeometry(int index) const {
    const int h = rowHeight();
    return QRect(kPadding, kPadding + index * (h + kSpacing), std::max(0, width() - 2 * kPadding),
                 h);
}

ShortcutRowView* ShortcutRowsView::row(int index) {
    if (index < 0 || index >= count()) return nullptr;
    if (!rows_[size_t(index)]) {
        ShortcutRowView* made = makeRow_(items_[size_t(index)], this);
        made->setGeometry(rowGeometry(index));
        made->show();
        rows_[size_t(index)] = made;
        placeInTabOrder(index);
    }
    return rows_[size_t(index)];
}

void ShortcutRowsView::placeInTabOrder(int index) {
    // Tab reaches the rows in list order where the list stands among the popover's controls,
    // though they are made later than those below it: after the nearest row above that is
    // made, else after the last control before the list.
    QWidget* before = nullptr;
    for (int i = index - 1; i >= 0 && !before; --i) before = rows_[size_t(i)];
    for (QWidget* w = previousInFocusChain(); !before && w && w != this;
         w = w->previousInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && !isAncestorOf(w)) before = w;
    }
    if (before) setTabOrder(before, rows_[size_t(index)]);
}

void ShortcutRowsView::showArea(const QRect& visible) {
    if (items_.empty()) return;
    const int stride = rowHeight() + kSpacing;
    const int margin = 4;
    const int first = std::max(0, (visible.top() - kPadding) / stride - margin);
    const int last = std::min(count() - 1, (visible.bottom() - kPadding) / stride + margin);
    for (int i = first; i <= last; ++i) row(i);
}

int ShortcutRowsView::madeRowCount() const {
    return int(
        std::count_if(rows_.begin(), rows_.end(), [](const auto& r) { return !r.isNull(); }));
}

std::vector<ShortcutRowView*> ShortcutRowsView::madeRows() const {
    std::vector<ShortcutRowView*> made;
    for (const auto& row : rows_)
        if (row) made.push_back(row);
    return made;
}

QSize ShortcutRowsView::sizeHint() const {
    if (items_.empty()) return QSize(360, 2 * kPadding);
    const int n = count();
    return QSize(360, 2 * kPadding + n * rowHeight() + (n - 1) * kSpacing);
}

void ShortcutRowsView::chooseRow(int index) {
    ShortcutRowView* chosen = row(index);
    if (!chosen) return;
    // Shown as the keyboard's choice, with its focus ring, as after Tab.
    window()->setAttribute(Qt::WA_KeyboardFocusChange);
    chosen->setFocus(Qt::TabFocusReason);
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
            scroll->ensureWidgetVisible(chosen, 0, kPadding);
            break;
        }
    }
}

int ShortcutRowsView::chosenRow() const {
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i] && rows_[i]->hasFocus()) return int(i);
    return -1;
}

void ShortcutRowsView::keyPressEvent(QKeyEvent* event) {
    const int chosen = chosenRow();
    const bool down = event->key() == Qt::Key_Down;
    if (chosen < 0 || (!down && event->key() != Qt::Key_Up)) {
        QWidget::keyPressEvent(event);
        return;
    }
    // A row chosen by the window's first focus, not by the keyboard, is where Down starts.
    const bool shown = window()->testAttribute(Qt::WA_KeyboardFocusChange);
    const int next = !shown ? chosen : std::clamp(chosen + (down ? 1 : -1), 0, count() - 1);
    chooseRow(next);
    event->accept();
}

void ShortcutRowsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i]) rows_[i]->setGeometry(rowGeometry(int(i)));
    }
}

}  // namespace skimbolt
