/*
 * Draws three rows of the voice pill: a jump target with an optional fix button, a list of
 * numbered choices, and a correction being typed. Each row keeps a reference to the shared model,
 * which must outlive it, and reads it afresh when measuring, painting or handling the mouse. A
 * model change makes the row ask for a new size and a repaint. Size hints and painting add up the
 * same gaps, fonts and width caps, so a change to one has to be matched in the other.
 */
#include "voice/session/voice_outcome_rows.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "ui/drawing.h"
#include "ui/glyph.h"
#include "ui/theme.h"
#include "voice/session/voice_model.h"

namespace skimbolt {
namespace {

constexpr qreal kRowHeight = 30;
constexpr qreal kInset = 4;

// The pill's accent: the brand gradient across the shape it fills, else the theme's accent.
QBrush accentBrush(const Theme& theme, const QRectF& rect) {
    if (theme.mode == AppTheme::brand) return QBrush(accentGradientAcross(rect));
    return QBrush(theme.accent);
}

// Scales the alpha the colour already has rather than replacing it: 0.5 at opacity 0.12 becomes
// 0.06.
QColor withOpacity(QColor color, qreal opacity) {
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

qreal textWidth(const QFont& font, const QString& text) {
    return QFontMetricsF(font).horizontalAdvance(text);
}

// One line of text, elided at its end when wider than `maxWidth`; returns the width used.
qreal drawLine(QPainter& painter, qreal x, qreal centreY, const QFont& font, const QBrush& brush,
               const QString& text, qreal maxWidth) {
    const QFontMetricsF metrics(font);
    const QString shown = metrics.elidedText(text, Qt::ElideRight, maxWidth);
    const qreal width = std::min(metrics.horizontalAdvance(shown), maxWidth);
    painter.setFont(font);
    painter.setPen(QPen(brush, 1));
    // The box is one unit wider than the measured text so rounding does not clip the last letter.
    // The returned width leaves that unit out, so callers can add it straight to their x.
    painter.drawText(QRectF(x, centreY - metrics.height() / 2, width + 1, metrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    return width;
}

qreal glyphSide(qreal fontSize) {
    return Glyph::sideFor(fontSize);
}

}  // namespace

// ---- jump row

VoiceJumpRow::VoiceJumpRow(VoiceModel& model, std::function<void()> onFix, QWidget* parent)
    : QWidget(parent), model_(model), onFix_(std::move(onFix)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    // The size depends on the title and the fix button, so the layout is told before the repaint.
    // With this row as context, the connection ends when the row is destroyed.
    connect(&model_, &VoiceModel::changed, this, [this] {
        updateGeometry();
        update();
    });
}

QSize VoiceJumpRow::sizeHint() const {
    const QFont font = uiFont(12.5, QFont::DemiBold);
    qreal width = kInset + glyphSide(10) + 5 + textWidth(font, model_.resultTitle());
    if (model_.canFix()) width += 5 + kFixSide;
    width = std::min(width + kInset, qreal(kMaxWidth));
    // Rounded up, since a width cut to whole pixels could elide a title that would otherwise fit.
    return QSize(int(std::ceil(width)), int(kRowHeight));
}

QRect VoiceJumpRow::fixButtonRect() const {
    if (!model_.canFix()) return {};
    // Measured from the hinted width when the widget is stretched, so the button stays beside the
    // title. At width 200 with a hint of 120, its right edge is at 116. Without a fix the rect is
    // null and contains no point, which spares the click and tooltip code a check of its own.
    const int right = std::min(width(), sizeHint().width()) - int(kInset);
    return QRect(right - kFixSide, (height() - kFixSide) / 2, kFixSide, kFixSide);
}

void VoiceJumpRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme theme(model_.theme());
    const qreal centreY = height() / 2.0;
    const qreal arrow = glyphSide(10);
    const qreal available = std::min(width(), sizeHint().width());
    const QRectF row(kInset, 0, available - 2 * kInset, height());
    const QBrush accent = accentBrush(theme, row);

    Glyph::paint(painter, QRectF(row.left(), centreY - arrow / 2, arrow, arrow),
                 QStringLiteral("arrow.right"), accent);
    const qreal titleX = row.left() + arrow + 5;
    // Reserves the same 5 plus button side that sizeHint adds, so a long title is elided before it
    // reaches the button.
    const qreal titleMax = row.right() - titleX - (model_.canFix() ? 5 + kFixSide : 0);
    drawLine(painter, titleX, centreY, uiFont(12.5, QFont::DemiBold), accent, model_.resultTitle(),
             std::max<qreal>(titleMax, 0));

    const QRect fix = fixButtonRect();
    if (fix.isEmpty()) return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(theme.textPrimary, 0.12));
    painter.drawEllipse(QRectF(fix));
    const qreal pencil = glyphSide(10);
    Glyph::paint(painter,
                 QRectF(fix.center().x() + 0.5 - pencil / 2, fix.center().y() + 0.5 - pencil / 2,
                        pencil, pencil),
                 QStringLiteral("pencil"), theme.textPrimary);
}

void VoiceJumpRow::mouseReleaseEvent(QMouseEvent* event) {
    // Calling an empty std::function throws, so a row built without a handler ignores the click.
    if (event->button() == Qt::LeftButton &&
        fixButtonRect().contains(event->position().toPoint()) && onFix_)
        onFix_();
}

bool VoiceJumpRow::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (fixButtonRect().contains(help->pos()))
            QToolTip::showText(help->globalPos(), tr(kFixHelp), this, fixButtonRect());
        else
            QToolTip::hideText();
        // Marked as handled on both branches, so QWidget's own tooltip handling does not run for
        // this row.
        return true;
    }
    return QWidget::event(event);
}

