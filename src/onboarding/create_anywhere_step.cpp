/*
 * Paints three looping demonstrations and stacks them under a header on one page. On each paint a
 * demonstration hands its phase to the matching frame function, then draws the returned state with
 * the helpers at the top, which share one tray tile, one sample row and one miniature panel.
 * Drawing is centred in the width the widget has, so the layout may stretch it. DropDemo alone
 * changes its own state while painting: iconGrowth remembers when the icon last changed, so its
 * calls must come in time order. The step's constructor builds the page and gives each
 * demonstration the same clock.
 */
#include "onboarding/create_anywhere_step.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <iterator>

#include "onboarding/create_anywhere_frame.h"
#include "onboarding/demo_paint.h"
#include "onboarding/feature_header.h"
#include "onboarding/stage.h"
#include "ui/drawing.h"
#include "ui/glyph.h"
#include "ui/skimbolt_mark.h"
#include "ui/system_colors.h"
#include "ui/theme.h"
#include "ui/themed_label.h"

namespace skimbolt {

namespace {

using DemoPaint::paintText;
using DemoPaint::textHeight;
using DemoPaint::textWidth;
using DemoPaint::withAlpha;

// Key rows start this far from the top. BindDemo::sizeHint counts it twice, which leaves the same
// room below the keys.
constexpr qreal kCreateAnywhereTopRoom = 4;

QColor panelFill(bool isDark) {
    return isDark ? QColor(28, 22, 34) : QColor(251, 251, 253);
}
QColor tileFill(bool isDark) {
    return isDark ? QColor(13, 7, 22) : QColor(237, 237, 242);
}

const QString kSampleRows[] = {QStringLiteral("Slack   Ctrl+Alt+S"),
                               QStringLiteral("Chrome   Ctrl+Alt+C"),
                               QStringLiteral("Budget.xlsx   Ctrl+Alt+B")};

// The tray icon in miniature, with a soft orange glow of `glow` strength behind it.
void paintIconTile(QPainter& painter, const Theme& theme, const QRectF& tile, qreal mark,
                   qreal glowRadius, qreal glow) {
    // The halo is drawn first so that the opaque tile covers its middle. For a 16 wide tile and a
    // glowRadius of 6 it reaches 14 from the centre and holds full strength out to 5.6, still
    // under the tile; the fade to nothing is what shows around the edge.
    if (glow > 0) {
        QRadialGradient halo(tile.center(), tile.width() / 2 + glowRadius);
        halo.setColorAt(0.4, withAlpha(orangeAccent(), glow));
        halo.setColorAt(1, withAlpha(orangeAccent(), 0));
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(halo);
        painter.drawEllipse(tile.center(), tile.width() / 2 + glowRadius,
                            tile.height() / 2 + glowRadius);
        painter.restore();
    }
    fillRounded(painter, tile, 4, tileFill(theme.isDark));
    SkimboltMark::paint(painter,
                        QRectF(tile.center() - QPointF(mark / 2, mark / 2), QSizeF(mark, mark)),
                        true, Qt::white);
}

void paintSampleRow(QPainter& painter, const Theme& theme, QPointF topLeft, const QString& text,
                    const QFont& font, const QBrush& brush) {
    // The row is as tall as its text but at least as tall as the 10 by 10 square, which is centred
    // in it. With text 14 high the square starts 2 below the row's top.
    const qreal h = std::max<qreal>(10, textHeight(font));
    fillRounded(painter, QRectF(topLeft.x(), topLeft.y() + (h - 10) / 2, 10, 10), 3,
                theme.surfaceHover);
    paintText(painter, QRectF(topLeft.x() + 15, topLeft.y(), 200, h), text, font, brush,
              Qt::AlignLeft | Qt::AlignVCenter);
}

// Measured in the bold face that the added row uses. panelUnder and paintPanel both take the row
// height from here, so the panel's height and the spacing of its rows change together.
qreal sampleRowHeight() {
    return std::max<qreal>(10, textHeight(uiFont(9, QFont::Bold)));
}

// The panel in miniature, hanging from the right end of the bar `bar`.
QRectF panelUnder(const QRectF& bar) {
    // The height is 8 of padding, three rows with two gaps of 2, and 8 of padding again: rows 12
    // high would give 8 + 36 + 4 + 8 = 56. The right edge lines up with the bar's.
    return QRectF(bar.right() - 130, bar.bottom() + 4, 130, 8 + 3 * sampleRowHeight() + 2 * 2 + 8);
}

// The miniature panel's frame and its first `rows` sample rows; returns the next row's top.
qreal paintPanel(QPainter& painter, const Theme& theme, const QRectF& panel, qreal radius,
                 const QBrush& border, int rows) {
    fillRounded(painter, panel, radius, panelFill(theme.isDark));
    strokeRoundedInside(painter, panel, radius, border, 1);
    qreal y = panel.top() + 8;
    // rows may be at most 3, the number of entries in kSampleRows. DropDemo asks for two and puts
    // its added row at the returned y, in the third place that panelUnder has already allowed for.
    for (int i = 0; i < rows; ++i) {
        paintSampleRow(painter, theme, QPointF(panel.left() + 8, y), kSampleRows[i], uiFont(9),
                       theme.textSecondary);
        y += sampleRowHeight() + 2;
    }
    return y;
}

}  // namespace

// captionBoxWidth builds its own caption list instead of reading captions_, so the order in which
// the two members are initialised does not matter.
BindDemo::BindDemo(Clock& clock, QWidget* parent)
    : DemoWidget(clock, BindDemoFrame::kPeriod, parent),
      captions_(captions()),
      boxWidth_(captionBoxWidth()) {
    // Extra width is welcome because paintDemo centres its row; the height stays at the one
    // sizeHint gives.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize BindDemo::sizeHint() const {
    // The last term leaves room under the 36 high cap for it to sink when pressed.
    return QSize(340, int(2 * kCreateAnywhereTopRoom + 36 + GradientKeyCap::kPressedDrop));
}

std::vector<BindDemo::Caption> BindDemo::captions() {
    return {
        {QStringLiteral("\u2026press a letter to bind it"), uiFont(11)},
        {QStringLiteral("Ctrl+Alt+F saved \u2713"), uiFont(11, QFont::DemiBold)},
        {QStringLiteral("\u2026same gesture, now press \u232b"), uiFont(11)},
        {QStringLiteral("Ctrl+Alt+F removed - key free again"), uiFont(11, QFont::DemiBold)},
    };
}

qreal BindDemo::captionBoxWidth() {
    qreal widest = 0;
    for (const Caption& caption : captions())
        widest = std::max(widest, textWidth(caption.text, caption.font));
    // Rounded up, with 8 of padding on each side. A widest caption of 190.3 gives 191 + 16 = 207,
    // while one of 150 would give 166 and so gets the minimum of 180.
    return std::max<qreal>(180, std::ceil(widest) + 2 * 8);
}

void BindDemo::paintDemo(QPainter& painter, double t) {
    const Theme theme = themeFor(this);
    const BindDemoFrame f = bindDemoFrame(t);
    const auto ctrl = DemoPaint::keyCap(QStringLiteral("Ctrl"), 36, f.ctrlPressed, f.ctrlPressed);
    const auto keyF = DemoPaint::keyCap(QStringLiteral("F"), 30, f.fPressed, f.fPressed);
    const auto keyDelete =
        DemoPaint::keyCap(QStringLiteral("\u232b"), 30, f.deletePressed, f.deletePressed);
    const QSizeF ctrlSize = DemoPaint::keyRowSize({ctrl}, 0);
    const QSizeF keySize = DemoPaint::keyRowSize({keyF}, 0);
    // boxWidth_ fits the widest caption, so the row keeps its place while captions of different
    // lengths come and go.
    const qreal total = ctrlSize.width() + 10 + boxWidth_ + 10 + keySize.width();
    const qreal left = width() / 2.0 - total / 2;
    const qreal midY = kCreateAnywhereTopRoom + ctrlSize.height() / 2;

    DemoPaint::paintKeyRow(painter, theme, {ctrl}, left, kCreateAnywhereTopRoom, 0);

    const QRectF box(left + ctrlSize.width() + 10, midY - 15, boxWidth_, 30);
    fillRounded(painter, box, 8, withAlpha(theme.surfaceHover, 0.5));
    // In step with captions_ and f.captions by index: both prompts are quiet, the saved message is
    // green and the removed one orange.
    const QColor colours[] = {theme.textSecondary, systemGreen(), theme.textSecondary,
                              orangeAccent()};
    for (size_t i = 0; i < 4; ++i) {
        if (f.captions[i] <= 0) continue;
        painter.save();
        painter.setOpacity(f.captions[i]);
        paintText(painter, box, captions_[i].text, captions_[i].font, colours[i]);
        painter.restore();
    }

    const qreal keyLeft = box.right() + 10;
    const qreal keyTop = midY - keySize.height() / 2;
    // F and Delete share one place, and the bind timeline keeps them apart: F has faded out by t =
    // 0.48 and Delete starts at 0.62. setOpacity replaces the earlier value rather than
    // multiplying it, so the second call needs no reset in between.
    painter.save();
    painter.setOpacity(f.fOpacity);
    DemoPaint::paintKeyRow(painter, theme, {keyF}, keyLeft, keyTop, 0);
    painter.setOpacity(f.deleteOpacity);
    DemoPaint::paintKeyRow(painter, theme, {keyDelete}, keyLeft, keyTop, 0);
    painter.restore();
}

DropDemo::DropDemo(Clock& clock, QWidget* parent)
    : DemoWidget(clock, DropDemoFrame::kPeriod, parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize DropDemo::sizeHint() const {
    // Gives 246 by 104. paintDemo centres kFrame in that, which leaves 8 at each side and 4 above
    // and below.
    return kFrame.toSize() + QSize(16, 8);
}

double DropDemo::iconGrowth(bool hot, double seconds) {
    // A change of hot restarts the ease, and the return value runs up or down from that moment. If
    // hot turns true at 10.0 s, growth is 0.5 at 10.1 s and 1 from 10.2 s. The ease starts from a
    // full end, not from the current growth, so hot must hold its value for longer than
    // kEaseSeconds to avoid a jump; the drop loop keeps it true for 0.09 of 8 s, which is 0.72 s.
    if (hot != lastHot_) {
        lastHot_ = hot;
        changedAt_ = seconds;
    }
    const double progress = std::clamp((seconds - changedAt_) / kEaseSeconds, 0.0, 1.0);
    const double eased = QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(progress);
    return hot ? eased : 1 - eased;
}

QRectF DropDemo::fileRect(QPointF offset, double scale) {
    const qreal side = Glyph::sideFor(15);
    // The centre comes from the unscaled side, so shrinking does not pull the file towards its
    // top-left corner. With a side of 20, offset (158, 50) and scale 0.65, the centre is (168, 60)
    // and the 13 wide result starts at (161.5, 53.5).
    const QPointF centre = offset + QPointF(side / 2, side / 2);
    const qreal shown = side * scale;
    return QRectF(centre - QPointF(shown / 2, shown / 2), QSizeF(shown, shown));
}

void DropDemo::paintDemo(QPainter& painter, double t) {
    const Theme theme = themeFor(this);
    const DropDemoFrame f = dropDemoFrame(t);
    const double growth = iconGrowth(f.hot, seconds());
    const QPointF origin((width() - kFrame.width()) / 2, (height() - kFrame.height()) / 2);
    painter.save();
    // From here on, coordinates are those of kFrame, which is what fileOffset is measured in.
    painter.translate(origin);

    const QRectF bar(0, 0, kFrame.width(), 24);
    fillRounded(painter, bar, 6, withAlpha(theme.surfaceHover, 0.7));
    const qreal tileSide = 18 * (1 + 0.25 * growth);
    // 5 of margin plus half of the resting side of 18 puts the centre at x = 216. It stays there
    // as the tile grows from 18 to 22.5, so the growth spreads evenly to all sides.
    const QPointF tileCentre(bar.right() - 5 - 9, bar.center().y());
    paintIconTile(
        painter, theme,
        QRectF(tileCentre - QPointF(tileSide / 2, tileSide / 2), QSizeF(tileSide, tileSide)),
        12 * (1 + 0.25 * growth), 7, 0.9 * growth);

    const QRectF panel = panelUnder(bar);
    if (f.panel > 0) {
        painter.save();
        painter.setOpacity(f.panel);
        const qreal y = paintPanel(
            painter, theme, panel, 8,
            f.gradientBorder ? QBrush(accentGradientAcross(panel)) : QBrush(theme.border), 2);
        // The product is needed because setOpacity discards the panel's own opacity. addedRow
        // lasts until t = 0.98 and the panel only until 0.94, so with addedRow alone the text
        // would stay solid while the panel under it fades.
        painter.setOpacity(f.panel * f.addedRow);
        paintSampleRow(painter, theme, QPointF(panel.left() + 8, y),
                       QStringLiteral("Budget.xlsx added \u2713"), uiFont(9, QFont::Bold),
                       systemGreen());
        painter.restore();
    }

    // Drawn after the panel so that the file passes over it.
    if (f.file > 0) {
        painter.save();
        painter.setOpacity(f.file);
        Glyph::paint(painter, fileRect(f.fileOffset, f.fileScale), QStringLiteral("doc.fill"),
                     theme.textSecondary);
        painter.restore();
    }
    painter.restore();
}

PanelDemo::PanelDemo(Clock& clock, QWidget* parent)
    : DemoWidget(clock, PanelDemoFrame::kPeriod, parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize PanelDemo::sizeHint() const {
    return QSize(300, 78 + 8);
}

void PanelDemo::paintDemo(QPainter& painter, double t) {
    const Theme theme = themeFor(this);
    const PanelDemoFrame f = panelDemoFrame(t);
    const std::vector<GradientKeyCap::Look> keys{
        DemoPaint::keyCap(QStringLiteral("Ctrl"), 32, f.chord),
        DemoPaint::keyCap(QStringLiteral("Alt"), 32, f.chord)};
    const QSizeF keysSize = DemoPaint::keyRowSize(keys, 6);
    const qreal total = keysSize.width() + 14 + 150;
    const qreal left = width() / 2.0 - total / 2;
    const qreal top = kCreateAnywhereTopRoom;
    DemoPaint::paintKeyRow(painter, theme, keys, left, top, 6);

    const QRectF bar(left + keysSize.width() + 14, top, 150, 20);
    fillRounded(painter, bar, 5, withAlpha(theme.surfaceHover, 0.7));
    // Unlike DropDemo's eased growth, this glow switches on and off at once, as soon as the panel
    // is more than half open.
    paintIconTile(painter, theme, QRectF(bar.right() - 4 - 16, bar.center().y() - 8, 16, 16), 10, 6,
                  f.iconGlows() ? 0.8 : 0);

    const QRectF panel = panelUnder(bar);
    if (f.panel > 0) {
        painter.save();
        painter.setOpacity(f.panel);
        // Scaling about the middle of the top edge keeps the panel hanging from the bar. At scale
        // 0.95 it is 123.5 wide instead of 130, and its top has not moved.
        const QPointF anchor(panel.center().x(), panel.top());
        painter.translate(anchor);
        painter.scale(f.panelScale(), f.panelScale());
        painter.translate(-anchor);
        // All the sample rows are shown, since no row is added in this demonstration.
        paintPanel(painter, theme, panel, 7, theme.border, int(std::size(kSampleRows)));
        painter.restore();
    }
}

CreateAnywhereStep::CreateAnywhereStep(Clock& clock, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 64, 0, 0);
    column->setSpacing(12);
    column->addWidget(new FeatureHeader(QStringLiteral("Shortcuts in one second"),
                                        QStringLiteral("one second"), {},
                                        QStringLiteral("You never have to open Skimbolt to add "
                                                       "something."),
                                        this));
    // This stretch and the equal one at the end share the spare height, which centres the stages
    // between the header and the bottom edge.
    column->addStretch(1);
    const auto stage = [&](const QString& caption, QWidget* demo) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(44, 0, 44, 0);
        auto* frame = new Stage(caption, demo, this);
        // Lets a long caption break into lines instead of forcing the page wider.
        frame->caption()->setWordWrap(true);
        row->addWidget(frame);
        column->addLayout(row);
    };
    stage(QStringLiteral("Double-tap Ctrl - bind it. Double-tap again - remove it."),
          new BindDemo(clock));
    stage(QStringLiteral("Or drop any file onto the open Skimbolt panel"), new DropDemo(clock));
    stage(QStringLiteral("Ctrl+Alt opens the panel from anywhere - and closes it again"),
          new PanelDemo(clock));
    column->addStretch(1);
}

}  // namespace skimbolt
