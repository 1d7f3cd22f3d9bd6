#pragma once

#include <QComboBox>

namespace skimbolt {

// A pop-up list of choices drawn in the theme of the view it sits in, its open list too. The
// mouse wheel changes it only once the user has given it focus; otherwise the wheel goes on to
// the page around it, so scrolling a page past a picker never changes a setting.
class ThemedPicker : public QComboBox {
    Q_OBJECT
public:
    explicit ThemedPicker(QWidget* parent = nullptr);

    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};

}  // namespace skimbolt
