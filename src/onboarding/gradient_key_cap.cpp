/*
 * Measures and draws a key cap. capSize() derives the face from font metrics, and paint() lays the
 * shadow or glow, the face, the rim and the text over each other in that order. Both are static
 * and take the look as an argument, so a cap can be drawn without a widget; the widget itself just
 * stores a look and a glow amount and hands them over. Measuring and drawing use the same font
 * helpers and the same line gap, which have to stay in step or the text no longer fits its face.
 */
#include "onboarding/gradient_key_cap.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <cmath>

#include "ui/drawing.h"
#include "ui/soft_blur.h"

namespace skimbolt {
namespace {

constexpr qreal kShadowRadius = 4;
constexpr qreal kShadowDrop = 2;
constexpr qreal kGlowRadius = 9;

// font.family() is read before setFamilies() replaces it, so the family uiFont() chose stays as
// the last fallback.
QFont symbolFont(const GradientKeyCap::Look& look) {
    QFont font = uiFont(GradientKeyCap::symbolPointSize(look), QFont::Bold);
    // The rounded design where the desktop has one.
    font.setFamilies({QStringLiteral("Nunito"), QStringLiteral("Comfortaa"), font.family()});
    return font;
}

QFont labelFont() {
    QFont font = uiFont(GradientKeyCap::labelPointSize(), QFont::DemiBold);
    return font;
}

// The blurred silhouette of a cap face, made once per size, colour and scale.
const QImage& softFace(QSizeF size, const QColor& color, qreal radius, qreal scale) {
    // Entries are never removed: each new combination adds an image. The returned reference points
    // into the hash, and a later insertion may move entries, so use it before the next call. There
    // is no lock, so stay on one thread.
    static QHash<QString, QImage> cache;
    // The scale belongs in the key, or a cap on a 2x screen could get the image made for a 1x one.
    // rgba() includes the alpha.
    const QString key = QStringLiteral("%1x%2/%3/%4/%5")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(color.rgba())
                            .arg(radius)
                            .arg(scale);
    auto found = cache.find(key);
    if (found == cache.end())
        found = cache.insert(
            key, softShape(roundedPath(QRectF(QPointF(), size), GradientKeyCap::kRadius), color,
                           radius, scale));
    return *found;
}

}  // namespace

// look_ is declared before glowAmount_, so it already holds the moved look when the glow is read
// from it.
GradientKeyCap::GradientKeyCap(Look look, QWidget* parent)
    : QWidget(parent), look_(std::move(look)), glowAmount_(look_.glow ? 1 : 0) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void GradientKeyCap::setLook(const Look& look) {
    look_ = look;
    glowAmount_ = look.glow ? 1 : 0;
    updateGeometry();
    update();
}

// Glow does not enter capSize(), so a repaint is enough and no new layout is asked for.
void GradientKeyCap::setGlow(bool glow) {
    look_.glow = glow;
    setGlowAmount(glow ? 1 : 0);
}

// look_.glow is left alone, so during a cross-fade look().glow may differ from what is drawn.
void GradientKeyCap::setGlowAmount(qreal amount) {
    glowAmount_ = std::clamp(amount, 0.0, 1.0);
    update();
}

qreal GradientKeyCap::symbolPointSize(const Look& look) {
    return look.size * (look.label ? 0.36 : 0.42);
}

// With size 34 and short texts, a cap without a label is 34 + 2 * 9 = 52 wide and 34 high; with a
// label it is 52 + 18 = 70 by 43. The label is measured in lower case because paint() draws it so.
QSizeF GradientKeyCap::capSize(const Look& look) {
    const QFontMetricsF symbol(symbolFont(look));
    qreal contentWidth = symbol.horizontalAdvance(look.symbol);
    qreal contentHeight = symbol.height();
    if (look.label) {
        const QFontMetricsF label(labelFont());
        contentWidth = std::max(contentWidth, label.horizontalAdvance(look.label->toLower()));
        contentHeight += 2 + label.height();
    }
    const QSizeF minimum =
        look.label ? QSizeF(look.size + 18, look.size + 9) : QSizeF(look.size, look.size);
    return QSizeF(std::max(minimum.width(), std::ceil(contentWidth)) + 2 * kSidePadding,
                  std::max(minimum.height(), std::ceil(contentHeight)));
}

QColor GradientKeyCap::faceColor(const Theme& theme) {
    return theme.isDark ? QColor(23, 17, 29) : QColor(251, 251, 253);
}

// The glow argument alone decides between shadow and glow; look.glow is not read here.
void GradientKeyCap::paint(QPainter& painter, const Theme& theme, const Look& look, QPointF topLeft,
                           qreal glow) {
    const QSizeF size = capSize(look);
    // The shadow and the text follow this origin too, so a pressed cap moves as a whole while its
    // measured size stays the same.
    const QPointF origin = topLeft + QPointF(0, look.pressed ? kPressedDrop : 0);
    const QRectF face(origin, size);
    const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // setOpacity() replaces the current value, so the caller's opacity is multiplied in by hand.
    // With 0.5 from the caller and a glow of 0.4, the shadow gets 0.3 and the glow 0.2.
    const qreal before = painter.opacity();
    if (glow < 1) {
        painter.setOpacity(before * (1 - glow));
        drawSoftShape(painter, softFace(size, QColor(0, 0, 0, 64), kShadowRadius, scale),
                      origin + QPointF(0, kShadowDrop), kShadowRadius);
    }
    if (glow > 0) {
        QColor orange = orangeAccent();
        orange.setAlphaF(0.75f);
        painter.setOpacity(before * glow);
        drawSoftShape(painter, softFace(size, orange, kGlowRadius, scale), origin, kGlowRadius);
    }
    painter.setOpacity(before);
    fillRounded(painter, face, kRadius, faceColor(theme));
    strokeRoundedInside(painter, face, kRadius, accentGradientAcross(face), kRimWidth);

    const QFont symbol = symbolFont(look);
    const QFontMetricsF symbolMetrics(symbol);
    qreal contentHeight = symbolMetrics.height();
    // Optional because QFontMetricsF has no default constructor and a cap may have no label.
    std::optional<QFontMetricsF> labelMetrics;
    if (look.label) {
        labelMetrics.emplace(labelFont());
        contentHeight += 2 + labelMetrics->height();
    }
    qreal y = face.center().y() - contentHeight / 2;
    painter.setFont(symbol);
    painter.setPen(theme.textPrimary);
    painter.drawText(QRectF(face.left(), y, face.width(), symbolMetrics.height()),
                     Qt::AlignCenter | Qt::TextSingleLine, look.symbol);
    if (look.label) {
        y += symbolMetrics.height() + 2;
        painter.setFont(labelFont());
        painter.setPen(theme.textSecondary);
        painter.drawText(QRectF(face.left(), y, face.width(), labelMetrics->height()),
                         Qt::AlignCenter | Qt::TextSingleLine, look.label->toLower());
    }
    painter.restore();
}

// Room for the pressed drop is kept even when the cap is up, so pressing it does not change the
// layout.
QSize GradientKeyCap::sizeHint() const {
    const QSizeF cap = capSize(look_);
    return QSize(int(std::ceil(cap.width())) + 2 * kShadowMargin,
                 int(std::ceil(cap.height() + kPressedDrop)) + 2 * kShadowMargin);
}

void GradientKeyCap::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QSizeF cap = capSize(look_);
    const QPointF topLeft((width() - cap.width()) / 2, kShadowMargin);
    paint(painter, themeFor(this), look_, topLeft, glowAmount_);
}

}  // namespace skimbolt
