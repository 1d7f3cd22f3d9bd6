#pragma once

#include <QScrollBar>

namespace skimbolt {

// A slim vertical scroll indicator in the theme's colours: a rounded thumb, no track and no
// arrow buttons, for lists drawn on the app's own surfaces.
class ScrollIndicator : public QScrollBar {
    Q_OBJECT
public:
    explicit ScrollIndicator(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace skimbolt
