#pragma once

#include <QImage>
#include <QRectF>
#include <cstdint>
#include <functional>
#include <map>
#include <tuple>

#include "switcher/card_pictures.h"
#include "ui/theme.h"

class QPainter;

namespace skimbolt::switcher {

// Ready-made pieces of the window cards, so that painting a card is mostly copying pixels: the
// preview's surface and border and the application's icon are rendered once for the exact
// device pixels they land on, and the window's picture is cut for each resting size of the card
// by the capture, off the main thread (`pictures`); all are then copied whole, since resampling
// an image onto the window at paint time costs far more. Main thread only, except the static
// functions. Bounded: a full cache starts over.
class CardArt {
public:
    static constexpr double kPictureInset = 6;
    static constexpr double kPictureRadius = 8;
    static constexpr double kPreviewRadius = 12;

    // The thumbnail cut to the picture frame of a card `cardWidth` wide drawn at `scale`, at
    // `dpr` device pixels per point: centred, aspect kept, cropped (never letterboxed), corners
    // rounded. Any thread.
    static QImage picture(const QImage& thumbnail, double cardWidth, double scale, qreal dpr);
    // The pictures for both resting sizes of the card. Any thread.
    static CardPictures pictures(const QImage& thumbnail, double cardWidth, qreal dpr);
    // Whether `picture` was made for a card `cardWidth` wide drawn at `scale` at `dpr`.
    static bool fits(const QImage& picture, double cardWidth, double scale, qreal dpr);
    // The thumbnail drawn straight into `rect`, cropped and rounded as `picture` cuts it.
    static void drawPicture(QPainter& painter, const QRectF& rect, const QImage& thumbnail);
    // The preview's surface and border drawn straight over `preview`.
    static void drawFrame(QPainter& painter, const QRectF& preview, bool isSelected,
                          const Theme& theme);

    // The preview's surface and border over `preview` (in the painter's coordinates).
    void paintFrame(QPainter& painter, const QRectF& preview, bool isSelected, const Theme& theme);
    // The icon fitted into `rect`.
    void paintIcon(QPainter& painter, const QRectF& rect, const QImage& icon);
    // The window's picture in `rect`: copied from `ready` when one of them fits the card as it
    // is drawn, else cut here from `thumbnail` and kept.
    void paintPicture(QPainter& painter, const QRectF& rect, const QImage& thumbnail,
                      const CardPictures& ready, double cardWidth);

    size_t size() const { return pieces_.size(); }

private:
    // What is drawn (its kind and image), its size, selection and theme, device pixel ratio,
    // scale, and its sub-pixel offsets on the device.
    using Key = std::tuple<int, qint64, int64_t, int64_t, int, int64_t, int64_t, int, int>;

    // Draws `rect` from the piece kept under `kind` and `id`, rendering it with `render` (which
    // paints the piece into the rectangle it is given) when it is missing. Drawn directly where
    // the painter's transformation is not a resting one.
    void paintExact(QPainter& painter, const QRectF& rect, int kind, qint64 id, int flags,
                    const std::function<void(QPainter&, const QRectF&)>& render);

    std::map<Key, QImage> pieces_;
    std::map<std::tuple<qint64, int64_t, int64_t, int64_t>, QImage> pictures_;
};

}  // namespace skimbolt::switcher
