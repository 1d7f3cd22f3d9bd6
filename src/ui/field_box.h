#pragma once

#include <QWidget>

class QHBoxLayout;
class QLineEdit;

namespace skimbolt {

// The popover's one text-field look: padding 10 at the sides and 8 above and below, on a
// rounded rectangle (radius 9) filled with `surface` and stroked inside with `border`. Holds a
// plain line edit; callers add a leading symbol or trailing views to its row. Return does
// nothing.
class FieldBox : public QWidget {
    Q_OBJECT
public:
    explicit FieldBox(const QString& placeholder, QWidget* parent = nullptr);

    QLineEdit* edit() const { return edit_; }
    QHBoxLayout* row() const { return row_; }
    QString text() const;
    void setPlaceholder(const QString& placeholder);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyTheme();

    QHBoxLayout* row_;
    QLineEdit* edit_;
};

}  // namespace skimbolt
