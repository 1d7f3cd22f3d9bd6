/*
 * Paints one search result into the rectangle it is given and keeps no state between calls. The
 * row is filled from both ends inwards: the letter badge takes a fixed square on the left, the
 * window tag is measured against the right edge, and the title gets the width between them. So the
 * tag must be measured before the title can be elided. A result with a domain shows two lines
 * centred as a block, one without shows a single centred title. The painter's state is saved first
 * and restored last, so the caller's pen, font and hints survive.
 */
#include "switcher/result_row.h"

#include <QFontMetricsF>
#include <QPainter>

#include "ui/drawing.h"

namespace skimbolt::switcher {

void ResultRow::paint(QPainter& painter, const QRectF& rect, const ResultVM& result,
                      bool isSelected, const Theme& theme) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (isSelected) {
        QColor tint = theme.accent;
        tint.setAlphaF(0.14);
        fillRounded(painter, rect, 10, tint);
        QColor edge = theme.accent;
        edge.setAlphaF(0.5);
        strokeRoundedInside(painter, rect, 10, edge, 1);
    }
    // In a row of kHeight 42 this leaves 26 for the content, so the 20-high badge has 3 above and
    // below it.
    const QRectF inner = rect.adjusted(11, 8, -11, -8);
    const QRectF badge(inner.left(), inner.center().y() - 10, 20, 20);
    fillRounded(painter, badge, 5, theme.accent);
    painter.setFont(uiFont(10, QFont::Bold));
    painter.setPen(theme.background);
    painter.drawText(badge, Qt::AlignCenter, result.letter);

    // The window tag sits at the trailing end; the title takes what is left, at least 8 apart.
    const QFont tagFont = uiFont(10.5);
    const QFontMetricsF tagMetrics(tagFont);
    const double maxTag = inner.width() * 0.35;
    // The 14 is the tag's side padding, taken off here and added back below, so the whole tag
    // stays within 35 % of the inner width. With 600 inside, the tag may be 210 wide and its text
    // 196.
    const QString tagText = tagMetrics.elidedText(result.winName, Qt::ElideRight, maxTag - 14);
    const double tagWidth = tagMetrics.horizontalAdvance(tagText) + 14;
    const double tagHeight = tagMetrics.height() + 4;
    const QRectF tag(inner.right() - tagWidth, inner.center().y() - tagHeight / 2, tagWidth,
                     tagHeight);
    // White on the light theme's white base would not show: a dark tint of the same weight.
    fillRounded(painter, tag, 6, theme.isDark ? QColor(255, 255, 255, 15) : QColor(0, 0, 0, 12));
    painter.setFont(tagFont);
    painter.setPen(theme.textSecondary);
    painter.drawText(tag, Qt::AlignCenter, tagText);

    const double textLeft = badge.right() + 11;
    const double textWidth = tag.left() - 8 - textLeft;
    const QFont titleFont = uiFont(13.5);
    const QFontMetricsF titleMetrics(titleFont);
    const QString title = titleMetrics.elidedText(result.title, Qt::ElideRight, textWidth);
    painter.setFont(titleFont);
    painter.setPen(theme.textPrimary);
    if (result.domain.isEmpty()) {
        painter.drawText(QRectF(textLeft, inner.top(), textWidth, inner.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, title);
    } else {
        const QFont domainFont = uiFont(11.5);
        const QFontMetricsF domainMetrics(domainFont);
        // The two lines and the gap of 1 are centred as one block, so the pair stays level with
        // the badge and the tag whatever the font heights are.
        const double both = titleMetrics.height() + 1 + domainMetrics.height();
        const double top = inner.center().y() - both / 2;
        painter.drawText(QRectF(textLeft, top, textWidth, titleMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, title);
        QColor colour = theme.textSecondary;
        // Scales the alpha the theme colour already has, so a translucent secondary colour gets
        // fainter still instead of being reset to 0.8.
        colour.setAlphaF(colour.alphaF() * 0.8);
        painter.setFont(domainFont);
        painter.setPen(colour);
        painter.drawText(
            QRectF(textLeft, top + titleMetrics.height() + 1, textWidth, domainMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            domainMetrics.elidedText(result.domain, Qt::ElideRight, textWidth));
    }
    painter.restore();
}

}  // namespace skimbolt::switcher
