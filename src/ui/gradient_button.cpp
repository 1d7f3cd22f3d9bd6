/*
 * Draws and sizes a capsule button whose title is the text kept by QAbstractButton. The setters
 * store the look and request a repaint, and a new layout where the size can change; sizeHint() and
 * paintEvent() then work from the same font, symbol size and spacing. Keys go through the shared
 * focus rules before the base class sees them.
 */
#include "ui/gradient_button.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "ui/drawing.h"
#include "ui/glyph.h"
#include "ui/keyboard_focus.h"
#include "ui/theme.h"

namespace skimbolt {
namespace {

// The gap between symbol and title, counted only when there is a symbol.
constexpr qreal kSpacing = 6;

}  // namespace

GradientButton::GradientButton(const QString& title, std::optional<QString> systemImage,
                               std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), systemImage_(std::move(systemImage)) {
    setText(title);
    setFont(uiFont(13, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    // Tab reaches it; a click gives no focus.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Calling an empty std::function throws, so without an action nothing is connected.
    if (action) connect(this, &QAbstractButton::clicked, this, [action] { action(); });
}

void GradientButton::setSystemImage(std::optional<QString> systemImage) {
    // Adding or removing the symbol changes the width by its side plus kSpacing, hence the new
    // layout request.
    systemImage_ = std::move(systemImage);
    updateGeometry();
    update();
}

void GradientButton::setLook(const QFont& font, qreal padX, qreal padY, qreal symbolSize) {
    setFont(font);
    padX_ = padX;
    padY_ = padY;
    symbolSize_ = symbolSize;
    updateGeometry();
    update();
}

void GradientButton::setDimming(std::optional<qreal> opacity) {
    // An empty value hands the dimming back to the enabled state.
    dimming_ = opacity;
    update();
}

QSize GradientButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    qreal width = metrics.horizontalAdvance(text());
    // Must add up the same parts as contentWidth in paintEvent(), or the content no longer fits
    // its padding.
    if (systemImage_) width += Glyph::sideFor(symbolSize_) + kSpacing;
    return QSize(int(std::ceil(width + 2 * padX_)), int(std::ceil(metrics.height() + 2 * padY_)));
}

void GradientButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Set before any drawing, so it also covers the symbol, title and ring.
    painter.setOpacity(drawnOpacity());
    const QRectF frame(rect());
    fillCapsule(painter, frame, accentGradientAcross(frame));

    const QFontMetricsF metrics(font());
    const qreal textWidth = metrics.horizontalAdvance(text());
    const qreal symbolSide = systemImage_ ? Glyph::sideFor(symbolSize_) : 0;
    const qreal contentWidth = textWidth + (systemImage_ ? symbolSide + kSpacing : 0);
    // Centres symbol and title as one block: a title 60 wide with a symbol side of 14 makes 80, so
    // in a frame 112 wide the symbol starts at 16 and the title at 36.
    qreal x = frame.center().x() - contentWidth / 2;
    if (systemImage_) {
        Glyph::paint(painter,
                     QRectF(x, frame.center().y() - symbolSide / 2, symbolSide, symbolSide),
                     *systemImage_, QColor(Qt::white));
        x += symbolSide + kSpacing;
    }
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    painter.setPen(Qt::white);
    painter.drawText(QRectF(x, frame.top(), textWidth + 1, frame.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    // On the accent's gradient, the ring is in the text's colour of the theme.
    if (showsFocusRing(this))
        paintFocusRing(painter, frame, frame.height() / 2, themeFor(this).textPrimary);
}

void GradientButton::keyPressEvent(QKeyEvent* event) {
    // True can also mean the event was ignored on purpose so that it travels to the parent; the
    // base class must not see it then.
    if (!handleButtonKey(*this, event)) QAbstractButton::keyPressEvent(event);
}

void GradientButton::enterEvent(QEnterEvent* event) {
    hover_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void GradientButton::leaveEvent(QEvent* event) {
    hover_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

}  // namespace skimbolt
