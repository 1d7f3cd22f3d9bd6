#pragma once

#include <QWidget>
#include <memory>

#include "platform/clock.h"

namespace skimbolt {

// A small indeterminate progress indicator: spokes fading round a circle, turning while shown.
class ProgressSpinner : public QWidget {
    Q_OBJECT
public:
    explicit ProgressSpinner(int side, Clock& clock = Clock::system(), QWidget* parent = nullptr);
    ~ProgressSpinner() override;

    QSize sizeHint() const override { return QSize(side_, side_); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int side_;
    int step_ = 0;
    std::unique_ptr<Timer> timer_;
};

}  // namespace skimbolt
