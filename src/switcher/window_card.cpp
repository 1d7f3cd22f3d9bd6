/*
 * Works out how wide window cards and their row may be, how tall a card is, and paints one. Card
 * width and row width start from the same share of the visible width, or the same fallback when
 * that is unknown. Painting lays down the frame, then the thumbnail or else the icon, then the
 * title and any tab count, all scaled together. With a CardArt, the frame and picture go through
 * it; without one they are drawn directly.
 */
#include "switcher/window_card.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "switcher/card_art.h"
#include "ui/drawing.h"
#include "ui/glyph.h"

namespace skimbolt::switcher {

namespace {

QFont titleFont(bool selected) {
    return uiFont(11.5, selected ? QFont::DemiBold : QFont::Normal);
}

QFont countFont() {
    return uiFont(10);
}

}  // namespace

namespace {
constexpr double kRowMargin = 32;
}  // namespace

double WindowCard::fittingWidth(int count, std::optional<double> visibleWidth) {
    const double available = visibleWidth ? 0.72 * *visibleWidth : kFallbackVisibleWidth;
    if (count <= 0) return 230;  // nothing to share the width: the widest card
    // The row's margin and the 12 between cards come off before the rest is shared. With 1920
    // visible, 8 cards get (1382.4 - 116) / 8 = 158.3 each. Ten would get 124.24 and are held at
    // 130, so that row is wider than rowWidth() and overflows it.
    const double gaps = 12.0 * std::max(count - 1, 0) + kRowMargin;
    const double width = (available - gaps) / count;
    return std::min(std::max(width, 130.0), 230.0);
}

double WindowCard::rowWidth(std::optional<double> visibleWidth) {
    return (visibleWidth ? 0.72 * *visibleWidth : kFallbackVisibleWidth) - kRowMargin;
}

QImage WindowCard::genericAppIcon() {
    // One picture for every call: the cards keep what they draw of an icon by the picture's
    // identity, so a fresh one on each press would be drawn afresh on each press.
    static const QImage icon = [] {
        QImage image(104, 104, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        Glyph::paint(painter, QRectF(8, 8, 88, 88), QStringLiteral("app.fill"),
                     QColor(150, 150, 162));
        return image;
    }();
    return icon;
}

double WindowCard::height(const WinVM& win, double width) {
    // Measured with the selected title's font whatever the card's state, so selecting a card does
    // not change its height.
    double h = width * kPreviewRatio + 7 + QFontMetricsF(titleFont(true)).height();
    if (win.tabCount) h += 1 + QFontMetricsF(countFont()).height();
    return std::ceil(h);
}

QRectF WindowCard::cropOf(const QSizeF& imageSize, const QSizeF& target) {
    if (imageSize.isEmpty() || target.isEmpty()) return {};
    // The larger ratio makes the picture cover the target, with the excess cut equally from both
    // sides. A 1600 by 900 image for a 200 by 100 target has scale 0.125 and shows 1600 by 800,
    // starting 50 down.
    const double scale =
        std::max(target.width() / imageSize.width(), target.height() / imageSize.height());
    const QSizeF shown(target.width() / scale, target.height() / scale);
    return QRectF(
        QPointF((imageSize.width() - shown.width()) / 2, (imageSize.height() - shown.height()) / 2),
        shown);
}

void WindowCard::paint(QPainter& painter, const QPointF& origin, const WinVM& win, bool isSelected,
                       double width, double scale, const Theme& theme, CardArt* art) {
    painter.save();
    const double total = height(win, width);
    // Scaling about the middle of the whole card, text included, makes it grow evenly on all sides
    // instead of away from its top left corner.
    const QPointF centre = origin + QPointF(width / 2, total / 2);
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    const QRectF preview(origin, QSizeF(width, width * kPreviewRatio));
    // The picture and the icon lie well inside the border, so the frame goes first whole.
    if (art)
        art->paintFrame(painter, preview, isSelected, theme);
    else
        CardArt::drawFrame(painter, preview, isSelected, theme);
    if (!win.image.isNull()) {
        const double inset = CardArt::kPictureInset;
        const QRectF frame = preview.adjusted(inset, inset, -inset, -inset);
        if (art) {
            art->paintPicture(painter, frame, win.image, win.pictures, width);
        } else {
            CardArt::drawPicture(painter, frame, win.image);
        }
    } else if (!win.fallbackIcon.isNull()) {
        // Fits the icon in a 52 square without distorting it; a smaller icon is enlarged.
        const QSizeF fitted = QSizeF(win.fallbackIcon.size()).scaled(52, 52, Qt::KeepAspectRatio);
        QRectF icon(QPointF(), fitted);
        icon.moveCenter(preview.center());
        if (art)
            art->paintIcon(painter, icon, win.fallbackIcon);
        else
            painter.drawImage(icon, win.fallbackIcon);
    }

    const QFont font = titleFont(isSelected);
    const QFontMetricsF metrics(font);
    QRectF line(preview.left(), preview.bottom() + 7, width, metrics.height());
    painter.setFont(font);
    painter.setPen(isSelected ? theme.textPrimary : theme.textSecondary);
    painter.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter,
                     metrics.elidedText(win.title, Qt::ElideRight, width));
    if (win.tabCount) {
        const QFont small = countFont();
        line = QRectF(line.left(), line.bottom() + 1, width, QFontMetricsF(small).height());
        QColor colour = theme.textSecondary;
        // Multiplied, not set, so a theme colour that is already translucent stays fainter in
        // proportion.
        colour.setAlphaF(colour.alphaF() * 0.7);
        painter.setFont(small);
        painter.setPen(colour);
        painter.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter,
                         QStringLiteral("%1 tabs").arg(*win.tabCount));
    }
    painter.restore();
}

}  // namespace skimbolt::switcher
