#pragma once

#include <QComboBox>

namespace skimbolt {

// A pop-up list of choices drawn in the theme of the view it sits in, its open list too. The
// mouse wheel moves through the choices only while the list is open (the list takes it then);
// over the closed picker it goes on to the page around it, so scrolling a page past a picker
// never changes a setting, also after the picker had focus.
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
