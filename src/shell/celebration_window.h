#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QRegion>
#include <QWidget>
#include <memory>

#include "platform/clock.h"

namespace skimbolt {

// The confetti that rises under the tray icon once the onboarding is done: a window that
// takes no clicks and no focus, cut to the confetti's own pieces so that it needs no
// compositor for its clear background.
class CelebrationWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kSize{320, 300};

    explicit CelebrationWindow(Clock& clock = Clock::system());
    ~CelebrationWindow() override;

    // Shows the confetti from `start` on, without activating anything.
    void play(const QDateTime& start, const QList<QColor>& colors);

    // The pieces of confetti at `seconds` in an area of `size`, as a window shape.
    static QRegion confettiMask(double seconds, const QSize& size, int colorCount);

private:
    void updateMask();

    Clock& clock_;
    QDateTime start_;
    int colorCount_ = 0;
    std::unique_ptr<Timer> frames_;
};

}  // namespace skimbolt
