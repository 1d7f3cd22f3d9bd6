/*
 * Builds and feeds the widgets of the time-saved section: a summary card with the Share pill, a
 * row of tiles and a caption. The figures come from the settings screen, once at construction and
 * again on its reloaded signal or a state change of the challenge service, and showSummary spreads
 * them over the labels. Share clicks go back to the screen, and its stateChanged signal drives the
 * pill's text and icon. RunsLabel and FittingValue measure their own text and look the theme up
 * while painting, so they store no colours.
 */
#include "settings/time_saved_section.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTextLayout>
#include <QVBoxLayout>
#include <cmath>

#include "app/challenge_service.h"
#include "settings/settings_controls.h"
#include "settings/settings_inline_view.h"
#include "ui/drawing.h"
#include "ui/gradient_button.h"
#include "ui/surface_box.h"
#include "ui/themed_label.h"

namespace skimbolt {

namespace {

constexpr qreal kValueSize = 19;
constexpr qreal kSmallestValue = 0.6 * kValueSize;

// The accent gradient in the brand theme, the accent colour otherwise.
QBrush accentFor(const Theme& theme, const QRectF& rect) {
    // The gradient spans `rect`, so callers pass the area really drawn on to show its full range.
    if (theme.mode == AppTheme::brand) return QBrush(accentGradientAcross(rect));
    return QBrush(theme.accent);
}

// The summary card's ground: `surface`, rimmed with the accent (its gradient in brand).
class SummaryCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Theme theme = themeFor(this);
        const QRectF frame(rect());
        // The ground goes first and the rim over it. The rim is drawn inside the frame because the
        // widget's edge would clip a stroke centred on it.
        fillRounded(painter, frame, 12, theme.surface);
        QColor rim = theme.accent;
        // Scales the accent's own alpha rather than setting 0.5, so an already translucent accent
        // gets fainter still. The brand gradient is used unfaded.
        rim.setAlphaF(rim.alphaF() * 0.5f);
        strokeRoundedInside(
            painter, frame, 12,
            theme.mode == AppTheme::brand ? QBrush(accentGradientAcross(frame)) : QBrush(rim), 1.5);
    }
};

}  // namespace