// ---- choice row

VoiceChoiceRow::VoiceChoiceRow(VoiceModel& model, std::function<void(int)> onChoose,
                               QWidget* parent)
    : QWidget(parent), model_(model), onChoose_(std::move(onChoose)) {
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&model_, &VoiceModel::changed, this, [this] {
        updateGeometry();
        update();
    });
}

// Places the prompt and chips for a row exactly 30 high; painting and clicks both use it, so what
// is drawn is what can be hit. With a prompt 50 wide and one title of 60, below its cap and
// without subtitle, the chip is 7 + 15 + 4 + 60 + 7 = 93 wide, starts at 4 + 50 + 7 = 61 and ends
// at 154, and the row is 158 wide. In this class the name hides QWidget::layout().
VoiceChoiceRow::Layout VoiceChoiceRow::layout() const {
    Layout out;
    const qreal top = (kRowHeight - 23) / 2;  // 15 badge + 4 above and below
    qreal x = kInset;
    const qreal promptWidth = textWidth(uiFont(12, QFont::DemiBold), model_.prompt());
    out.prompt = QRectF(x, 0, promptWidth, kRowHeight);
    x += promptWidth;
    const int selected = model_.highlightedChoice();
    for (int n = 0; n < model_.choices().size(); ++n) {
        // The highlighted title is bolder and so usually wider; it must be measured in the font
        // paintEvent draws with, and moving the highlight can shift later chips.
        const QFont titleFont = uiFont(12.5, n == selected ? QFont::DemiBold : QFont::Normal);
        qreal chip =
            7 + 15 + 4 + std::min(textWidth(titleFont, model_.choices()[n]), qreal(kMaxTitleWidth));
        const QString subtitle = model_.subtitleOfChoice(n);
        if (!subtitle.isEmpty())
            chip += 4 + std::min(textWidth(uiFont(10.5), subtitle), qreal(kMaxSubtitleWidth));
        chip += 7;
        x += 7;
        out.chips.push_back(QRectF(x, top, chip, 23));
        x += chip;
    }
    out.width = x + kInset;
    return out;
}

QSize VoiceChoiceRow::sizeHint() const {
    return QSize(int(std::ceil(layout().width)), int(kRowHeight));
}

std::vector<QRectF> VoiceChoiceRow::chipRects() const {
    return layout().chips;
}

void VoiceChoiceRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme theme(model_.theme());
    const Layout l = layout();
    const qreal centreY = height() / 2.0;
    drawLine(painter, l.prompt.left(), centreY, uiFont(12, QFont::DemiBold), theme.textSecondary,
             model_.prompt(), l.prompt.width() + 1);
    const int selected = model_.highlightedChoice();
    for (int n = 0; n < int(l.chips.size()); ++n) {
        const bool on = n == selected;
        // Moves the chip from the 30 high layout to the widget's real middle: at height 40 the
        // shift is 5. mouseReleaseEvent applies the same shift.
        const QRectF chip = l.chips[size_t(n)].translated(0, centreY - kRowHeight / 2);
        if (on) fillCapsule(painter, chip, withOpacity(theme.textPrimary, 0.10));
        const QRectF badge(chip.left() + 7, chip.center().y() - 7.5, 15, 15);
        painter.setPen(Qt::NoPen);
        painter.setBrush(on ? accentBrush(theme, badge)
                            : QBrush(withOpacity(theme.textPrimary, 0.12)));
        painter.drawEllipse(badge);
        painter.setFont(uiFont(10, QFont::Bold));
        painter.setPen(on ? QColor(Qt::white) : theme.textSecondary);
        painter.drawText(badge, Qt::AlignCenter, QString::number(n + 1));
        qreal x = badge.right() + 4;
        x += drawLine(painter, x, chip.center().y(),
                      uiFont(12.5, on ? QFont::DemiBold : QFont::Normal), theme.textPrimary,
                      model_.choices()[n], kMaxTitleWidth);
        const QString subtitle = model_.subtitleOfChoice(n);
        if (!subtitle.isEmpty())
            drawLine(painter, x + 4, chip.center().y(), uiFont(10.5), theme.textSecondary, subtitle,
                     kMaxSubtitleWidth);
    }
}

void VoiceChoiceRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !onChoose_) return;
    const Layout l = layout();
    const qreal shift = height() / 2.0 - kRowHeight / 2;
    for (int n = 0; n < int(l.chips.size()); ++n) {
        if (!l.chips[size_t(n)].translated(0, shift).contains(event->position())) continue;
        // Passes the index from zero, while the badge shows it from one: the chip marked 2 sends
        // 1. A click in the gap between chips reaches no call.
        onChoose_(n);
        return;
    }
}

// ---- correction row

VoiceCorrectionRow::VoiceCorrectionRow(VoiceModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&model_, &VoiceModel::changed, this, [this] {
        updateGeometry();
        update();
    });
}

namespace {
// Keeps a visible mark in the typed slot while the text is empty; measuring and painting both go
// through it.
QString typedOrEllipsis(const VoiceModel& model) {
    return model.text().isEmpty() ? QStringLiteral("…") : model.text();
}
}  // namespace

// The prompt counts for at most 190 and the result for at most 160, but the typed text is not
// capped. A prompt of 250 and typed text of 80 without a result give 4 + 190 + 7 + 80 + 4 = 285.
QSize VoiceCorrectionRow::sizeHint() const {
    qreal width = kInset + std::min(textWidth(uiFont(11), model_.prompt()), qreal(190)) + 7 +
                  textWidth(uiFont(13, QFont::DemiBold), typedOrEllipsis(model_));
    if (!model_.resultTitle().isEmpty())
        width +=
            7 + glyphSide(10) + 7 +
            std::min(textWidth(uiFont(12.5, QFont::DemiBold), model_.resultTitle()), qreal(160));
    return QSize(int(std::ceil(width + kInset)), int(kRowHeight));
}

void VoiceCorrectionRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme theme(model_.theme());
    const qreal centreY = height() / 2.0;
    qreal x = kInset;
    x += drawLine(painter, x, centreY, uiFont(11), theme.textSecondary, model_.prompt(), 190) + 7;
    // Limited only by the widget's width, so in a row narrower than its hint a long text can push
    // the arrow and result past the edge.
    x += drawLine(painter, x, centreY, uiFont(13, QFont::DemiBold), theme.textPrimary,
                  typedOrEllipsis(model_), width()) +
         7;
    if (model_.resultTitle().isEmpty()) return;
    const QRectF rest(x, 0, width() - x, height());
    const QBrush accent = accentBrush(theme, rest);
    const qreal arrow = glyphSide(10);
    Glyph::paint(painter, QRectF(x, centreY - arrow / 2, arrow, arrow),
                 QStringLiteral("arrow.right"), accent);
    drawLine(painter, x + arrow + 7, centreY, uiFont(12.5, QFont::DemiBold), accent,
             model_.resultTitle(), 160);
}

}  // namespace skimbolt
