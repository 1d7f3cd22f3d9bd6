/*
 * Runs a looping demonstration from the clock: showing the widget starts a timer that asks for
 * repaints, and each paint turns the current moment into a phase for the subclass's paintDemo. No
 * frame counter is kept, so a late or missed tick does not shift the loop. Hiding the widget stops
 * the timer.
 */
#include "onboarding/demo_widget.h"

#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "onboarding/reference_time.h"
#include "platform/clock.h"

namespace skimbolt {

double loopPhase(double seconds, double period) {
    double p = std::fmod(seconds, period) / period;
    // fmod keeps the sign of `seconds`: -1 in a period of 4 gives -0.25, which becomes 0.75.
    if (p < 0) p += 1;
    // Adding 1 to a tiny negative value can round to exactly 1, which would fall outside [0, 1).
    return p >= 1 ? 0 : p;
}

double envelope(double p, double a, double b, double r) {
    if (p < a || p > b) return 0;
    // Needs r above 0. With a 0.2, b 0.6 and r 0.1, p 0.25 gives 0.5 and p 0.4 gives 1. A range
    // shorter than 2r never reaches 1.
    return std::min({1.0, (p - a) / r, (b - p) / r});
}

DemoWidget::DemoWidget(Clock& clock, double period, QWidget* parent)
    : QWidget(parent), clock_(clock), period_(period), timer_(clock.createTimer()) {}

// Defined here because the header only forward-declares Timer, and unique_ptr needs the full type
// to delete it.
DemoWidget::~DemoWidget() = default;

double DemoWidget::seconds() const {
    return ReferenceTime::seconds(clock_.now());
}

double DemoWidget::phase() const {
    return loopPhase(seconds(), period_);
}

bool DemoWidget::animating() const {
    return timer_->isActive();
}

void DemoWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    timer_->start(std::chrono::milliseconds(kFrameIntervalMs), true, [this] { update(); });
}

void DemoWidget::hideEvent(QHideEvent* event) {
    timer_->stop();
    QWidget::hideEvent(event);
}

void DemoWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintDemo(painter, phase());
}

}  // namespace skimbolt
