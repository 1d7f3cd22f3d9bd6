/*
 * Draws the shared pieces of the onboarding demonstrations straight onto a caller's painter,
 * keeping no state between calls. The row painter measures with keyRowSize first, so the rectangle
 * it returns and the space callers reserve agree. Pieces that change pen, brush, font, clip or
 * opacity put the painter back afterwards, and opacities multiply what the caller already set, so
 * a whole demonstration can be faded from outside. withAlpha supplies the translucent tints for
 * the window's title bar and the unlit mark.
 */
#include "onboarding/demo_paint.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

#include "ui/drawing.h"
#include "ui/glyph.h"
#include "ui/theme.h"

namespace skimbolt::DemoPaint {

// Fields of Look that are not set here keep their own defaults.
GradientKeyCap::Look keyCap(const QString& symbol, qreal size, bool pressed, bool glow) {
    GradientKeyCap::Look look;
    look.symbol = symbol;
    look.size = size;
    look.pressed = pressed;
    look.glow = glow;
    return look;
}

// Widths add up while the height is that of the tallest cap. Every cap is given kPressedDrop of
// extra height whether pressed or not, so a row does not change size when a key goes down.
QSizeF keyRowSize(const std::vector<GradientKeyCap::Look>& caps, qreal spacing) {
    qreal width = 0;
    qreal height = 0;
    for (const auto& cap : caps) {
        const QSizeF size = GradientKeyCap::capSize(cap);
        width += size.width();
        height = std::max(height, size.height() + GradientKeyCap::kPressedDrop);
    }
    // The guard matters because size() is unsigned: for an empty row, size() - 1 would wrap to a
    // huge number. Three caps get two gaps.
    if (!caps.empty()) width += spacing * qreal(caps.size() - 1);
    return {width, height};
}

QRectF paintKeyRow(QPainter& painter, const Theme& theme,
                   const std::vector<GradientKeyCap::Look>& caps, qreal left, qreal top,
                   qreal spacing, const std::vector<qreal>& opacity) {
    const QSizeF row = keyRowSize(caps, spacing);
    // The drop is taken off again so that caps of different heights are centred on the unpressed
    // row, leaving the drop free at the bottom.
    const qreal rowHeight = row.height() - GradientKeyCap::kPressedDrop;
    qreal x = left;
    for (size_t i = 0; i < caps.size(); ++i) {
        const QSizeF size = GradientKeyCap::capSize(caps[i]);
        painter.save();
        // A cap beyond the end of `opacity` keeps the painter's own opacity. The save and restore
        // around each cap stop one cap's fade from multiplying into the next.
        if (i < opacity.size()) painter.setOpacity(painter.opacity() * opacity[i]);
        GradientKeyCap::paint(painter, theme, caps[i],
                              QPointF(x, top + (rowHeight - size.height()) / 2),
                              caps[i].glow ? 1 : 0);
        painter.restore();
        x += size.width() + spacing;
    }
    return QRectF(QPointF(left, top), row);
}

void paintWindowCard(QPainter& painter, const Theme& theme, const QRectF& card,
                     const std::function<void(const QRectF& content)>& content) {
    constexpr qreal kRadius = 9;
    painter.save();
    fillRounded(painter, card, kRadius, theme.surface);
    // From here the title bar and whatever `content` draws are cut to the rounded outline, so
    // square fills cannot poke out at the corners.
    painter.setClipPath(roundedPath(card, kRadius), Qt::IntersectClip);
    const QRectF bar(card.left(), card.top(), card.width(), 6 + 6 + 6);
    painter.fillRect(bar, withAlpha(theme.surfaceHover, 0.6));
    // As Linux desktops draw a window: minimise, maximise and close at the title bar's right.
    QPen line(theme.textSecondary, 1.2);
    line.setCapStyle(Qt::RoundCap);
    painter.setPen(line);
    painter.setBrush(Qt::NoBrush);
    constexpr qreal kButton = 6;
    const qreal top = bar.top() + 6;
    const auto button = [&](int fromRight) {
        // Each step to the left is 12: a 6 wide button and a 6 gap. With the bar's right edge at
        // 100, close starts at 86, maximise at 74 and minimise at 62.
        return QRectF(bar.right() - 8 - kButton - fromRight * 12, top, kButton, kButton);
    };
    const QRectF minimise = button(2), maximise = button(1), close = button(0);
    painter.drawLine(QPointF(minimise.left(), minimise.bottom()),
                     QPointF(minimise.right(), minimise.bottom()));
    painter.drawRect(maximise);
    painter.drawLine(close.topLeft(), close.bottomRight());
    painter.drawLine(close.topRight(), close.bottomLeft());
    if (content)
        content(QRectF(card.left(), bar.bottom(), card.width(), card.bottom() - bar.bottom()));
    // The border is stroked without the card's clip; the restore below brings back the caller's
    // clip state.
    painter.setClipping(false);
    strokeRoundedInside(painter, card, kRadius, theme.border, 1);
    painter.restore();
}

void paintText(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
               const QBrush& brush, Qt::Alignment align) {
    painter.save();
    painter.setFont(font);
    // The text takes its colour from the pen, and a pen built from a brush lets a gradient run
    // through the letters.
    painter.setPen(QPen(brush, 1));
    painter.drawText(rect, int(align | Qt::TextSingleLine), text);
    painter.restore();
}

qreal textWidth(const QString& text, const QFont& font) {
    return QFontMetricsF(font).horizontalAdvance(text);
}

qreal textHeight(const QFont& font) {
    return QFontMetricsF(font).height();
}

void paintMark(QPainter& painter, const QRectF& frame, qreal circle, const QString& glyph,
               qreal glyphSize, bool lit) {
    // Disc and symbol are both centred on the frame, whose size is not used: `circle` and
    // `glyphSize` alone decide how large they come out.
    const QRectF disc(frame.center() - QPointF(circle / 2, circle / 2), QSizeF(circle, circle));
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(lit ? QBrush(accentGradientAcross(disc)) : QBrush(withAlpha(Qt::white, 0.12)));
    painter.drawEllipse(disc);
    const qreal side = Glyph::sideFor(glyphSize);
    Glyph::paint(painter, QRectF(frame.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                 glyph, Qt::white);
    painter.restore();
}

QColor withAlpha(QColor color, qreal alpha) {
    // Scales the alpha the colour already has rather than replacing it: 0.5 with a factor of 0.6
    // gives 0.3.
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

void paintLitCapsule(QPainter& painter, const QRectF& capsule, qreal lit, const QColor& unlit) {
    // The unlit fill stays at full strength underneath while the gradient fades in over it. At
    // `lit` 0.25 the gradient is laid on at a quarter of the current opacity; at 1 the unlit fill
    // is skipped, at 0 the gradient is.
    if (lit < 1) fillCapsule(painter, capsule, unlit);
    if (lit > 0) {
        const qreal opacity = painter.opacity();
        painter.setOpacity(opacity * lit);
        fillCapsule(painter, capsule, accentGradientAcross(capsule));
        painter.setOpacity(opacity);
    }
}

}  // namespace skimbolt::DemoPaint
