/*
 * Lays out a screen's header as one row and paints the line along its bottom edge. The constructor
 * decides once, through usesWordmark, whether the title becomes a Wordmark or an eliding label,
 * and a back click is sent out through the route binding. Wordmark measures itself in sizeHint and
 * draws in paintEvent from the same fonts and constants, so a change to one of these has to be
 * carried into the other.
 */
#include "popover/popover_header.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <cmath>

#include "ui/drawing.h"
#include "ui/icon_button.h"
#include "ui/theme.h"
#include "ui/themed_label.h"

namespace skimbolt {
namespace {

constexpr QLatin1String kProductName("Skimbolt");
constexpr QLatin1String kEdition("SUMMIT");
constexpr qreal kBadgePadX = 5, kBadgePadY = 2, kWordmarkSpacing = 6;

QFont nameFont() {
    return uiFont(15, QFont::Bold);
}

QFont editionFont() {
    QFont font = uiFont(8.5, QFont::Black);
    // The spacing is in pixels and follows each letter, which adds 3.6 over the six letters of the
    // edition. Measuring with this same font includes it.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    return font;
}

}  // namespace

PopoverHeader::PopoverHeader(const QString& title, bool showBack, const PopoverRoute& backTo,
                             PopoverRouteBinding route, QWidget* trailing, QWidget* parent)
    : QWidget(parent), title_(title) {
    // The fixed vertical policy holds the header to its hint, the tallest child plus 22 of margin,
    // when a screen has height to spare.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 11, 14, 11);
    layout->setSpacing(8);
    if (showBack) {
        // The lambda copies the binding and the target, because backTo is a reference that may be
        // gone by the time of the click.
        back_ = new IconButton(
            QStringLiteral("chevron.left"), [route, backTo] { route.assign(backTo); }, this);
        layout->addWidget(back_);
    }
    if (usesWordmark(title)) {
        titleView_ = new Wordmark(this);
    } else {
        // The brush comes from a callback because the choice needs the theme and the gradient
        // needs the text's rectangle, and both are passed in when the label asks for it.
        auto* label = new ThemedLabel(
            title, nameFont(),
            [](const Theme& theme, const QRectF& rect) {
                return theme.isDark ? QBrush(accentGradientAcross(rect))
                                    : QBrush(theme.textPrimary);
            },
            this);
        label->setElideMode(Qt::ElideRight);
        titleView_ = label;
    }
    layout->addWidget(titleView_);
    // The stretch takes the spare width and so pushes trailing content to the right edge.
    layout->addStretch(1);
    if (trailing) {
        trailing->setParent(this);
        layout->addWidget(trailing);
    }
}

bool PopoverHeader::usesWordmark(const QString& title) {
    return title == kProductName;
}

void PopoverHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The line fills the last pixel row, y = 49 in a header 50 high. It lies in the bottom margin,
    // where no laid out child covers it.
    painter.fillRect(QRectF(0, height() - 1, width(), 1), themeFor(this).border);
}

Wordmark::Wordmark(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Wordmark::sizeHint() const {
    const QFontMetricsF name(nameFont()), edition(editionFont());
    const qreal width = name.horizontalAdvance(kProductName) + kWordmarkSpacing +
                        edition.horizontalAdvance(kEdition) + 2 * kBadgePadX;
    const qreal height = std::max(name.height(), edition.height() + 2 * kBadgePadY);
    // Rounding up matters: a width of 90.2 cut to 90 could clip the badge's right edge.
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

void Wordmark::paintEvent(QPaintEvent*) {
    const Theme theme = themeFor(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFontMetricsF name(nameFont()), edition(editionFont());
    const qreal midY = height() / 2.0;

    // The split at four characters fits this name only, so another product name needs another
    // split.
    const QString first(kProductName.left(4)), second(kProductName.mid(4));
    const qreal firstWidth = name.horizontalAdvance(first);
    const qreal secondWidth = name.horizontalAdvance(second);
    // Centres the text's full height on midY. With midY 20, ascent 14 and descent 4 the baseline
    // is 25, and the text runs from 11 to 29.
    const qreal baseline = midY + (name.ascent() - name.descent()) / 2;
    painter.setFont(nameFont());
    painter.setPen(theme.textPrimary);
    painter.drawText(QPointF(0, baseline), first);
    const QRectF secondRect(firstWidth, midY - name.height() / 2, secondWidth, name.height());
    // The gradient is measured over the second run alone, so its whole colour range falls on those
    // letters.
    painter.setPen(QPen(QBrush(accentGradientAcross(secondRect)), 1));
    painter.drawText(QPointF(firstWidth, baseline), second);

    const qreal badgeX = firstWidth + secondWidth + kWordmarkSpacing;
    const QRectF badge(badgeX, midY - (edition.height() + 2 * kBadgePadY) / 2,
                       edition.horizontalAdvance(kEdition) + 2 * kBadgePadX,
                       edition.height() + 2 * kBadgePadY);
    fillCapsule(painter, badge, theme.surface);
    strokeCapsuleInside(painter, badge, theme.border, 1);
    painter.setFont(editionFont());
    painter.setPen(theme.textSecondary);
    painter.drawText(badge, Qt::AlignCenter | Qt::TextSingleLine, QString(kEdition));
}

}  // namespace skimbolt
