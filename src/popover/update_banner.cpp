/*
 * Paints a full-width button by hand: an icon, the title and the version from the left, "Download"
 * from the right. Painting and sizeHint() share the font helpers and padding constants, so a
 * change to one of these reaches both. Hover events only flip a flag and ask for a repaint;
 * backgroundColor() turns that flag into the tint.
 */
#include "popover/update_banner.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "ui/drawing.h"
#include "ui/glyph.h"
#include "ui/theme.h"

namespace skimbolt {
namespace {

constexpr qreal kPadX = 12, kPadY = 8, kBannerSpacing = 8, kSymbolSize = 13;

QFont titleFont() {
    return uiFont(12, QFont::DemiBold);
}
QFont versionFont() {
    return uiFont(11);
}
QFont downloadFont() {
    return uiFont(11, QFont::DemiBold);
}

}  // namespace

UpdateBanner::UpdateBanner(const QString& version, std::function<void()> onDownload,
                           QWidget* parent)
    : QAbstractButton(parent), version_(version) {
    // paintEvent draws the title from text(), so this is the visible label as well as the button's
    // text.
    setText(tr("Update available"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    if (onDownload) connect(this, &QAbstractButton::clicked, this, [onDownload] { onDownload(); });
}

QColor UpdateBanner::backgroundColor() const {
    QColor color = themeFor(this).accent;
    // Gives an alpha of 0.16 while hovered and 0.16 * 0.7 = 0.112 otherwise.
    color.setAlphaF(float(0.16 * (hover_ ? 1.0 : 0.7)));
    return color;
}

QSize UpdateBanner::sizeHint() const {
    // The tallest of title, version and icon sets the height, with 8 of padding above and below.
    // The width of 360 is only a preference, since the horizontal policy lets a layout change it.
    const qreal height =
        std::max({QFontMetricsF(titleFont()).height(), QFontMetricsF(versionFont()).height(),
                  Glyph::sideFor(kSymbolSize)});
    return QSize(360, int(std::ceil(height + 2 * kPadY)));
}

void UpdateBanner::paintEvent(QPaintEvent*) {
    const Theme theme = themeFor(this);
    QPainter painter(this);
    const QRectF frame(rect());
    painter.fillRect(frame, backgroundColor());
    // Drawn after the background, which would otherwise cover this one-pixel line at the bottom.
    painter.fillRect(QRectF(0, frame.height() - 1, frame.width(), 1), theme.border);

    const QRectF content = frame.adjusted(kPadX, kPadY, -kPadX, -kPadY);
    const qreal side = Glyph::sideFor(kSymbolSize);
    Glyph::paint(painter, QRectF(content.left(), content.center().y() - side / 2, side, side),
                 QStringLiteral("arrow.down.circle.fill"), theme.accent);

    painter.setRenderHint(QPainter::TextAntialiasing);
    // Returns the width used so that the caller can place the next piece. With AlignRight, x is
    // the right edge: at x = 348 a text 50 wide gets a box from 297 to 348, the extra 1 being
    // slack against clipping.
    const auto draw = [&](qreal x, const QFont& font, const QColor& color, const QString& text,
                          Qt::Alignment align) {
        painter.setFont(font);
        painter.setPen(color);
        const qreal width = QFontMetricsF(font).horizontalAdvance(text) + 1;
        const QRectF box(align & Qt::AlignRight ? x - width : x, content.top(), width,
                         content.height());
        painter.drawText(box, align | Qt::AlignVCenter | Qt::TextSingleLine, text);
        return width;
    };
    // The order matters: the title moves x, "Download" reports its width, and only then is the
    // room for the version known.
    qreal x = content.left() + side + kBannerSpacing;
    x += draw(x, titleFont(), theme.textPrimary, text(), Qt::AlignLeft) + kBannerSpacing;
    const qreal download =
        draw(content.right(), downloadFont(), theme.accent, tr("Download"), Qt::AlignRight);
    // The version comes from the server: keep it out of the way of "Download".
    const QString version =
        QFontMetricsF(versionFont())
            .elidedText(QStringLiteral("v") + version_, Qt::ElideRight,
                        std::max(0.0, content.right() - download - kBannerSpacing - x));
    draw(x, versionFont(), theme.textSecondary, version, Qt::AlignLeft);
}

void UpdateBanner::enterEvent(QEnterEvent* event) {
    hover_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void UpdateBanner::leaveEvent(QEvent* event) {
    hover_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

}  // namespace skimbolt
