/*
 * Lays out and paints the card behind a banner: a rounded surface with an optional inside border,
 * drawn on a translucent widget.
 */
#include "popover/banner_frame.h"

#include <QHBoxLayout>
#include <QPainter>

#include "ui/drawing.h"

namespace skimbolt {
namespace {

constexpr int kPad = 12, kSide = 10, kTop = 8;

}  // namespace

BannerFrame::BannerFrame(const Theme& theme, Paint border, qreal lineWidth, QWidget* parent)
    : QWidget(parent), theme_(theme), border_(std::move(border)), lineWidth_(lineWidth) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Views below the banner read its theme too.
    setEnvironmentTheme(this, theme.mode);
    row_ = new QHBoxLayout(this);
    // The card's own inset plus 12 of padding: 22 at the sides, 20 at the top, and 12 at the
    // bottom, where cardRect() has no inset.
    row_->setContentsMargins(kSide + kPad, kTop + kPad, kSide + kPad, kPad);
    row_->setSpacing(10);
}

QRectF BannerFrame::cardRect() const {
    return QRectF(rect()).adjusted(kSide, kTop, -kSide, 0);
}

void BannerFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF card = cardRect();
    fillRounded(painter, card, 12, theme_.surface);
    if (border_) strokeRoundedInside(painter, card, 12, border_(theme_, card), lineWidth_);
}

}  // namespace skimbolt
