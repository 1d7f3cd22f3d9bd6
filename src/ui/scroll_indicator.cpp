/*
 * Gives a vertical QScrollBar the look of a bare thumb and fits scroll areas out with it. The base
 * class keeps the range, the value and the dragging; only the painting is replaced.
 * setUpBareScroll hands the bar and the content to the scroll area, which owns both from then on.
 */
#include "ui/scroll_indicator.h"

#include <QPainter>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>

#include "ui/drawing.h"
#include "ui/theme.h"

namespace skimbolt {

ScrollIndicator::ScrollIndicator(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {}

QSize ScrollIndicator::sizeHint() const {
    return QSize(10, 40);
}

void ScrollIndicator::paintEvent(QPaintEvent*) {
    if (maximum() <= minimum()) return;
    // The thumb where the style puts it, so dragging matches what is drawn.
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect slider =
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    QColor ink = themeFor(this).textSecondary;
    ink.setAlphaF(isSliderDown() || underMouse() ? 0.75f : 0.5f);
    QPainter painter(this);
    // A bar 10 wide gets a thumb from x 2.5 to 7.5. A slider 9 high less the 4 trimmed would leave
    // 5, so 8 is used.
    fillRounded(painter,
                QRectF(width() / 2.0 - 2.5, slider.top() + 2, 5, std::max(8, slider.height() - 4)),
                2.5, ink);
}

void setUpBareScroll(QScrollArea& scroll, QWidget* content, bool indicator) {
    if (indicator) scroll.setVerticalScrollBar(new ScrollIndicator(&scroll));
    scroll.setFrameShape(QFrame::NoFrame);
    scroll.setWidgetResizable(true);
    scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll.setAutoFillBackground(false);
    scroll.viewport()->setAutoFillBackground(false);
    scroll.setWidget(content);
    // Has to follow setWidget, or the fill would be on again.
    content->setAutoFillBackground(false);
}

}  // namespace skimbolt
