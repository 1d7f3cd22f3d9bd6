#include "ui/drawing.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QStringList>
#include <QTextLayout>

namespace skimbolt {
namespace {

// The lines `text` word-wraps into at `width`, as QPainter::drawText lays them out.
QStringList wrappedLines(const QFont& font, const QString& text, qreal width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

TEST(BalancedWrapTest, TwoWrappedLinesKeepTheirCountAndEndInMoreThanOneWord) {
    const QFont font = uiFont(12, QFont::DemiBold);
    const QStringList captions{
        "Double-tap Ctrl - bind it. Double-tap again - remove it.",
        "Ctrl+Alt opens the panel from anywhere - and closes it again",
        "Ctrl+Alt+K assigned · new key reassigns · Backspace removes",
    };
    int lone = 0;
    for (const QString& caption : captions) {
        // The widths at which the plain wrap leaves one word alone on its last line.
        for (qreal width = 120; width < QFontMetricsF(font).horizontalAdvance(caption);
             width += 7) {
            const QStringList plain = wrappedLines(font, caption, width);
            // Two lines can always share the words; more lines may hold a long word alone.
            if (plain.size() != 2 || plain.last().contains(' ')) continue;
            ++lone;
            SCOPED_TRACE(QStringLiteral("%1 at %2").arg(caption).arg(width).toStdString());
            const qreal balanced = balancedWrapWidth(font, caption, width);
            EXPECT_LE(balanced, width);
            const QStringList even = wrappedLines(font, caption, balanced);
            EXPECT_EQ(even.size(), plain.size());
            EXPECT_TRUE(even.last().contains(' ')) << even.join(" | ").toStdString();
        }
    }
    EXPECT_GT(lone, 0) << "no width put a lone word on the second line";
    // One line stays as wide as it was given.
    EXPECT_EQ(balancedWrapWidth(font, "bind it", 300), 300);
}

}  // namespace
}  // namespace skimbolt
