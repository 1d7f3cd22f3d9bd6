/*
 * Paints text with a brush worked out at each paint from the current theme, so a theme change
 * shows at the next repaint. shownText() decides which characters appear: the whole text, a text
 * elided to the width, or a wrapped paragraph cut to a fixed length. Painting and heightForWidth()
 * both go through it, so they agree on the text. Setters store their value, then ask for a new
 * layout, a repaint or both, depending on what it affects.
 */
#include "ui/themed_label.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/drawing.h"

namespace skimbolt {

ThemedLabel::ThemedLabel(const QString& text, const QFont& font, Paint paint, QWidget* parent)
    : QWidget(parent), text_(text), paint_(std::move(paint)) {
    setFont(font);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

ThemedLabel::Paint ThemedLabel::role(QColor Theme::*member) {
    return [member](const Theme& theme, const QRectF&) { return QBrush(theme.*member); };
}

ThemedLabel::Paint ThemedLabel::fixed(const QColor& color) {
    return [color](const Theme&, const QRectF&) { return QBrush(color); };
}

ThemedLabel::Paint ThemedLabel::gradient() {
    return [](const Theme&, const QRectF& rect) { return QBrush(accentGradientAcross(rect)); };
}

void ThemedLabel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    updateGeometry();
    update();
}

void ThemedLabel::setPaint(Paint paint) {
    paint_ = std::move(paint);
    update();
}

void ThemedLabel::setElideMode(Qt::TextElideMode mode) {
    elide_ = mode;
    updateGeometry();
    update();
}

void ThemedLabel::setWordWrap(bool wrap) {
    wrap_ = wrap;
    QSizePolicy policy(QSizePolicy::Preferred, wrap ? QSizePolicy::Minimum : QSizePolicy::Fixed);
    policy.setHeightForWidth(wrap);
    setSizePolicy(policy);
    updateGeometry();
}

// The counts do not enter the size hints, so a repaint is enough. Negative counts become 0 because
// shownText() subtracts their sum from the text length.
void ThemedLabel::setFixedEnds(int prefix, int suffix) {
    fixedPrefix_ = std::max(0, prefix);
    fixedSuffix_ = std::max(0, suffix);
    update();
}

namespace {

// No label is wider than a few thousand pixels: beyond this many characters a text is measured
// and elided by its ends only, so a name of megabytes costs no more than a long one.
constexpr qsizetype kMeasuredChars = 400;

// Up to 800 characters pass unchanged. Beyond that, the part kept is the one the elide mode would
// show: 1,000,000 characters under ElideMiddle become the first 400 plus the last 400, joined
// where the ellipsis is expected.
QString measurable(const QString& text, Qt::TextElideMode mode) {
    if (text.size() <= 2 * kMeasuredChars) return text;
    switch (mode) {
        case Qt::ElideLeft:
            return text.right(2 * kMeasuredChars);
        case Qt::ElideMiddle:
            return text.left(kMeasuredChars) + text.right(kMeasuredChars);
        default:
            return text.left(2 * kMeasuredChars);
    }
}

// A wrapped paragraph shows its first this many characters: a dozen lines and more at any
// label's width, while a name of megabytes inside one costs no more to lay out than a long one.
constexpr qsizetype kWrappedChars = 2 * kMeasuredChars;

}  // namespace

QString ThemedLabel::shownText() const {
    if (wrap_) {
        if (text_.size() <= kWrappedChars) return text_;
        return text_.left(kWrappedChars) + QChar(0x2026);
    }
    if (elide_ == Qt::ElideNone) return text_;
    const QFontMetricsF metrics(font());
    const qsizetype ends = qsizetype(fixedPrefix_) + fixedSuffix_;
    // Fixed ends longer than the text would overlap and repeat characters, so the whole text is
    // elided instead. With 40 characters, a prefix of 10 and a suffix of 5, only the 25 in between
    // can be shortened.
    if (ends == 0 || ends > text_.size())
        return metrics.elidedText(measurable(text_, elide_), elide_, width());
    const QString prefix = text_.left(fixedPrefix_);
    const QString suffix = text_.right(fixedSuffix_);
    const QString middle = text_.mid(fixedPrefix_, text_.size() - ends);
    const qreal room = width() - metrics.horizontalAdvance(prefix + suffix);
    return prefix + metrics.elidedText(measurable(middle, elide_), elide_, std::max(0.0, room)) +
           suffix;
}

// The rectangle here is the whole widget, while paintEvent() passes the width of the text, so a
// gradient can differ between the two.
QBrush ThemedLabel::currentBrush() const {
    const QRectF rect(QPointF(0, 0), QSizeF(size()));
    return paint_ ? paint_(themeFor(this), rect) : QBrush(themeFor(this).textPrimary);
}

QSize ThemedLabel::sizeHint() const {
    const QFontMetricsF metrics(font());
    // An elided label asks for the width of its unelided text. Measuring shownText() here would
    // tie the hint to the current width, and a label once narrowed would keep asking for little.
    const QString measured = wrap_                     ? shownText()
                             : elide_ == Qt::ElideNone ? text_
                                                       : measurable(text_, elide_);
    // An advance of 52.3 gives 54: rounded up to 53, plus one spare pixel so that the text fits at
    // its own hint.
    return QSize(int(std::ceil(metrics.horizontalAdvance(measured))) + 1,
                 int(std::ceil(metrics.height())));
}

QSize ThemedLabel::minimumSizeHint() const {
    if (elide_ != Qt::ElideNone || wrap_) {
        return QSize(0, int(std::ceil(QFontMetricsF(font()).height())));
    }
    return sizeHint();
}

void ThemedLabel::setLineAlignment(Qt::Alignment horizontal) {
    // Vertical bits are dropped because paintEvent() adds AlignTop itself.
    lineAlignment_ = horizontal & Qt::AlignHorizontal_Mask;
    update();
}

void ThemedLabel::setBalancedLines(bool balanced) {
    balanced_ = balanced;
    update();
}

int ThemedLabel::heightForWidth(int width) const {
    if (!wrap_) return sizeHint().height();
    // The large box height leaves the width as the only limit, and a width below 1 is measured as
    // 1.
    const QRectF bounds = QFontMetricsF(font()).boundingRect(
        QRectF(0, 0, std::max(1, width), 100000), Qt::TextWordWrap | Qt::AlignLeft, shownText());
    return int(std::ceil(bounds.height()));
}

void ThemedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    const QRectF area(QPointF(0, 0), QSizeF(size()));
    const QFontMetricsF metrics(font());
    const QString shown = shownText();
    // The brush spans the drawn text, so a gradient runs across the words, not the widget.
    const qreal textWidth =
        wrap_ ? area.width() : std::min(area.width(), metrics.horizontalAdvance(shown));
    const QRectF textRect(area.left(), area.top(), std::max(1.0, textWidth), area.height());
    painter.setPen(
        QPen(paint_ ? paint_(themeFor(this), textRect) : QBrush(themeFor(this).textPrimary), 1));
    if (wrap_) {
        QRectF lines = area;
        if (balanced_) {
            // As many lines as at the full width, in a narrower box placed as the lines are.
            lines.setWidth(balancedWrapWidth(font(), shown, area.width()));
            // With an area 300 wide and a balanced box of 220, centring puts the left edge at 40
            // and right alignment at 80; otherwise it stays at 0.
            if (lineAlignment_ & Qt::AlignHCenter)
                lines.moveLeft((area.width() - lines.width()) / 2);
            else if (lineAlignment_ & Qt::AlignRight)
                lines.moveRight(area.right());
        }
        painter.drawText(lines, Qt::TextWordWrap | lineAlignment_ | Qt::AlignTop, shown);
    } else {
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
}

void ThemedLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) updateGeometry();
    QWidget::changeEvent(event);
}

}  // namespace skimbolt
