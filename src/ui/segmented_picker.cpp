/*
 * Builds a row of checkable buttons of which at most one is chosen, and reports clicks by index.
 * The QButtonGroup holds the whole selection state: selected, setSelected and segment all go
 * through it, and the picker keeps no index of its own. Clicks travel from a Segment through the
 * group to selectedChanged. The picker paints the shared ground, and the segments paint themselves
 * on top.
 */
#include "ui/segmented_picker.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>

#include "ui/drawing.h"
#include "ui/keyboard_focus.h"
#include "ui/theme.h"

namespace skimbolt {

namespace {

class Segment : public QAbstractButton {
public:
    Segment(const QString& label, QWidget* parent) : QAbstractButton(parent) {
        setText(label);
        setCheckable(true);
        // Tab reaches each segment and Space chooses it; a click gives no focus.
        setFocusPolicy(Qt::TabFocus);
        setFont(uiFont(12, QFont::Medium));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        return QSize(fontMetrics().horizontalAdvance(text()) + 20, 22);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const Theme theme = themeFor(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Only the chosen segment has a ground of its own; the others let the picker's surface
        // show through.
        if (isChecked()) {
            fillRounded(painter, QRectF(rect()), 6, theme.surfaceHover);
            strokeRoundedInside(painter, QRectF(rect()), 6, theme.border, 1);
        }
        painter.setFont(font());
        painter.setPen(isChecked() ? theme.textPrimary : theme.textSecondary);
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
        if (showsFocusRing(this)) paintFocusRing(painter, QRectF(rect()), 6, theme.accent);
    }
};

}  // namespace

SegmentedPicker::SegmentedPicker(const QStringList& labels, QWidget* parent)
    : QWidget(parent), group_(new QButtonGroup(this)) {
    group_->setExclusive(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    for (int i = 0; i < labels.size(); ++i) {
        auto* segment = new Segment(labels.at(i), this);
        // The label's index doubles as the group id, so checkedId, button and idClicked all speak
        // in indices.
        group_->addButton(segment, i);
        row->addWidget(segment);
    }
    // With no labels there is no button 0 to check, and selected() returns -1.
    if (!labels.isEmpty()) group_->button(0)->setChecked(true);
    // idClicked comes from clicks and not from setChecked, which is what keeps setSelected silent.
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) {
        Q_EMIT selectedChanged(id);
        update();
    });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

int SegmentedPicker::selected() const {
    return group_->checkedId();
}

void SegmentedPicker::setSelected(int index) {
    if (QAbstractButton* button = group_->button(index)) {
        button->setChecked(true);
    } else if (QAbstractButton* checked = group_->checkedButton()) {
        // A value none of the segments stands for leaves them all unselected.
        group_->setExclusive(false);
        // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted for
        // this one call. Without restoring it, later clicks could leave several segments chosen.
        checked->setChecked(false);
        group_->setExclusive(true);
    }
    update();
}

QAbstractButton* SegmentedPicker::segment(int index) const {
    return group_->button(index);
}

int SegmentedPicker::count() const {
    return int(group_->buttons().size());
}

void SegmentedPicker::paintEvent(QPaintEvent*) {
    const Theme theme = themeFor(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    fillRounded(painter, QRectF(rect()), 8, theme.surface);
    strokeRoundedInside(painter, QRectF(rect()), 8, theme.border, 1);
}

}  // namespace skimbolt
