/*
 * Draws a ring of spokes whose brightest one moves on with each timer tick. The timer runs only
 * between the show and hide events, so a hidden spinner costs no repaints; `step_` survives hiding
 * and the turn resumes there.
 */
#include "ui/progress_spinner.h"

#include <QPainter>

#include "ui/theme.h"

namespace skimbolt {

namespace {
constexpr int kSpokes = 8;
}

ProgressSpinner::ProgressSpinner(int side, Clock& clock, QWidget* parent)
    : QWidget(parent), side_(side), timer_(clock.createTimer()) {
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

ProgressSpinner::~ProgressSpinner() = default;

void ProgressSpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Eight steps of 100 ms make one turn in 0.8 s.
    timer_->start(std::chrono::milliseconds(100), true, [this] {
        step_ = (step_ + 1) % kSpokes;
        update();
    });
}

void ProgressSpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_->stop();
}

void ProgressSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor base = themeFor(this).textSecondary;
    const qreal radius = side_ / 2.0;
    painter.translate(radius, radius);
    QPen pen(base, std::max(1.0, side_ / 8.0), Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < kSpokes; ++i) {
        // Adding kSpokes keeps the remainder from going negative: step 1 and spoke 3 give 6.
        const int age = (step_ - i + kSpokes) % kSpokes;
        QColor color = base;
        // Age 0 is opaque and age 7 falls to 0.2, so no spoke vanishes.
        color.setAlphaF(1.0 - 0.8 * age / double(kSpokes - 1));
        pen.setColor(color);
        painter.setPen(pen);
        painter.save();
        painter.rotate(360.0 * i / kSpokes);
        painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius * 0.9));
        painter.restore();
    }
}

}  // namespace skimbolt
