#pragma once

#include <QWidget>

class QAbstractButton;
class QButtonGroup;

namespace skimbolt {

// A row of mutually exclusive segments without a label (the search screens' scope picker).
class SegmentedPicker : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedPicker(const QStringList& labels, QWidget* parent = nullptr);

    int selected() const;
    // Selects without emitting selectedChanged; an index of no segment selects none.
    void setSelected(int index);
    QAbstractButton* segment(int index) const;
    int count() const;

Q_SIGNALS:
    // A click chose another segment.
    void selectedChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QButtonGroup* group_;
};

}  // namespace skimbolt
