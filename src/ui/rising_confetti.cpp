/*
 * Animates confetti by asking for repaints from a timer and computing each piece afresh from the
 * elapsed time. No particle state is kept between frames, so a late or dropped frame does not
 * alter the paths.
 */
#include "ui/rising_confetti.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "ui/theme.h"

namespace skimbolt {

RisingConfetti::RisingConfetti(QDateTime start, QList<QColor> colors, Clock& clock, QWidget* parent)
    : QWidget(parent),
      start_(std::move(start)),
      colors_(confettiColors(std::move(colors))),
      clock_(clock),
      frames_(clock.createTimer()) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // At most 60 frames a second, until the last particle has gone.
    frames_->start(std::chrono::milliseconds(16), true, [this] {
        // Asked for before the stop check, so one last repaint clears the final pieces.
        update();
        if (elapsed() > kDuration) frames_->stop();
    });
}

RisingConfetti::~RisingConfetti() = default;

double RisingConfetti::elapsed() const {
    // Negative while `start_` lies ahead, when particle() returns nothing.
    return double(start_.msecsTo(clock_.now())) / 1000.0;
}

std::optional<RisingConfetti::Particle> RisingConfetti::particle(int i, double t, double w,
                                                                 double h, int colorCount) {
    // Also guards the remainder by `colorCount` below against zero.
    if (colorCount <= 0 || i < 0) return std::nullopt;
    const double a = t - 0.028 * double(i % 9);
    if (a <= 0) return std::nullopt;
    // Spread by index instead of at random, so frames agree: particle 1 gets v 433, r 231 and u
    // -26.
    const int v = 380 + (53 * i) % 200;
    const int r = 200 + (31 * i) % 260;
    const int u = 2 * (-50 + (37 * i) % 100);
    Particle p;
    p.x = w / 2 + double(u) * a + 11 * std::sin(double(i) + 2.6 * a);
    // y grows downwards: the piece starts 8 above the bottom edge, and particle 0 (v 380) peaks at
    // 380 / 420, about 0.9 s, then falls.
    p.y = (h - 8) - double(v) * a + 210 * a * a;
    if (p.y >= h + 24) return std::nullopt;
    // Opaque up to an age of 2.2 s, half faded at 2.65 s.
    p.opacity = std::clamp((3.1 - a) / 0.9, 0.0, 1.0);
    if (p.opacity <= 0) return std::nullopt;
    p.rotation = double(r) * a;
    p.colorIndex = i % colorCount;
    return p;
}

void RisingConfetti::paintEvent(QPaintEvent*) {
    if (width() <= 0 || height() <= 0) return;
    const double t = elapsed();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QPainterPath piece;
    // Centred on the origin, so the rotation turns each piece about its own middle.
    piece.addRoundedRect(QRectF(-1.5, -2.4, 3, 4.8), 1, 1);
    for (int i = 0; i < kParticleCount; ++i) {
        const auto p = particle(i, t, width(), height(), int(colors_.size()));
        if (!p) continue;
        painter.save();
        painter.setOpacity(p->opacity);
        painter.translate(p->x, p->y);
        painter.rotate(p->rotation);
        painter.fillPath(piece, colors_.at(p->colorIndex));
        painter.restore();
    }
}

}  // namespace skimbolt
