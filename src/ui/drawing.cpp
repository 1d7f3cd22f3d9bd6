/*
 * Provides stateless helpers for fonts, text wrapping and shapes. Capsules are passed on to the
 * rounded-rectangle functions, which share one path builder that limits the radius. The fill and
 * stroke helpers save and restore the painter, so callers keep their pen, brush and hints; the
 * blurred circle and the fitted image work on the painter as it stands.
 */
#include "ui/drawing.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QRadialGradient>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace skimbolt {

QFont uiFont(qreal pixelSize, QFont::Weight weight) {
    QFont font;
    if (std::floor(pixelSize) == pixelSize) {
        font.setPixelSize(int(pixelSize));
    } else {
        // Pixel sizes are whole numbers; a point size keeps the fraction at the screen's dpi.
        qreal dpi = 96.0;
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            dpi = screen->logicalDotsPerInchY();
        }
        // At 96 dpi, 12.5 pixels become 9.375 points.
        font.setPointSizeF(pixelSize * 72.0 / dpi);
    }
    font.setWeight(weight);
    return font;
}

QFont captionFont() {
    return uiFont(10);
}

qreal balancedWrapWidth(const QFont& font, const QString& text, qreal width) {
    const QFontMetricsF metrics(font);
    const auto lines = [&](qreal w) {
        // The huge height keeps the box from limiting the text. Rounding absorbs the gap between
        // the measured height and a whole number of line spacings.
        const QRectF bounds =
            metrics.boundingRect(QRectF(0, 0, w, 1e6), Qt::TextWordWrap | Qt::AlignLeft, text);
        return std::lround(bounds.height() / metrics.lineSpacing());
    };
    const long wanted = lines(width);
    // With at most one line there is nothing to even out, so the width comes back unchanged.
    if (wanted <= 1) return width;
    // No narrower than the longest word, which would stick out of the lines.
    qreal longest = 0;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        longest = std::max(longest, metrics.horizontalAdvance(word));
    // Bisects between the longest word and the full width. `high` is always a width known to keep
    // the line count, while `low` is only a lower bound. If a word is wider than `width`, both
    // ends meet and the loop doesn't run. From 60 and 200 it takes nine halvings to get within
    // half a pixel.
    qreal low = std::min(longest, width);
    qreal high = width;
    // Half a pixel is as close as a line's end can be seen.
    while (high - low > 0.5) {
        const qreal middle = (low + high) / 2;
        if (lines(middle) <= wanted)
            high = middle;
        else
            low = middle;
    }
    // Rounded up because a smaller width than the tested one could add a line.
    return std::ceil(high);
}

QPainterPath roundedPath(const QRectF& rect, qreal radius) {
    QPainterPath path;
    // Larger radii would make opposite corners overlap: a 40 × 20 rectangle asked for 30 gets 10.
    const qreal r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    path.addRoundedRect(rect, r, r);
    return path;
}

void fillRounded(QPainter& painter, const QRectF& rect, qreal radius, const QBrush& brush) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    painter.drawPath(roundedPath(rect, radius));
    painter.restore();
}

void strokeRoundedInside(QPainter& painter, const QRectF& rect, qreal radius, const QBrush& brush,
                         qreal lineWidth) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(brush, lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A pen straddles its path, so the path moves in by half the line. For width 1 and radius 9 it
    // runs 0.5 inside with radius 8.5, and the stroke's outer edge keeps radius 9.
    const qreal half = lineWidth / 2;
    painter.drawPath(
        roundedPath(rect.adjusted(half, half, -half, -half), std::max(0.0, radius - half)));
    painter.restore();
}

void fillCapsule(QPainter& painter, const QRectF& rect, const QBrush& brush) {
    fillRounded(painter, rect, rect.height() / 2, brush);
}

void strokeCapsuleInside(QPainter& painter, const QRectF& rect, const QBrush& brush,
                         qreal lineWidth) {
    strokeRoundedInside(painter, rect, rect.height() / 2, brush, lineWidth);
}

void paintBlurredCircle(QPainter& painter, QPointF centre, qreal diameter, qreal blur,
                        qreal opacity, const QColor& colour) {
    const qreal radius = diameter / 2;
    const qreal sigma = blur / 2;
    // Three sigmas past the edge only about 0.1% of the coverage is left, so the cut doesn't show.
    // Diameter 20 and blur 8 give radius 10, sigma 4 and an outer radius of 22.
    const qreal outer = radius + 3 * sigma;
    QRadialGradient gradient(centre, outer);
    constexpr int kStops = 16;
    for (int i = 0; i <= kStops; ++i) {
        const qreal t = qreal(i) / kStops;
        const qreal distance = t * outer;
        // The Gaussian's falloff across a straight edge, used along the radius: at the circle's
        // edge erfc(0) is 1, so the coverage is one half.
        const qreal coverage = 0.5 * std::erfc((distance - radius) / (sigma * std::sqrt(2.0)));
        QColor c = colour;
        c.setAlphaF(float(opacity * coverage));
        gradient.setColorAt(t, c);
    }
    // Nothing is restored afterwards: the painter keeps no pen and this gradient as its brush.
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(centre, outer, outer);
}

void drawImageFitted(QPainter& painter, const QRectF& box, const QImage& image) {
    // Scales up as well as down: a 200 × 100 image in a 50 × 50 box becomes 50 × 25.
    QRectF fitted(QPointF(), QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatio));
    fitted.moveCenter(box.center());
    painter.drawImage(fitted, image);
}

}  // namespace skimbolt
