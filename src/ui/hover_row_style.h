#pragma once

#include <QAbstractButton>
#include <QList>
#include <optional>

class QKeyEvent;
class QScrollArea;

#include "ui/theme.h"

namespace skimbolt {

// The look of clickable result rows: a rounded highlight behind the whole row (its padding
// included) while the pointer is over it or while it is pressed; nothing otherwise.
struct HoverRowStyle {
    static constexpr qreal kRadius = 8;
    // The highlight colour, or nothing (clear).
    static std::optional<QColor> fill(const Theme& theme, bool hover, bool pressed);
};

// A plain button drawn in HoverRowStyle. Its content is whatever the caller lays out in it;
// each row keeps its own hover state.
class HoverRowButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit HoverRowButton(QWidget* parent = nullptr);

    bool hover() const { return hover_; }
    // The keyboard's choice among the rows: highlighted as under the pointer, with a ring.
    bool chosen() const { return chosen_; }
    void setChosen(bool chosen);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool hover_ = false;
    bool chosen_ = false;
};

// The keyboard's way through a column of rows from the search field above them: Down and Up
// move the choice through `rows` (kept in sight in `scroll`), Return or Enter presses the chosen
// row, else the first. True when `event` was one of those keys and was taken.
bool chooseRowByKey(QKeyEvent* event, const QList<HoverRowButton*>& rows, QScrollArea* scroll);

}  // namespace skimbolt
