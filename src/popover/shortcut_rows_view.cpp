#include "popover/shortcut_rows_view.h"

#include <QFontMetricsF>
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
    }
    return rows_[size_t(index)];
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

void ShortcutRowsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i]) rows_[i]->setGeometry(rowGeometry(int(i)));
    }
}

}  // namespace skimbolt
