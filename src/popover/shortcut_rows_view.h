#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

#include "core/shortcut_item.h"

namespace skimbolt {

class ShortcutRowView;

// The rows of the shortcut list, one per shortcut in list order, 2 apart inside an 8-point
// padding. A row is made when it first comes into view, so a long list opens as fast as a
// short one. Up and Down move the keyboard's choice from row to row, kept in sight.
class ShortcutRowsView : public QWidget {
    Q_OBJECT
public:
    using MakeRow = std::function<ShortcutRowView*(const ShortcutItem& item, QWidget* parent)>;

    explicit ShortcutRowsView(MakeRow makeRow, QWidget* parent = nullptr);

    // Replaces the list; rows already made are dropped.
    void setShortcuts(std::vector<ShortcutItem> shortcuts);
    int count() const { return int(items_.size()); }
    // The row of the shortcut at `index`, made now if it was not yet.
    ShortcutRowView* row(int index);
    // Makes the rows that meet `visible` (in this widget's coordinates) and a few around it.
    void showArea(const QRect& visible);
    int madeRowCount() const;
    std::vector<ShortcutRowView*> madeRows() const;
    QRect rowGeometry(int index) const;
    // Gives the keyboard's choice to the row at `index` (made now), scrolled into sight.
    void chooseRow(int index);
    // The index of the row that has the focus; -1 when none has.
    int chosenRow() const;

    static int rowHeight();
    static constexpr int kPadding = 8;
    static constexpr int kSpacing = 2;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void placeInTabOrder(int index);

    MakeRow makeRow_;
    std::vector<ShortcutItem> items_;
    std::vector<QPointer<ShortcutRowView>> rows_;
};

}  // namespace skimbolt
