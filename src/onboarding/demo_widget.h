#pragma once

#include <QWidget>
#include <memory>

namespace skimbolt {

class Clock;
class Timer;

// Where `seconds` falls in a loop of `period` seconds, in [0, 1); earlier moments count too.
double loopPhase(double seconds, double period);
// 0 outside [a, b]; inside, rises over r from a, holds 1, falls over r to b.
double envelope(double p, double a, double b, double r);
// Whether p lies in the closed range [a, b].
constexpr bool within(double p, double a, double b) {
    return p >= a && p <= b;
}

// A looping demonstration drawn from the clock alone: every frame is a function of the moment,
// so nothing restarts when it is shown again and a clock jump lands on the matching frame.
// Repaints at most 30 times a second, and only while shown.
class DemoWidget : public QWidget {
    Q_OBJECT
public:
    DemoWidget(Clock& clock, double period, QWidget* parent = nullptr);
    ~DemoWidget() override;

    double seconds() const;
    double phase() const;
    double period() const { return period_; }
    bool animating() const;

    static constexpr int kFrameIntervalMs = 34;  // just under 30 frames a second

protected:
    virtual void paintDemo(QPainter& painter, double phase) = 0;

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Clock& clock_;
    double period_;
    std::unique_ptr<Timer> timer_;
};

}  // namespace skimbolt
