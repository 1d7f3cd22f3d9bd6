/*
 * Cuts a frameless, click-through window to the confetti in the air, tick by tick. `play` keeps
 * the start time, adds the confetti widget and starts a repeating timer; each tick turns the time
 * since the start into a new window shape, or hides the window when that shape is empty.
 */
#include "shell/celebration_window.h"

#include <QPolygonF>
#include <QTransform>
#include <QVBoxLayout>

#include "ui/rising_confetti.h"

namespace skimbolt {

namespace {
constexpr std::chrono::milliseconds kFrame{16};
}

CelebrationWindow::CelebrationWindow(Clock& clock)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus),
      clock_(clock) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(kSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

CelebrationWindow::~CelebrationWindow() = default;

QRegion CelebrationWindow::confettiMask(double seconds, const QSize& size, int colorCount) {
    QRegion region;
    // A little larger than a piece (3 × 4.8), so its rounded, smoothed edge is not cut.
    const QRectF piece(-2, -3, 4, 6);
    for (int i = 0; i < RisingConfetti::kParticleCount; ++i) {
        const auto p =
            RisingConfetti::particle(i, seconds, size.width(), size.height(), colorCount);
        if (!p || p->opacity <= 0) continue;
        // The rotation acts first and the move second, so a piece turns about its own centre: the
        // rectangle spans -2 to 2 and -3 to 3 around the origin.
        const QPolygonF shape =
            QTransform().translate(p->x, p->y).rotate(p->rotation).map(QPolygonF(piece));
        region += QRegion(shape.toPolygon());
    }
    return region;
}

void CelebrationWindow::play(const QDateTime& start, const QList<QColor>& colors) {
    start_ = start;
    colorCount_ = int(colors.size());
    layout()->addWidget(new RisingConfetti(start, colors));
    // The first shape is set before the timer exists, so `frames_` can still be null in
    // `updateMask`.
    updateMask();
    frames_ = clock_.createTimer();
    frames_->start(kFrame, true, [this] { updateMask(); });
}

void CelebrationWindow::updateMask() {
    // Dividing by 1000.0 keeps the fraction: 250 ms become 0.25 s.
    const double seconds = start_.msecsTo(clock_.now()) / 1000.0;
    const QRegion shape = confettiMask(seconds, size(), colorCount_);
    // An empty mask would show the whole window: with no piece in the air, show nothing.
    if (shape.isEmpty()) {
        hide();
    } else {
        setMask(shape);
        show();
    }
    if (seconds > RisingConfetti::kDuration && frames_) frames_->stop();
}

}  // namespace skimbolt
