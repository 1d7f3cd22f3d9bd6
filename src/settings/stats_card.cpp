/*
 * Lays out and paints the statistics card as a stack of rows. One function decides which rows
 * exist and how high each is; the size adds those heights up, and the painting walks the same list
 * from top to bottom. Fonts, wrapping and offsets therefore appear twice, once for measuring and
 * once for painting, and must be changed together or text will overlap or leave gaps. Nothing is
 * cached, so each call measures the model's texts again.
 */
#include "settings/stats_card.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/drawing.h"
#include "ui/skimbolt_mark.h"
#include "ui/soft_blur.h"
#include "ui/theme.h"

namespace skimbolt {

namespace {

// These are points. The image's pixel ratio of 3 scales them while painting, so the padding of 28
// covers 84 pixels.
constexpr qreal kPadding = 28;
constexpr qreal kSpacing = 13;
constexpr qreal kRadius = 22;
const QColor kGround(11, 5, 9);
const QColor kBadge(13, 7, 22);

QColor white(qreal opacity) {
    QColor c(Qt::white);
    c.setAlphaF(float(opacity));
    return c;
}

QColor withAlpha(QColor c, qreal opacity) {
    c.setAlphaF(float(opacity));
    return c;
}

// Paints `shape` in `colour`, blurred by about `radius` points, under what comes next.
void paintShadow(QPainter& painter, const QPainterPath& shape, const QColor& colour, qreal radius) {
    // `radius` is how far the blur reaches, about three deviations; a soft shape's radius is two.
    const qreal soft = radius * 2 / 3;
    // The pixel ratio comes from the device being painted, 3 for the card's image, so the blur is
    // made at the density it is drawn at.
    drawSoftShape(painter, softShape(shape, colour, soft, painter.device()->devicePixelRatioF()),
                  shape.boundingRect().topLeft(), soft);
}

// Text as an outline can be filled with a gradient and can serve as the shape of a shadow. The
// point is the start of the baseline, not the top left corner.
QPainterPath textPath(const QFont& font, const QString& text, QPointF baseline) {
    QPainterPath path;
    path.addText(baseline, font, text);
    return path;
}

}  // namespace

struct StatsBragCard::Row {
    enum class Kind { header, total, saved, rank, streak, since };
    Kind kind;
    qreal height;
};

StatsBragCard::StatsBragCard(StatsCardModel model) : model_(std::move(model)) {}

// The first three rows are always present; the last three depend on their optional text. The
// painting reads those optionals without checking them again, which holds only while a row is
// added here under the same condition.
std::vector<StatsBragCard::Row> StatsBragCard::rows() const {
    using Kind = Row::Kind;
    // 420 less 28 on either side leaves 364 points for the text.
    const qreal inner = kWidth - 2 * kPadding;
    std::vector<Row> rows;
    const qreal wordmark = QFontMetricsF(uiFont(15, QFont::Bold)).height();
    // 30 is the side of the badge, so a small font can't make the row lower than the badge.
    rows.push_back({Kind::header, std::max<qreal>(30, wordmark)});
    // The 2 points are the gap above the digits, which the painting adds to their baseline as
    // well.
    rows.push_back({Kind::total, 2 + QFontMetricsF(uiFont(58, QFont::ExtraBold)).height()});
    // The height of 1000 only gives the wrapped text room to grow; what counts is the height of
    // the lines it really takes at this width.
    const QRectF saved =
        QFontMetricsF(uiFont(15, QFont::DemiBold))
            .boundingRect(QRectF(0, 0, inner, 1000), Qt::TextWordWrap, model_.savedLine);
    rows.push_back({Kind::saved, saved.height()});
    // An 11 point emoji and 12 point text share the line, so the higher of the two fonts sets it
    // for both rows.
    const qreal small = std::max(QFontMetricsF(uiFont(11)).height(),
                                 QFontMetricsF(uiFont(12, QFont::Bold)).height());
    if (model_.rankLine) rows.push_back({Kind::rank, small});
    if (model_.streakLine) rows.push_back({Kind::streak, small});
    if (model_.sinceLine)
        rows.push_back({Kind::since, QFontMetricsF(uiFont(10, QFont::Medium)).height()});
    return rows;
}

QSizeF StatsBragCard::size() const {
    qreal height = 2 * kPadding;
    const std::vector<Row> list = rows();
    for (const Row& row : list) height += row.height;
    // Gaps lie only between rows: three rows have two gaps, 26 points, and six have five, 65. The
    // list is never empty, so the unsigned subtraction can't wrap round.
    height += kSpacing * qreal(list.size() - 1);
    // Whole points times 3 are whole pixels, so no part of a pixel row is lost when the image size
    // is cut to integers.
    return {kWidth, std::ceil(height)};
}

QImage StatsBragCard::render() const {
    const QSizeF points = size();
    QImage image(QSize(int(points.width() * kScale), int(points.height() * kScale)),
                 QImage::Format_ARGB32_Premultiplied);
    // This has to come before the painter starts, so that all the drawing below can work in
    // points.
    image.setDevicePixelRatio(kScale);
    // A new QImage holds undefined pixels. Clearing them also keeps the corners outside the
    // rounded outline transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    const QRectF card(QPointF(0, 0), points);
    const QPainterPath outline = roundedPath(card, kRadius);

    // The ground and its decoration, clipped to the card.
    painter.save();
    painter.setClipPath(outline);
    painter.fillRect(card, kGround);
    painter.setOpacity(0.07);
    SkimboltMark::paint(painter, QRectF(kWidth - 150 - 14, 46, 150, 150), true, Qt::white);
    // The faint 0.07 is for the large mark alone; without this reset it would also dim the two
    // circles, which bring their own opacity.
    painter.setOpacity(1);
    paintBlurredCircle(painter, QPointF(kWidth - 130 + 70, 130 - 80), 260, 60, 0.14, brandAccent());
    paintBlurredCircle(painter, QPointF(kWidth - 110 - 220, 110 + 120), 220, 60, 0.1,
                       orangeAccent());
    // Ends the clipping, so the rows and the rim aren't cut at the outline.
    painter.restore();

    const qreal left = kPadding;
    const qreal inner = kWidth - 2 * kPadding;
    qreal y = kPadding;
    for (const Row& row : rows()) {
        const QRectF box(left, y, inner, row.height);
        switch (row.kind) {
            case Row::Kind::header: {
                const QRectF badge(left, box.center().y() - 15, 30, 30);
                QPainterPath badgePath = roundedPath(badge, 8);
                // The shadow goes first so that the badge covers its middle and only the soft edge
                // shows.
                paintShadow(painter, badgePath, withAlpha(brandAccent(), 0.45), 8);
                painter.fillPath(badgePath, kBadge);
                SkimboltMark::paint(painter,
                                    QRectF(badge.center() - QPointF(9.5, 9.5), QSizeF(19, 19)),
                                    true, Qt::white);
                const QFont word = uiFont(15, QFont::Bold);
                const QFontMetricsF wm(word);
                // Centres the line of text on the row. With an ascent of 14 and a descent of 4 the
                // text's middle lies 5 above its baseline, so the baseline goes 5 below the
                // centre. The host name, the emoji and the rank and streak texts use the same sum.
                const qreal baseline = box.center().y() + (wm.ascent() - wm.descent()) / 2;
                const qreal wx = badge.right() + 9;
                painter.setFont(word);
                painter.setPen(Qt::white);
                painter.drawText(QPointF(wx, baseline), QStringLiteral("Skim"));
                const qreal boltX = wx + wm.horizontalAdvance(QStringLiteral("Skim"));
                const QRectF boltRect(boltX, box.top(), wm.horizontalAdvance("bolt"), box.height());
                painter.fillPath(textPath(word, QStringLiteral("bolt"), {boltX, baseline}),
                                 accentGradientAcross(boltRect));
                const QFont hostFont = uiFont(11, QFont::DemiBold);
                const QFontMetricsF hm(hostFont);
                // The host gets what the wordmark leaves, less a gap of 12. A long name loses its
                // middle, so its start and its end stay readable.
                const QString host = hm.elidedText(model_.host, Qt::ElideMiddle,
                                                   box.right() - boltRect.right() - 12);
                painter.setFont(hostFont);
                painter.setPen(white(0.4));
                painter.drawText(QPointF(box.right() - hm.horizontalAdvance(host),
                                         box.center().y() + (hm.ascent() - hm.descent()) / 2),
                                 host);
                break;
            }
            case Row::Kind::total: {
                const QFont font = uiFont(58, QFont::ExtraBold);
                const QFontMetricsF fm(font);
                const QPointF baseline(left, box.top() + 2 + fm.ascent());
                const QPainterPath digits = textPath(font, model_.total, baseline);
                paintShadow(painter, digits, withAlpha(orangeAccent(), 0.35), 14);
                // The gradient gets the width of the digits and not of the row, so a short total
                // isn't coloured from a small slice of it.
                const QRectF span(left, box.top(), fm.horizontalAdvance(model_.total),
                                  box.height());
                painter.fillPath(digits, accentGradientAcross(span));
                break;
            }
            case Row::Kind::saved:
                painter.setFont(uiFont(15, QFont::DemiBold));
                painter.setPen(Qt::white);
                // Font, width and wrapping match those in rows(), so the lines break where they
                // were measured.
                painter.drawText(box, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                                 model_.savedLine);
                break;
            case Row::Kind::rank:
            case Row::Kind::streak: {
                const bool rank = row.kind == Row::Kind::rank;
                const QFont emojiFont = uiFont(11);
                const QFontMetricsF em(emojiFont);
                const QString emoji = rank ? QStringLiteral("🌍") : QStringLiteral("🔥");
                const qreal middle = box.center().y();
                painter.setFont(emojiFont);
                painter.setPen(Qt::white);
                painter.drawText(QPointF(left, middle + (em.ascent() - em.descent()) / 2), emoji);
                const QFont font = uiFont(12, rank ? QFont::Bold : QFont::Medium);
                const QFontMetricsF fm(font);
                const QString text = rank ? *model_.rankLine : *model_.streakLine;
                const qreal tx = left + em.horizontalAdvance(emoji) + 5;
                const QPointF baseline(tx, middle + (fm.ascent() - fm.descent()) / 2);
                // The rank is filled as an outline to take the gradient; the streak is plain text
                // in dimmed white.
                if (rank) {
                    const QRectF span(tx, box.top(), fm.horizontalAdvance(text), box.height());
                    painter.fillPath(textPath(font, text, baseline), accentGradientAcross(span));
                } else {
                    painter.setFont(font);
                    painter.setPen(white(0.65));
                    painter.drawText(baseline, text);
                }
                break;
            }
            case Row::Kind::since:
                painter.setFont(uiFont(10, QFont::Medium));
                painter.setPen(white(0.35));
                painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, *model_.sinceLine);
                break;
        }
        y += row.height + kSpacing;
    }

    // The rim over everything.
    strokeRoundedInside(painter, card, kRadius, accentGradientAcross(card), 2);
    // The painter must let go of the image before it is returned.
    painter.end();
    return image;
}

}  // namespace skimbolt
