/*
 * Renders blurred shapes into images, approximating a Gaussian with repeated box averages.
 * softShape sizes and fills an image, then blurImage runs boxPass over its rows and columns in
 * turn. drawSoftShape undoes the padding when drawing, so it must be given the same radius as
 * softShape.
 */
#include "ui/soft_blur.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace skimbolt {
namespace {

// One box pass of `half` pixels either side along rows (vertical = false) or columns.
void boxPass(QImage& image, int half, bool vertical) {
    if (half <= 0) return;
    const int width = image.width();
    const int height = image.height();
    const int lines = vertical ? width : height;
    const int length = vertical ? height : width;
    const int window = 2 * half + 1;
    // Pixels stepped through directly: the image's own accessors would check on every pixel
    // whether it is shared.
    QRgb* const pixels = reinterpret_cast<QRgb*>(image.bits());
    // Rows are stepped by the stride and not by the width, since scan lines may carry padding.
    const qsizetype row = image.bytesPerLine() / qsizetype(sizeof(QRgb));
    const qsizetype along = vertical ? row : 1;
    const qsizetype across = vertical ? 1 : row;
    // Results overwrite the image in place, while the window still needs the old values behind it,
    // so it reads from this copy.
    std::vector<QRgb> line(static_cast<size_t>(length));
    for (int l = 0; l < lines; ++l) {
        QRgb* const first = pixels + l * across;
        for (int i = 0; i < length; ++i) line[size_t(i)] = first[i * along];
        int sums[4] = {0, 0, 0, 0};
        auto add = [&](int i, int sign) {
            if (i < 0 || i >= length) return;  // outside is transparent
            const QRgb p = line[size_t(i)];
            sums[0] += sign * qAlpha(p);
            sums[1] += sign * qRed(p);
            sums[2] += sign * qGreen(p);
            sums[3] += sign * qBlue(p);
        };
        // Fills the window for pixel 0 except its last entry, which the loop adds. With half = 1
        // this adds -1 and 0, then the first step adds 1.
        for (int i = -half; i < half; ++i) add(i, 1);
        for (int i = 0; i < length; ++i) {
            add(i + half, 1);
            // The divisor stays the full window at the ends too, so the shape fades out there.
            // Averaging premultiplied channels keeps transparent pixels from tinting the result.
            first[i * along] =
                qRgba(sums[1] / window, sums[2] / window, sums[3] / window, sums[0] / window);
            add(i - half, -1);
        }
    }
}

}  // namespace

void blurImage(QImage& image, qreal radius) {
    if (image.isNull() || radius <= 0) return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const qreal sigma = radius / 2 * image.devicePixelRatio();
    // Three boxes of this width have the Gaussian's variance.
    const int half = int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2));
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(image, half, false);
        boxPass(image, half, true);
    }
}

qreal softPadding(qreal radius) {
    // Three passes reach 3 * half pixels: for radius 8 at ratio 1 that is 12, within the padding
    // of 13.
    return std::ceil(radius * 1.5) + 1;
}

QImage softShape(const QPainterPath& path, const QColor& color, qreal radius, qreal scale) {
    const qreal pad = softPadding(radius);
    const QRectF bounds = path.boundingRect();
    // A 20 by 10 path with radius 8 at scale 2 needs 46 by 36 points, so 93 by 73 pixels with the
    // spare one.
    const QSize pixels((bounds.size() + QSizeF(2 * pad, 2 * pad)).toSize() * scale + QSize(1, 1));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    // A new QImage holds undefined pixels, which would be blurred into the shape.
    image.fill(Qt::transparent);
    {
        // The inner scope ends this painter before blurImage writes to the pixels directly.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(pad - bounds.left(), pad - bounds.top());
        painter.fillPath(path, color);
    }
    blurImage(image, radius);
    return image;
}

void drawSoftShape(QPainter& painter, const QImage& image, QPointF shapeTopLeft, qreal radius) {
    const qreal pad = softPadding(radius);
    painter.drawImage(shapeTopLeft - QPointF(pad, pad), image);
}

}  // namespace skimbolt
