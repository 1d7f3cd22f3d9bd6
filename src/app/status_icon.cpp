/*
 * Paints the tray icon in stages that the caller chains. A base picture comes from the built-in
 * mark or the symbol renderer, and gains a coloured dot when an update is out. Pictures without
 * the dot are templates, whose colour is replaced by the panel's ink, while dotted ones keep
 * theirs. A rim is laid behind the result last, in a tone chosen from the colour the glyph ends up
 * with.
 */
#include "app/status_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace skimbolt::StatusIcon {

QColor badgeColor() {
    return QColor::fromRgbF(1.0f, 0.18f, 0.55f, 1.0f);
}

QImage drawMenuBarMark(int pixels) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // From here on, drawing is in units of an 18 by 18 grid; at 36 pixels each unit covers two.
    painter.scale(pixels / double(kSize), pixels / double(kSize));
    // The geometry is given with the origin at the bottom left: y becomes 18 - y.
    const auto at = [](double x, double y) { return QPointF(x, kSize - y); };
    QPainterPath caret;
    caret.moveTo(at(3, 8.5));
    caret.lineTo(at(9, 14));
    caret.lineTo(at(15, 8.5));
    painter.setPen(QPen(Qt::black, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(caret);
    // Without this the caret's 2.6 wide pen would also outline the bars and thicken them.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // Here y is the bar's lower edge, so its top is 18 - y - h: the middle bar runs from 11 down
    // to 16.5. The radius of 0.9 is half the width, which makes the ends round.
    const auto bar = [&](double x, double y, double w, double h) {
        painter.drawRoundedRect(QRectF(x, kSize - y - h, w, h), 0.9, 0.9);
    };
    bar(5.1, 2.5, 1.8, 3.0);
    bar(8.1, 1.5, 1.8, 5.5);
    bar(11.1, 2.5, 1.8, 3.0);
    return image;
}

std::optional<Picture> render(const QString& name, bool updateAvailable,
                              const SymbolRenderer& symbols, int pixels) {
    QImage base;
    if (name == kMarkName) {
        base = drawMenuBarMark(pixels);
    } else if (symbols) {
        base = symbols(name, pixels);
    }
    // Covers both an unknown symbol and a missing renderer, which leaves the base untouched.
    if (base.isNull()) return std::nullopt;
    if (!updateAvailable) return Picture{base, true, {}};

    QImage badged(base.size(), QImage::Format_ARGB32_Premultiplied);
    badged.fill(Qt::transparent);
    QPainter painter(&badged);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(0, 0, base);
    const double d = 0.3 * std::min(base.width(), base.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(badgeColor());
    painter.drawEllipse(QRectF(base.width() - d, 0, d, d));
    painter.end();
    return Picture{badged, false, kUpdateToolTip};
}

QImage tinted(const Picture& picture, const QColor& color) {
    if (!picture.isTemplate) return picture.image;
    QImage out = picture.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&out);
    // Keeps the alpha already drawn and replaces only the colour, so smooth edges stay smooth.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(out.rect(), color);
    return out;
}

QImage withHalo(const QImage& image, const QColor& halo) {
    const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage rim(source.size(), QImage::Format_ARGB32_Premultiplied);
    rim.fill(Qt::transparent);
    {
        // The glyph's shape, pushed out by about one point in every direction.
        QPainter painter(&rim);
        const double r = std::max(1.0, source.width() / double(kSize));
        // Sixteen steps of 22.5 degrees make one full turn.
        for (int step = 0; step < 16; ++step) {
            const double angle = step * M_PI / 8;
            painter.drawImage(QPointF(r * std::cos(angle), r * std::sin(angle)), source);
        }
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(rim.rect(), halo);
    }
    // The block above has ended its painter, as an image takes only one at a time. The glyph now
    // goes over the rim, which would otherwise cover it.
    QPainter painter(&rim);
    painter.drawImage(0, 0, source);
    painter.end();
    return rim;
}

QColor glyphColor(const Picture& picture, const QColor& ink) {
    return picture.isTemplate ? ink : QColor(Qt::black);
}

QColor haloFor(const QColor& ink) {
    return ink.lightnessF() < 0.5 ? QColor(255, 255, 255, 220) : QColor(0, 0, 0, 180);
}

}  // namespace skimbolt::StatusIcon
