/*
 * Draws the voice pill and answers the mouse on it, with no child widgets. A single layout routine
 * walks the current content from left to right. With a painter it draws, without one it only
 * measures, so the size hint, the centring, the click areas and the tooltip area all come from the
 * same arithmetic as the picture. A change in the model asks for a new size and a repaint, and a
 * timer adds repaints while the waveform shows. Presses are matched against the computed
 * rectangles and passed on to the callbacks.
 */
#include "voice/session/voice_bar.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <cmath>

#include "ui/drawing.h"
#include "ui/glyph.h"
#include "ui/theme.h"

namespace skimbolt {

namespace {

// Each side of the pill takes 7 + 28 + 8 = 43 for edge, button and gap, so the content has the
// width minus 86.
constexpr qreal kInset = 7, kSpacing = 8, kButton = 28;
constexpr qreal kLo[5] = {6, 10, 7, 11, 6};
constexpr qreal kHi[5] = {15, 20, 13, 18, 11};
// Seconds for one rise or one fall, and the delay from each bar to the next. A full wave lasts
// 0.84 s, and the fifth bar sets off 4 * 0.07 = 0.28 s after the first.
constexpr qreal kBarSeconds = 0.42, kBarStagger = 0.07;

// Scales the alpha the colour already has instead of replacing it: a colour at 0.5 with a factor
// of 0.12 ends at 0.06.
QColor withAlpha(QColor c, qreal alpha) {
    c.setAlphaF(float(c.alphaF() * alpha));
    return c;
}

// The gradient spans `rect`, so the caller decides what shares it: the content passes the whole
// pill, the confirm button its own circle.
QBrush accentBrush(const Theme& theme, const QRectF& rect) {
    if (theme.mode == AppTheme::brand) return QBrush(accentGradientAcross(rect));
    return QBrush(theme.accent);
}

QBrush borderBrush(const Theme& theme, const QRectF& rect) {
    if (theme.mode == AppTheme::brand) return QBrush(accentGradientAcross(rect));
    return QBrush(withAlpha(theme.accent, 0.55));
}

// Draws `text` in `font` at x, vertically centred, at most `maxWidth` wide (elided at `mode`),
// and returns the width used.
qreal drawText(QPainter* p, qreal x, const QString& text, const QFont& font, const QBrush& brush,
               qreal maxWidth = 1e6, Qt::TextElideMode mode = Qt::ElideRight) {
    const QFontMetricsF metrics(font);
    const qreal natural = metrics.horizontalAdvance(text);
    // The result must not depend on the painter, or measured and drawn positions would drift
    // apart. Elided text still takes the full `maxWidth`, even if the shortened string is a little
    // narrower.
    const qreal width = std::min(natural, maxWidth);
    if (p) {
        const QString shown = natural > maxWidth ? metrics.elidedText(text, mode, maxWidth) : text;
        p->setFont(font);
        // The pen is made from a brush so that text can carry the gradient, which a plain colour
        // could not.
        p->setPen(QPen(brush, 1));
        p->drawText(QRectF(x, 0, width + 1, VoiceBar::kHeight), Qt::AlignVCenter | Qt::AlignLeft,
                    shown);
    }
    return std::ceil(width);
}

qreal drawGlyph(QPainter* p, qreal x, const QString& name, qreal size, const QBrush& brush) {
    const qreal side = Glyph::sideFor(size);
    if (p) Glyph::paint(*p, QRectF(x, (VoiceBar::kHeight - side) / 2, side, side), name, brush);
    return side;
}

}  // namespace

// Keeps a reference to the model, which must therefore outlive the bar.
VoiceBar::VoiceBar(const VoiceModel& model, Actions actions, QWidget* parent)
    : QWidget(parent), model_(model), actions_(std::move(actions)) {
    setAttribute(Qt::WA_TranslucentBackground);
    waveTick_.setInterval(33);
    connect(&waveTick_, &QTimer::timeout, this, [this] { update(); });
    connect(&model_, &VoiceModel::changed, this, [this] {
        const bool wave = model_.content() == VoiceModel::Content::waveform;
        // The bars start low and begin their wave anew each time they come back.
        if (wave && !waveRunning_) waveClock_.start();
        waveRunning_ = wave;
        // A hidden bar does not start the timer here; paintEvent starts it once the bar is really
        // drawn.
        if (wave && isVisible())
            waveTick_.start();
        else
            waveTick_.stop();
        // The content's width may have changed, so a surrounding layout has to ask for the size
        // hint again.
        updateGeometry();
        update();
    });
    // The model may already be showing the waveform, and no change signal has come yet to record
    // that.
    waveClock_.start();
    waveRunning_ = model_.content() == VoiceModel::Content::waveform;
}

// Runs a triangle wave from low to high and back, then eases it. Bar 0 at 0.63 s: 0.63 / 0.42 =
// 1.5, folded back to 0.5, eased to 0.5, so the height is 6 + 9 * 0.5 = 10.5.
qreal VoiceBar::barHeight(int bar) const {
    const qreal t = waveClock_.isValid() ? waveClock_.elapsed() / 1000.0 : 0;
    const qreal local = t - kBarStagger * bar;
    // A bar whose delay has not passed rests at its low height; without this, fmod would get a
    // negative time.
    if (local <= 0) return kLo[bar];
    const qreal cycle = std::fmod(local, 2 * kBarSeconds);
    const qreal rising = cycle < kBarSeconds ? cycle / kBarSeconds : 2 - cycle / kBarSeconds;
    const qreal eased = QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(rising);
    return kLo[bar] + (kHi[bar] - kLo[bar]) * eased;
}

// Each branch must advance x the same way with and without a painter. The rectangles returned are
// offset by x0, so they match the widget only when x0 is contentLeft(); the width does not depend
// on x0.
VoiceBar::Layout VoiceBar::layoutContent(QPainter* p, qreal x0) const {
    const Theme theme(model_.theme());
    // At least 1 wide, so the gradient has an extent even before the widget has a size.
    const QRectF whole(0, 0, std::max<qreal>(width(), 1), kHeight);
    const QBrush accent = accentBrush(theme, whole);
    Layout out;
    qreal x = x0;
    switch (model_.content()) {
        case VoiceModel::Content::waveform: {
            x += 10;
            for (int i = 0; i < 5; ++i) {
                const qreal h = barHeight(i);
                if (p) fillCapsule(*p, QRectF(x, (kHeight - h) / 2, 3, h), accent);
                // The gap follows all but the last bar: 5 * 3 + 4 * 3 = 27, and with 10 on either
                // side the waveform is 47 wide.
                x += 3 + (i < 4 ? 3 : 0);
            }
            x += 10;
            break;
        }
        case VoiceModel::Content::transcript:
            x += 4;
            // Elided on the left, so a long transcript keeps its newest words in view.
            x += drawText(p, x, model_.text(), uiFont(13, QFont::Medium), theme.textPrimary, 500,
                          Qt::ElideLeft);
            x += 4;
            break;
        case VoiceModel::Content::jumpRow: {
            x += 4;
            const qreal start = x;
            x += drawGlyph(p, x, QStringLiteral("arrow.right"), 10, accent) + 5;
            // Reserved before the title is measured, so that arrow, title and Fix button together
            // stay within 380. With the button, the title is elided 27 earlier than without it.
            const qreal fixSpace = model_.canFix() ? 5 + 22 : 0;
            x += drawText(p, x, model_.resultTitle(), uiFont(12.5, QFont::DemiBold), accent,
                          380 - (x - start) - fixSpace);
            if (model_.canFix()) {
                x += 5;
                // Set without a painter too, since clicks and tooltips rely on it. It stays null
                // while no fix is offered.
                out.fix = QRectF(x, (kHeight - 22) / 2, 22, 22);
                if (p) {
                    p->setPen(Qt::NoPen);
                    p->setBrush(withAlpha(theme.textPrimary, 0.12));
                    p->drawEllipse(out.fix);
                    Glyph::paint(*p, out.fix.adjusted(6, 6, -6, -6), QStringLiteral("pencil"),
                                 theme.textPrimary);
                }
                x += 22;
            }
            x += 4;
            break;
        }
        case VoiceModel::Content::message:
            x += 6;
            x += drawText(p, x, VoiceModel::messageFor(model_.state()), uiFont(12.5),
                          theme.textSecondary);
            x += 6;
            break;
        case VoiceModel::Content::choiceRow: {
            x += 4;
            x += drawText(p, x, model_.prompt(), uiFont(12, QFont::DemiBold), theme.textSecondary);
            // An index that matches no choice leaves every chip plain.
            const int selected = model_.highlightedChoice();
            for (int n = 0; n < model_.choices().size(); ++n) {
                x += 7;
                const bool on = n == selected;
                const QFont titleFont = uiFont(12.5, on ? QFont::DemiBold : QFont::Normal);
                const QString subtitle = model_.subtitleOfChoice(n);
                // Measured ahead of drawing because the capsule lies under the text and needs the
                // full width first. The font must be the one drawn with: a highlighted title is
                // demi-bold and may come out wider.
                const qreal titleWidth =
                    drawText(nullptr, 0, model_.choices()[n], titleFont, theme.textPrimary, 240);
                const qreal subWidth =
                    subtitle.isEmpty()
                        ? 0
                        : drawText(nullptr, 0, subtitle, uiFont(10.5), theme.textSecondary, 120);
                // Padding, number badge, gap, title, then the subtitle with its own gap, and
                // padding. A title of 40 gives 73; with a subtitle of 30 it gives 107.
                const qreal chipWidth =
                    7 + 15 + 4 + titleWidth + (subtitle.isEmpty() ? 0 : 4 + subWidth) + 7;
                const QFontMetricsF m(titleFont);
                const qreal chipHeight = std::max<qreal>(15, m.height()) + 8;
                const QRectF chip(x, (kHeight - chipHeight) / 2, chipWidth, chipHeight);
                // One entry for each choice, in order, so a chip's position in the list is the
                // index handed to onChoose.
                out.chips.push_back(chip);
                if (p) {
                    if (on) fillCapsule(*p, chip, withAlpha(theme.textPrimary, 0.10));
                    const QRectF badge(x + 7, (kHeight - 15) / 2, 15, 15);
                    p->setPen(Qt::NoPen);
                    p->setBrush(on ? accent : QBrush(withAlpha(theme.textPrimary, 0.12)));
                    p->drawEllipse(badge);
                    p->setFont(uiFont(10, QFont::Bold));
                    p->setPen(on ? QColor(Qt::white) : theme.textSecondary);
                    // The badges count from 1, while the chip indices count from 0.
                    p->drawText(badge, Qt::AlignCenter, QString::number(n + 1));
                    // Repeats the first three terms of chipWidth; if one changes, the other has to
                    // follow.
                    qreal cx = x + 7 + 15 + 4;
                    cx += drawText(p, cx, model_.choices()[n], titleFont, theme.textPrimary, 240);
                    if (!subtitle.isEmpty())
                        drawText(p, cx + 4, subtitle, uiFont(10.5), theme.textSecondary, 120);
                }
                x += chipWidth;
            }
            x += 4;
            break;
        }
        case VoiceModel::Content::moveRow: {
            x += 4;
            x += drawGlyph(p, x, QStringLiteral("doc.fill"), 11, theme.textSecondary) + 7;
            x += drawText(p, x, model_.resultTitle(), uiFont(12.5, QFont::Medium),
                          theme.textPrimary, 190) +
                 7;
            x += drawGlyph(p, x, QStringLiteral("arrow.right"), 10, accent) + 7;
            x += drawGlyph(p, x, QStringLiteral("folder.fill"), 11, accent) + 7;
            x += drawText(p, x, model_.text(), uiFont(12.5, QFont::DemiBold), accent) + 7;
            const QFont badgeFont = uiFont(11, QFont::Bold);
            // The extra 10 is 5 of padding on each side, which is why the sign is drawn at x + 5.
            const qreal w = drawText(nullptr, 0, QStringLiteral("⏎"), badgeFont, accent) + 10;
            const qreal h = QFontMetricsF(badgeFont).height() + 4;
            if (p) {
                fillCapsule(*p, QRectF(x, (kHeight - h) / 2, w, h),
                            withAlpha(theme.textPrimary, 0.12));
                drawText(p, x + 5, QStringLiteral("⏎"), badgeFont, theme.textSecondary);
            }
            x += w + 4;
            break;
        }
        case VoiceModel::Content::fixRow: {
            x += 4;
            x += drawText(p, x, model_.prompt(), uiFont(11), theme.textSecondary, 190) + 7;
            // An ellipsis holds the place until something is typed, so the row never has an empty
            // gap there.
            const QString typed = model_.text().isEmpty() ? QStringLiteral("…") : model_.text();
            x += drawText(p, x, typed, uiFont(13, QFont::DemiBold), theme.textPrimary);
            // While there is no target, the arrow and title take no room, and the pill is
            // narrower.
            if (!model_.resultTitle().isEmpty()) {
                x += 7;
                x += drawGlyph(p, x, QStringLiteral("arrow.right"), 10, accent) + 7;
                x += drawText(p, x, model_.resultTitle(), uiFont(12.5, QFont::DemiBold), accent,
                              160);
            }
            x += 4;
            break;
        }
    }
    out.width = x - x0;
    return out;
}

// Content plus 86 for both sides, rounded up: the waveform's 47 gives 133. The widget's present
// width affects only the brush in the layout, so the result does not depend on how wide the bar is
// now.
int VoiceBar::fittingWidth() const {
    return int(std::ceil(kInset + kButton + kSpacing + layoutContent(nullptr, 0).width + kSpacing +
                         kButton + kInset));
}

QSize VoiceBar::sizeHint() const {
    return QSize(fittingWidth(), int(kHeight));
}

QRectF VoiceBar::cancelRect() const {
    return QRectF(kInset, (kHeight - kButton) / 2, kButton, kButton);
}

QRectF VoiceBar::confirmRect() const {
    return QRectF(width() - kInset - kButton, (kHeight - kButton) / 2, kButton, kButton);
}

// Splits the spare room evenly: at width 300 with content of 100, the room is 214 and the content
// starts at 43 + 57 = 100. Content wider than the room starts at 43 and runs over on the right,
// where painting clips it.
qreal VoiceBar::contentLeft() const {
    const qreal left = kInset + kButton + kSpacing;
    const qreal room = width() - 2 * left;
    return left + std::max<qreal>(0, (room - layoutContent(nullptr, 0).width) / 2);
}

QRectF VoiceBar::fixRect() const {
    return layoutContent(nullptr, contentLeft()).fix;
}

// A number outside the current choices gives a null rectangle, which contains no point.
QRectF VoiceBar::chipRect(int n) const {
    const auto chips = layoutContent(nullptr, contentLeft()).chips;
    return n >= 0 && n < int(chips.size()) ? chips[size_t(n)] : QRectF();
}

QString VoiceBar::fixToolTip() {
    return tr("Wrong jump? Fix it - Skimbolt remembers.");
}

bool VoiceBar::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    // The bar is one painted surface: only the Fix button's area has a tip.
    auto* help = static_cast<QHelpEvent*>(event);
    const QRectF fix = fixRect();
    if (!fix.isNull() && fix.contains(help->pos())) {
        // Passing the button's area makes Qt take the tip down once the pointer leaves it,
        // although the pointer is still over the same widget.
        QToolTip::showText(help->globalPos(), fixToolTip(), this, fix.toAlignedRect());
    } else {
        QToolTip::hideText();
        event->ignore();
    }
    return true;
}

