/*
 * Paints a tab chip from back to front: fill and border, then the letter badge, then the title in
 * the space left beside it.
 */
#include "switcher/tab_chip.h"

#include <QFontMetricsF>
#include <QPainter>

#include "ui/drawing.h"

namespace skimbolt::switcher {

void TabChip::paint(QPainter& painter, const QRectF& rect, const TabVM& tab, bool isSelected,
                    const Theme& theme) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (isSelected) {
        QColor tint = theme.accent;
        tint.setAlphaF(0.14);
        fillRounded(painter, rect, 10, tint);
        strokeRoundedInside(painter, rect, 10, theme.accent, 1.5);
    } else {
        fillRounded(painter, rect, 10, theme.surface);
        strokeRoundedInside(painter, rect, 10, theme.border, 1);
    }
    const QRectF inner = rect.adjusted(11, 8, -11, -8);
    // Centred on the height: at 38 high, the inner area is 22, which leaves 1.5 above and below
    // the badge.
    QRectF badge(inner.left(), inner.center().y() - 9.5, 19, 19);
    fillRounded(painter, badge, 5, theme.accent);
    painter.setFont(uiFont(10, QFont::Bold));
    painter.setPen(theme.background);
    painter.drawText(badge, Qt::AlignCenter, tab.letter);

    const QFont font = uiFont(12.5);
    // In a chip 200 wide the title gets 200 - 22 - 19 - 9 = 150; a longer one ends in an ellipsis.
    const QRectF text(badge.right() + 9, inner.top(), inner.right() - badge.right() - 9,
                      inner.height());
    painter.setFont(font);
    painter.setPen(theme.textPrimary);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font).elidedText(tab.title, Qt::ElideRight, text.width()));
    painter.restore();
}

}  // namespace skimbolt::switcher
