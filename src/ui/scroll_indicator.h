#pragma once

#include <QScrollBar>

class QScrollArea;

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

// Sets `scroll` up to show `content` on the surface beneath it: no frame, no fill of its own
// (setWidget turns the content's on), no horizontal scrolling, and, with `indicator`, a
// ScrollIndicator in place of the platform's scroll bar, which would stand out on the dark
// themes.
void setUpBareScroll(QScrollArea& scroll, QWidget* content, bool indicator = true);

}  // namespace skimbolt