void VoiceBar::paintEvent(QPaintEvent*) {
    // Catches a waveform that began while the bar was hidden, when the timer was not started.
    if (waveRunning_ && !waveTick_.isActive()) waveTick_.start();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme theme(model_.theme());
    const QRectF capsule(0, 0, width(), kHeight);
    fillCapsule(p, capsule, theme.background);
    strokeCapsuleInside(p, capsule, borderBrush(theme, capsule), kBorder);
    // Cancel: a faint circle with a cross.
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(theme.textPrimary, 0.12));
    p.drawEllipse(cancelRect());
    Glyph::paint(p, cancelRect().adjusted(9, 9, -9, -9), QStringLiteral("xmark"),
                 theme.textPrimary);
    // Confirm: an accent circle with a white check.
    p.setBrush(accentBrush(theme, confirmRect()));
    p.drawEllipse(confirmRect());
    Glyph::paint(p, confirmRect().adjusted(8.5, 8.5, -8.5, -8.5), QStringLiteral("checkmark"),
                 QColor(Qt::white));
    // The content, centred between the buttons when the pill is wider than it.
    const qreal left = kInset + kButton + kSpacing;
    p.save();
    // Keeps content that is too wide, such as during a change of width, from painting over the
    // buttons.
    p.setClipRect(QRectF(left, 0, width() - 2 * left, kHeight));
    layoutContent(&p, contentLeft());
    p.restore();
}

// The two buttons are tested first, then the Fix button and the chips from a single layout. Any
// callback may be empty. Each branch returns right after its call, so the model is not read again
// once an action may have changed it.
void VoiceBar::mousePressEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    if (cancelRect().contains(at)) {
        if (actions_.onCancel) actions_.onCancel();
        return;
    }
    if (confirmRect().contains(at)) {
        if (actions_.onConfirm) actions_.onConfirm();
        return;
    }
    const Layout layout = layoutContent(nullptr, contentLeft());
    if (!layout.fix.isNull() && layout.fix.contains(at)) {
        if (actions_.onFix) actions_.onFix();
        return;
    }
    for (size_t n = 0; n < layout.chips.size(); ++n)
        if (layout.chips[n].contains(at)) {
            if (actions_.onChoose) actions_.onChoose(int(n));
            return;
        }
}

}  // namespace skimbolt
