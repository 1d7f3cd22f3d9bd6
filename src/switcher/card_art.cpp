#include "switcher/card_art.h"

#include <QPaintDevice>
#include <QPainter>
#include <cmath>

#include "switcher/window_card.h"
#include "ui/drawing.h"

namespace skimbolt::switcher {

namespace {

// Two frames and an icon per card width, a picture per window and scale: room for a few
// sessions of many windows.
constexpr size_t kPieceLimit = 160;
constexpr size_t kPictureLimit = 64;
enum Kind { kFrame, kIcon };
// Sub-pixel steps a frame is rendered for: an eighth of a device pixel is below what shows.
constexpr int kSubPixel = 8;

int64_t fixed(double value) {
    return std::llround(value * 1024);
}

QSizeF pictureFrame(double cardWidth) {
    return QSizeF(cardWidth - 2 * CardArt::kPictureInset,
                  cardWidth * WindowCard::kPreviewRatio - 2 * CardArt::kPictureInset);
}

// How the painter maps onto its device apart from its own transformation: the device's pixel
// ratio, and (on a redirected widget) where the widget lies in the device. Taken from the
// painter, not from its device: a grab paints into another image than the window's.
QTransform deviceBase(const QPainter& painter) {
    return painter.worldTransform().inverted() * painter.deviceTransform();
}

// Only the resting scales are kept: a card between them is drawn as it goes.
bool isResting(const QTransform& world) {
    const double scale = world.m11();
    return world.type() <= QTransform::TxScale && scale == world.m22() &&
           std::abs(scale * 100 - std::round(scale * 100)) < 1e-9;
}

template <typename Map>
void makeRoom(Map& map, size_t limit) {
    if (map.size() >= limit) map.clear();
}

}  // namespace

QImage CardArt::picture(const QImage& thumbnail, double cardWidth, double scale, qreal dpr) {
    const QSizeF frame = pictureFrame(cardWidth);
    const QSize pixels = (frame * scale * dpr).toSize();
    if (thumbnail.isNull() || pixels.isEmpty()) return {};
    const QRect crop = WindowCard::cropOf(thumbnail.size(), frame).toRect();
    // Averaged down in one step, which also looks better than sampling it at paint time.
    const QImage scaled =
        thumbnail.copy(crop).scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    fillRounded(painter, QRectF(QPointF(), QSizeF(pixels)), kPictureRadius * scale * dpr,
                QBrush(scaled));
    painter.end();
    out.setDevicePixelRatio(dpr);
    return out;
}

CardPictures CardArt::pictures(const QImage& thumbnail, double cardWidth, qreal dpr) {
    return {picture(thumbnail, cardWidth, 1, dpr),
            picture(thumbnail, cardWidth, WindowCard::kUnselectedScale, dpr)};
}

bool CardArt::fits(const QImage& picture, double cardWidth, double scale, qreal dpr) {
    return !picture.isNull() && picture.devicePixelRatio() == dpr &&
           picture.size() == (pictureFrame(cardWidth) * scale * dpr).toSize();
}

void CardArt::paintExact(QPainter& painter, const QRectF& rect, int kind, qint64 id, int flags,
                         const std::function<void(QPainter&, const QRectF&)>& render) {
    const QTransform world = painter.worldTransform();
    const QTransform base = deviceBase(painter);
    const double scale = world.m11();
    if (!isResting(world) || base.type() > QTransform::TxScale) {
        render(painter, rect);
        return;
    }
    const qreal dpr = base.m11();
    const QRectF device = painter.deviceTransform().mapRect(rect);
    double left = std::floor(device.left());
    double top = std::floor(device.top());
    int fx = int(std::lround((device.left() - left) * kSubPixel));
    int fy = int(std::lround((device.top() - top) * kSubPixel));
    if (fx == kSubPixel) fx = 0, left += 1;
    if (fy == kSubPixel) fy = 0, top += 1;

    const Key key{kind,  id,         fixed(rect.width()), fixed(rect.height()),
                  flags, fixed(dpr), fixed(scale),        fx,
                  fy};
    auto found = pieces_.find(key);
    if (found == pieces_.end()) {
        const double ox = double(fx) / kSubPixel;
        const double oy = double(fy) / kSubPixel;
        QImage image(int(std::ceil(ox + device.width())) + 1,
                     int(std::ceil(oy + device.height())) + 1, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.translate(ox, oy);
        p.scale(dpr * scale, dpr * scale);
        render(p, QRectF(QPointF(), rect.size()));
        p.end();
        image.setDevicePixelRatio(dpr);
        makeRoom(pieces_, kPieceLimit);
        found = pieces_.emplace(key, std::move(image)).first;
    }
    // On whole device pixels, so it is copied, not resampled: without smoothing, which Qt would
    // do row by row, sharing many rows out to its thread pool and waiting for it.
    painter.save();
    painter.setWorldTransform(QTransform());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(base.inverted().map(QPointF(left, top)), found->second);
    painter.restore();
}

void CardArt::drawFrame(QPainter& painter, const QRectF& preview, bool isSelected,
                        const Theme& theme) {
    fillRounded(painter, preview, CardArt::kPreviewRadius, theme.surface);
    if (!isSelected)
        strokeRoundedInside(painter, preview, CardArt::kPreviewRadius, theme.border, 1);
    else if (theme.mode == AppTheme::brand)
        strokeRoundedInside(painter, preview, CardArt::kPreviewRadius,
                            accentGradientAcross(preview), 2.5);
    else
        strokeRoundedInside(painter, preview, CardArt::kPreviewRadius, theme.accent, 2.5);
}

void CardArt::paintFrame(QPainter& painter, const QRectF& preview, bool isSelected,
                         const Theme& theme) {
    paintExact(painter, preview, kFrame, 0, int(isSelected) | int(theme.mode) << 1,
               [&](QPainter& p, const QRectF& r) { drawFrame(p, r, isSelected, theme); });
}

void CardArt::paintIcon(QPainter& painter, const QRectF& rect, const QImage& icon) {
    if (icon.isNull()) return;
    paintExact(painter, rect, kIcon, icon.cacheKey(), 0, [&](QPainter& p, const QRectF& r) {
        // Scaled to its pixels first: a scaled drawing is shared out to Qt's thread pool.
        const QSize pixels = p.worldTransform().mapRect(r).size().toSize();
        p.drawImage(r, pixels.isEmpty()
                           ? icon
                           : icon.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    });
}

void CardArt::drawPicture(QPainter& painter, const QRectF& rect, const QImage& thumbnail) {
    painter.save();
    painter.setClipPath(roundedPath(rect, kPictureRadius));
    painter.drawImage(rect, thumbnail, WindowCard::cropOf(thumbnail.size(), rect.size()));
    painter.restore();
}

void CardArt::paintPicture(QPainter& painter, const QRectF& rect, const QImage& thumbnail,
                           const CardPictures& ready, double cardWidth) {
    const QTransform world = painter.worldTransform();
    const QTransform base = deviceBase(painter);
    if (isResting(world) && base.type() <= QTransform::TxScale) {
        const qreal dpr = base.m11();
        const double scale = world.m11();
        QImage image;
        if (std::abs(scale - 1) < 1e-9 && fits(ready.selected, cardWidth, 1, dpr)) {
            image = ready.selected;
        } else if (std::abs(scale - WindowCard::kUnselectedScale) < 1e-9 &&
                   fits(ready.unselected, cardWidth, scale, dpr)) {
            image = ready.unselected;
        } else if (!thumbnail.isNull()) {
            // Nothing ready for this size (the card width changed, or no capture made it).
            const auto key =
                std::make_tuple(thumbnail.cacheKey(), fixed(cardWidth), fixed(scale), fixed(dpr));
            auto found = pictures_.find(key);
            if (found == pictures_.end()) {
                makeRoom(pictures_, kPictureLimit);
                found = pictures_.emplace(key, picture(thumbnail, cardWidth, scale, dpr)).first;
            }
            image = found->second;
        }
        if (!image.isNull()) {
            // Whole device pixels: half a pixel of a picture's place does not show.
            const QPointF device = painter.deviceTransform().map(rect.topLeft());
            painter.save();
            painter.setWorldTransform(QTransform());
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter.drawImage(
                base.inverted().map(QPointF(std::round(device.x()), std::round(device.y()))),
                image);
            painter.restore();
            return;
        }
    }
    if (!thumbnail.isNull()) drawPicture(painter, rect, thumbnail);
}

}  // namespace skimbolt::switcher