// The font is kept as the widget's own, so measuring and painting use the same one. The size
// policy agrees with hasHeightForWidth, which lets the layout ask heightForWidth for the room the
// wrapped text needs.
RunsLabel::RunsLabel(const QFont& font, QWidget* parent) : QWidget(parent) {
    setFont(font);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void RunsLabel::setRuns(std::vector<Run> runs) {
    runs_ = std::move(runs);
    // New text may wrap into another number of lines, so the layout must ask for the height again;
    // a repaint alone would keep the old one.
    updateGeometry();
    update();
}

QString RunsLabel::text() const {
    QString all;
    for (const Run& run : runs_) all += run.first;
    return all;
}

namespace {

// Lays the text out at `width`; returns the height used.
qreal layOut(QTextLayout& layout, qreal width) {
    // Shared by heightForWidth and paintEvent, so the lines break in the same places when measured
    // and when drawn.
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // The width decides how much text the line takes, so it is set before the height is read
        // and the next line is created.
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

}  // namespace

int RunsLabel::heightForWidth(int width) const {
    QTextLayout layout(text(), font());
    // A width of 0 is laid out as 1, and the height is rounded up so that the last line is not
    // clipped.
    return int(std::ceil(layOut(layout, std::max(1, width))));
}

QSize RunsLabel::sizeHint() const {
    // The preferred size is the whole text on one line; narrower widths are left to
    // heightForWidth.
    const QFontMetricsF metrics(font());
    const int width = int(std::ceil(metrics.horizontalAdvance(text())));
    return QSize(width, int(std::ceil(metrics.height())));
}

QSize RunsLabel::minimumSizeHint() const {
    // A small fixed width lets the layout squeeze the label below its one-line width, which is
    // what makes it wrap.
    return QSize(40, int(std::ceil(QFontMetricsF(font()).height())));
}

void RunsLabel::paintEvent(QPaintEvent*) {
    const Theme theme = themeFor(this);
    QTextLayout layout(text(), font());
    QList<QTextLayout::FormatRange> formats;
    // Turns the runs into ranges over the joined text: runs of 10 and 4 characters start at 0 and
    // 10. Both QString::size and the ranges count UTF-16 units, so an emoji that takes two does
    // not shift the colours after it.
    int start = 0;
    for (const Run& run : runs_) {
        QTextCharFormat format;
        // The run holds a pointer to a Theme member, resolved here, so a repaint after a theme
        // change picks up the new colour.
        format.setForeground(theme.*(run.second));
        formats.append({start, int(run.first.size()), format});
        start += int(run.first.size());
    }
    // The formats change colours alone, so the line breaks stay those that heightForWidth
    // measured.
    layout.setFormats(formats);
    layOut(layout, width());
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    layout.draw(&painter, QPointF(0, 0));
}

FittingValue::FittingValue(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    // Ignoring the width hint keeps a long value from widening its tile; the value shrinks
    // instead.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void FittingValue::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    updateGeometry();
    update();
}

// Tries 19, 18.5 and so on down to 11.5, then settles on 11.4 (60 % of 19) without measuring, so
// at that size the text may still be too wide.
qreal FittingValue::shownSize() const {
    // Smaller by half a pixel at a time until the value fits, never below 60 %.
    for (qreal size = kValueSize; size > kSmallestValue; size -= 0.5)
        if (QFontMetricsF(uiFont(size, QFont::Bold)).horizontalAdvance(text_) <= width())
            return size;
    return kSmallestValue;
}

QSize FittingValue::sizeHint() const {
    // Measured at full size even when the value is drawn smaller, so the tile's height does not
    // change as the text shrinks.
    const QFontMetricsF metrics(uiFont(kValueSize, QFont::Bold));
    return QSize(int(std::ceil(metrics.horizontalAdvance(text_))),
                 int(std::ceil(metrics.height())));
}

QSize FittingValue::minimumSizeHint() const {
    return QSize(0, sizeHint().height());
}

void FittingValue::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QFont font = uiFont(shownSize(), QFont::Bold);
    const QFontMetricsF metrics(font);
    // Shortens the text where even the smallest size does not fit.
    const QString shown = metrics.elidedText(text_, Qt::ElideRight, width());
    const qreal advance = metrics.horizontalAdvance(shown);
    // Centres the text vertically: with height 30, ascent 18 and descent 6 the baseline is at 21,
    // leaving 3 above and below.
    const QPointF baseline(0, (height() + metrics.ascent() - metrics.descent()) / 2);
    QPainterPath path;
    // Filling the glyphs as a path lets the accent gradient run across the shown text, not across
    // the whole widget.
    path.addText(baseline, font, shown);
    painter.fillPath(path, accentFor(themeFor(this), QRectF(0, 0, advance, height())));
}

TimeSavedSection::TimeSavedSection(SettingsInlineView& screen, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    // The summary card.
    auto* card = new SummaryCard(this);
    auto* cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(12, 12, 12, 12);
    cardRow->setSpacing(12);
    auto* figures = new QVBoxLayout;
    figures->setSpacing(2);
    total_ = new ThemedLabel(QString(), uiFont(30, QFont::ExtraBold), &accentFor, card);
    figures->addWidget(total_);
    line_ = new RunsLabel(uiFont(11, QFont::DemiBold), card);
    figures->addWidget(line_);
    cardRow->addLayout(figures, 1);
    // Becomes null when the screen is destroyed, so the callbacks below test it before use.
    QPointer<SettingsInlineView> owner(&screen);
    share_ = new GradientButton(
        QStringLiteral("Share"), QStringLiteral("square.and.arrow.up"),
        [owner] {
            if (owner) owner->shareStats();
        },
        card);
    share_->setLook(uiFont(11, QFont::DemiBold), 11, 6, 10);
    // What the Linux share menu offers (Email only where xdg-email is installed).
    share_->setToolTip(QStringLiteral(
        "Share your stats card - copy it, save the image, email it, or copy image + link."));
    cardRow->addWidget(share_, 0, Qt::AlignVCenter);
    column->addWidget(card);

    // The tiles share the row equally.
    auto* tileRow = new QHBoxLayout;
    tileRow->setSpacing(10);
    for (size_t i = 0; i < tiles_.size(); ++i) {
        auto* box = new SurfaceBox(10, this);
        auto* stack = new QVBoxLayout(box);
        stack->setContentsMargins(10, 10, 10, 10);
        stack->setSpacing(2);
        TileViews views{
            new FittingValue(QString(), box),
            new ThemedLabel(QString(), uiFont(10.5, QFont::DemiBold),
                            ThemedLabel::role(&Theme::textPrimary), box),
            new ThemedLabel(QString(), uiFont(10), ThemedLabel::role(&Theme::textSecondary), box)};
        views.label->setElideMode(Qt::ElideRight);
        views.sub->setElideMode(Qt::ElideRight);
        stack->addWidget(views.value);
        stack->addWidget(views.label);
        stack->addWidget(views.sub);
        tiles_[i] = views;
        // Ignored width hints and equal stretch give the tiles equal widths, whatever their texts.
        box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        tileRow->addWidget(box, 1);
    }
    column->addLayout(tileRow);

    column->addWidget(settingsCaption(
        QStringLiteral("Estimated at ~5 seconds saved per jump vs. searching by hand. Counted "
                       "only on this computer - never shared unless you share it."),
        this));

    // The signals below report later changes only, so the first state is set here, once the
    // widgets that both calls write to exist.
    showSummary(screen.statsSummary());
    setShared(screen.state().statsShared);
    connect(&screen, &SettingsInlineView::stateChanged, this, [this, owner] {
        if (owner) setShared(owner->state().statsShared);
    });
    // The figures of the moment each time the screen is shown, also when the popover opens
    // again on it.
    connect(&screen, &SettingsInlineView::reloaded, this, [this, owner] {
        if (owner) showSummary(owner->statsSummary());
    });
    // Joining or leaving the board adds or takes away the rank on the summary line.
    if (ChallengeService* challenge = screen.services().challenge)
        connect(challenge, &ChallengeService::stateChanged, this, [this, owner] {
            if (owner) showSummary(owner->statsSummary());
        });
}

void TimeSavedSection::showSummary(StatsSummary summary) {
    // The argument is moved from here, so the rest reads the stored copy.
    summary_ = std::move(summary);
    total_->setText(summary_.total);
    std::vector<RunsLabel::Run> runs{{summary_.totalRun, &Theme::textPrimary}};
    // Empty runs are left out. The others need no spacing added, because their separators are part
    // of the text.
    if (!summary_.rankRun.isEmpty()) runs.emplace_back(summary_.rankRun, &Theme::textPrimary);
    if (!summary_.sinceRun.isEmpty()) runs.emplace_back(summary_.sinceRun, &Theme::textSecondary);
    line_->setRuns(std::move(runs));
    for (size_t i = 0; i < tiles_.size(); ++i) {
        const StatsSummary::Tile& tile = summary_.tiles[i];
        tiles_[i].value->setText(tile.value);
        tiles_[i].label->setText(tile.label);
        tiles_[i].sub->setText(tile.sub);
    }
}

void TimeSavedSection::setShared(bool shared) {
    // Text and icon change together from the one flag, so calling this again with the same value
    // does no harm.
    share_->setText(shared ? QStringLiteral("Copied!") : QStringLiteral("Share"));
    share_->setSystemImage(shared ? QStringLiteral("checkmark")
                                  : QStringLiteral("square.and.arrow.up"));
}

}  // namespace skimbolt
