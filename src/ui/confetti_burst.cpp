/*
 * Draws falling confetti whose every position is computed from the time since the fall began, with
 * no state kept per piece. Showing the widget records the start and runs the frame timer, which
 * only asks for repaints; painting reads the clock itself, so late or skipped frames don't slow
 * the fall. Hiding stops the timer and forgets the fall.
 */
#include "ui/confetti_burst.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "ui/theme.h"

namespace skimbolt {

namespace {
// The longest delay, reached when i % 5 is 4. With a fall of 1.15 s the last piece is done after
// 1.39 s.
constexpr double kLastStart = 0.06 * 4;
}  // namespace

ConfettiBurst::ConfettiBurst(QList<QColor> colors, Clock& clock, QWidget* parent)
    : QWidget(parent),
      colors_(confettiColors(std::move(colors))),
      clock_(clock),
      frames_(clock.createTimer()) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

ConfettiBurst::~ConfettiBurst() = default;

ConfettiBurst::Piece ConfettiBurst::piece(int i, double W, double H, double elapsed,
                                          int colorCount) {
    Piece p;
    // Widths run from 4 to 8: piece 4 gives 28 % 5 + 4 = 7.
    const int s = (7 * i) % 5 + 4;
    p.width = s;
    p.height = 1.6 * s;
    p.delay = 0.06 * double(i % 5);
    p.colorIndex = colorCount > 0 ? i % colorCount : 0;
    // 61 shares no factor with 100, so the pieces land in different columns.
    p.centreX = double((61 * i) % 100) / 100.0 * W;
    // Ease-in: slow at first, fastest at the end.
    const double progress = std::clamp((elapsed - p.delay) / kFallSeconds, 0.0, 1.0);
    const double eased = progress * progress;
    const double startY = -14;
    const double endY = H + 20;
    p.centreY = startY + (endY - startY) * eased;
    // The final turn lies between -360 and 359 degrees: piece 4 gives 548 - 360 = 188.
    p.rotation = double((137 * i) % 720 - 360) * eased;
    p.opacity = 1 - eased;
    return p;
}

double ConfettiBurst::elapsed() const {
    // Earlier than any delay, so the pieces rest above the top edge.
    if (!fall_) return -1;
    return double(fallStart_.msecsTo(clock_.now())) / 1000.0;
}

void ConfettiBurst::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Each appearance falls once from the start.
    fall_ = true;
    fallStart_ = clock_.now();
    frames_->start(std::chrono::milliseconds(16), true, [this] {
        update();
        // The update comes first, so the last tick still asks for the repaint that clears the
        // pieces.
        if (elapsed() > kLastStart + kFallSeconds) frames_->stop();
    });
}

void ConfettiBurst::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    frames_->stop();
    fall_ = false;
}

QRectF ConfettiBurst::area() const {
    return area_ ? area_() : QRectF(rect());
}

void ConfettiBurst::paintEvent(QPaintEvent*) {
    const QRectF box = area();
    if (box.width() <= 0 || box.height() <= 0) return;
    const double t = elapsed();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.translate(box.topLeft());
    for (int i = 0; i < kPieceCount; ++i) {
        const Piece p = piece(i, box.width(), box.height(), t, int(colors_.size()));
        if (p.opacity <= 0) continue;
        painter.save();
        painter.setOpacity(p.opacity);
        painter.translate(p.centreX, p.centreY);
        painter.rotate(p.rotation);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(-p.width / 2, -p.height / 2, p.width, p.height), 1, 1);
        painter.fillPath(shape, colors_.at(p.colorIndex));
        painter.restore();
    }
}

}  // namespace skimbolt
