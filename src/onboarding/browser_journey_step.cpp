/*
 * Paints the looping demo of windows, tabs, tab search and voice, and sets it on a stage under a
 * header. For each paint the demo takes one BrowserJourneyFrame for the current time, draws the
 * key row, and then offers all seven layers to a Painter over the same rectangle. Layers at zero
 * opacity return at once, so the frame and not the paint code decides what is seen. The content is
 * placed by hand from text sizes, and the height functions must add up the same rows and gaps that
 * the Painter methods draw.
 */
#include "onboarding/browser_journey_step.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <functional>

#include "onboarding/browser_journey_frame.h"
#include "onboarding/demo_paint.h"
#include "onboarding/feature_header.h"
#include "onboarding/stage.h"
#include "ui/drawing.h"
#include "ui/glyph.h"
#include "ui/system_colors.h"
#include "ui/theme.h"

namespace skimbolt {

namespace {

using DemoPaint::paintText;
using DemoPaint::textHeight;
using DemoPaint::textWidth;
using DemoPaint::withAlpha;

constexpr qreal kKeySize = 36;
constexpr qreal kRowGap = 10;
constexpr qreal kTopRoom = 4;
constexpr qreal kCardPadding = 8;

// Used in both themes: the pill stays dark, which is why its text can be white whatever the theme.
const QColor kPillFill = QColor::fromRgbF(0.05f, 0.02f, 0.04f);

// scene() both measures and draws the caption with this font, so the height it reserves fits the
// text.
QFont captionFont() {
    QFont font = uiFont(8, QFont::ExtraBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    return font;
}

// Shared by the rows and by the height sums below, so a change of padding here moves both
// together.
qreal rowHeight() {
    return 4 + textHeight(uiFont(10)) + 4;
}

// The content heights of the four scenes.
qreal windowsHeight() {
    // A thumbnail of 38, a gap of 7 and the help line. windows() draws that line at 45 below the
    // top, which is the same sum.
    return 38 + 7 + textHeight(uiFont(9));
}
qreal tabsHeight() {
    // Each of the three rows is followed by a gap of 3, the last one too, and 2 more come before
    // the help line. tabs() reaches the same place with y + 2 after its loop.
    return 3 * rowHeight() + 3 * 3 + 2 + textHeight(uiFont(9));
}
qreal searchHeight() {
    // The field and two results with a gap of 3 between them; this scene has no help line.
    return 3 * rowHeight() + 2 * 3;
}
qreal voiceHeight() {
    // With a key size of 36 the first term is 30, the size voice() gives its cap. The rest is the
    // room for a pressed key, the gap of 6 and the help line.
    return kKeySize * 30 / 36 + GradientKeyCap::kPressedDrop + 6 + textHeight(uiFont(9));
}

// Holds references to the painter and the theme, so it must not outlive the paint call that made
// it. Methods that change the opacity save and restore the painter, so one layer's fade does not
// carry over to the next.
class Painter {
public:
    Painter(QPainter& p, const Theme& theme) : p_(p), theme_(theme) {}

    // One scene: its caption at the card's top right and the card under it, centred in
    // `overlay`, faded and lowered as the frame says.
    void scene(const QRectF& overlay, const QString& caption, qreal contentHeight, qreal opacity,
               qreal drop, const std::function<void(const QRectF&)>& content) {
        // Hidden layers leave before any text is measured, which is the common case, as at most
        // one layer is visible.
        if (opacity <= 0) return;
        const qreal captionH = textHeight(captionFont());
        const qreal cardH = contentHeight + 2 * kCardPadding;
        const qreal total = captionH + 3 + cardH;
        const qreal left = overlay.center().x() - BrowserJourneyDemo::kCardWidth / 2;
        // Caption, gap and card are centred as one block, and the drop is added afterwards. At
        // opacity 0.5 a scene's drop is 3, so it sits 3 below its resting place.
        const qreal top = overlay.center().y() - total / 2 + drop;
        p_.save();
        // The content callback runs under this opacity. Anything inside it that fades on its own
        // has to multiply with the painter's opacity, not replace it.
        p_.setOpacity(opacity);
        paintText(p_, QRectF(left, top, BrowserJourneyDemo::kCardWidth, captionH), caption,
                  captionFont(), theme_.textSecondary, Qt::AlignRight | Qt::AlignVCenter);
        const QRectF card(left, top + captionH + 3, BrowserJourneyDemo::kCardWidth, cardH);
        fillRounded(p_, card, 10, BrowserJourneyDemo::cardFill(theme_.isDark));
        strokeRoundedInside(p_, card, 10, accentGradientAcross(card), 1.5);
        // Taking the padding off all four sides leaves exactly contentHeight for the content, as
        // cardH added it twice.
        content(card.adjusted(kCardPadding, kCardPadding, -kCardPadding, -kCardPadding));
        p_.restore();
    }

    void windows(const QRectF& r, int selected) {
        // Three thumbnails of 58 and two gaps of 6 make 186. The step of 64 in the loop is one
        // thumbnail plus one gap, so these numbers have to change together.
        const qreal rowW = 3 * 58 + 2 * 6;
        for (int i = 0; i < 3; ++i) {
            const QRectF thumb(r.center().x() - rowW / 2 + i * 64, r.top(), 58, 38);
            fillRounded(p_, thumb, 6, theme_.surfaceHover);
            if (i == selected)
                strokeRoundedInside(p_, thumb, 6, accentGradientAcross(thumb), 2);
            else
                strokeRoundedInside(p_, thumb, 6, theme_.border, 1);
        }
        paintText(p_, QRectF(r.left(), r.top() + 45, r.width(), textHeight(uiFont(9))),
                  QStringLiteral("tap B again or \u2190 \u2192 to cycle \u00b7 click to jump"),
                  uiFont(9), theme_.textSecondary);
    }

    // A row's frame: lit rows get the pink fill and the orange line.
    void rowFrame(const QRectF& row, bool selected) {
        // An unlit row draws no frame at all and shows the card's own fill.
        if (!selected) return;
        fillRounded(p_, row, 6, withAlpha(brandAccent(), 0.12));
        strokeRoundedInside(p_, row, 6, withAlpha(orangeAccent(), 0.5), 1);
    }

    // Title and "- detail" from `x`; returns where they end.
    qreal label(qreal x, const QRectF& row, const QString& title, const QString& detail) {
        const QFont bold = uiFont(10, QFont::DemiBold);
        const QFont plain = uiFont(10);
        // Title and detail are measured in the fonts they are drawn in; with one font for both,
        // the detail would start too near or too far.
        const qreal titleW = textWidth(title, bold);
        paintText(p_, QRectF(x, row.top(), titleW + 1, row.height()), title, bold,
                  theme_.textPrimary, Qt::AlignLeft | Qt::AlignVCenter);
        const QString rest = QStringLiteral("- ") + detail;
        const qreal restW = textWidth(rest, plain);
        paintText(p_, QRectF(x + titleW + 5, row.top(), restW + 1, row.height()), rest, plain,
                  theme_.textSecondary, Qt::AlignLeft | Qt::AlignVCenter);
        return x + titleW + 5 + restW;
    }

    void tabRow(const QRectF& row, const QString& title, const QString& detail, bool selected) {
        rowFrame(row, selected);
        label(row.left() + 7, row, title, detail);
    }

    void tabs(const QRectF& r, const BrowserJourneyFrame& f) {
        const qreal h = rowHeight();
        // Built anew for each paint, since the middle row's flag comes from the frame. The other
        // two rows stay unlit for the whole scene.
        const struct {
            const char* title;
            const char* detail;
            bool lit;
        } rows[] = {{"Gmail", "inbox", false},
                    {"YouTube", "Lofi beats", f.youTubeRowLit},
                    {"Docs", "Q4 planning", false}};
        qreal y = r.top();
        for (const auto& row : rows) {
            tabRow(QRectF(r.left(), y, r.width(), h), QString::fromUtf8(row.title),
                   QString::fromUtf8(row.detail), row.lit);
            y += h + 3;
        }
        paintText(p_, QRectF(r.left(), y + 2, r.width(), textHeight(uiFont(9))),
                  QStringLiteral("\u2191 \u2193 to pick \u00b7 \u21b5 to jump"), uiFont(9),
                  theme_.textSecondary);
    }

    void search(const QRectF& r, const BrowserJourneyFrame& f) {
        const qreal h = rowHeight();
        const QRectF field(r.left(), r.top(), r.width(), h);
        fillRounded(p_, field, 6, withAlpha(theme_.surfaceHover, 0.7));
        // A running position: glyph, query, caret and help text each move it on. The query is
        // measured at each paint, so the caret and the help text shift right as letters appear.
        qreal x = field.left() + 7;
        const qreal side = Glyph::sideFor(8);
        Glyph::paint(p_, QRectF(x, field.center().y() - side / 2, side, side),
                     QStringLiteral("magnifyingglass"), theme_.textSecondary);
        x += side + 4;
        // With nothing typed neither the text nor its gap is added, so the caret stands directly
        // after the glyph's gap.
        if (!f.query.isEmpty()) {
            const QFont bold = uiFont(10, QFont::DemiBold);
            const qreal w = textWidth(f.query, bold);
            paintText(p_, QRectF(x, field.top(), w + 1, h), f.query, bold, theme_.textPrimary,
                      Qt::AlignLeft | Qt::AlignVCenter);
            x += w + 4;
        }
        p_.save();
        // setOpacity() replaces the current value, so the scene's fade is multiplied in. With the
        // scene at 0.5 and the caret at 0.15 the bar is drawn at 0.075; without the product it
        // would not fade with its card.
        p_.setOpacity(p_.opacity() * f.caret);
        p_.fillRect(QRectF(x, field.center().y() - 5.5, 1.5, 11), orangeAccent());
        p_.restore();
        x += 1.5 + 4;
        paintText(p_, QRectF(x, field.top(), field.right() - x, h),
                  QStringLiteral("searches every open tab"), uiFont(9), theme_.textSecondary,
                  Qt::AlignLeft | Qt::AlignVCenter);

        const QRectF first(r.left(), field.bottom() + 3, r.width(), h);
        rowFrame(first, f.searchRowLit);
        label(first.left() + 7, first, QStringLiteral("YouTube"), QStringLiteral("Lofi beats"));
        p_.save();
        // Multiplied for the same reason as the caret. The pair of save and restore keeps this
        // fade off the row drawn next.
        p_.setOpacity(p_.opacity() * f.jumpHint);
        paintText(p_, first.adjusted(0, 0, -7, 0), QStringLiteral("\u21b5 jump"),
                  uiFont(9, QFont::Bold), systemGreen(), Qt::AlignRight | Qt::AlignVCenter);
        p_.restore();

        tabRow(QRectF(r.left(), first.bottom() + 3, r.width(), h), QStringLiteral("YouTube"),
               QStringLiteral("Design talk \u00b7 other window"), false);
    }

    void voice(const QRectF& r, const BrowserJourneyFrame& f) {
        const auto cap = DemoPaint::keyCap(QStringLiteral("Super"), 30, f.superPressed);
        const QSizeF capSize = DemoPaint::keyRowSize({cap}, 0);
        const QFont textFont = uiFont(10, QFont::DemiBold);
        // The title arrives at p = 0.895 but jumped is set at 0.93, so for a short while the pill
        // shows "YouTube" with the bars still moving and the mark not yet switched.
        const QString text =
            f.resultTitle.isEmpty() ? QStringLiteral("listening\u2026") : f.resultTitle;
        // Five bars of 2.5 and four gaps of 2 make 20.5; the loop below steps by 4.5, one bar and
        // one gap.
        const qreal meterW = 5 * 2.5 + 4 * 2;
        // The pill's width follows its text: 64.5 plus the text width. The row is centred from
        // that sum, so cap and pill both shift when the title replaces "listening…".
        const qreal pillW = 8 + meterW + 6 + textWidth(text, textFont) + 6 + 16 + 8;
        const qreal rowW = capSize.width() + 8 + pillW;
        const qreal left = r.center().x() - rowW / 2;
        DemoPaint::paintKeyRow(p_, theme_, {cap}, left, r.top(), 0);

        // The badge, the tallest of its content, with 5 pt above and below.
        constexpr qreal kPillHeight = 16 + 2 * 5;
        // The room for the pressed drop is taken off first, so the pill is centred on the key's
        // face and not on the whole key row. For a face of 30 the pill of 26 starts 2 below the
        // top.
        const QRectF pill(
            left + capSize.width() + 8,
            r.top() + (capSize.height() - GradientKeyCap::kPressedDrop) / 2 - kPillHeight / 2,
            pillW, kPillHeight);
        fillCapsule(p_, pill, kPillFill);
        strokeCapsuleInside(p_, pill, accentGradientAcross(pill), 1.5);
        qreal x = pill.left() + 8;
        const qreal cy = pill.center().y();
        const QRectF meter(x, cy - 7, meterW, 14);
        // Bars grow up and down from the middle line. The gradient spans the whole meter and not
        // the single bar, so the five together show one sweep of colour.
        for (int i = 0; i < 5; ++i) {
            const qreal h = f.barHeights[size_t(i)];
            fillCapsule(p_, QRectF(x + i * 4.5, cy - h / 2, 2.5, h), accentGradientAcross(meter));
        }
        x += meterW + 6;
        const qreal textW = textWidth(text, textFont);
        paintText(p_, QRectF(x, pill.top(), textW + 1, pill.height()), text, textFont,
                  f.resultTitle.isEmpty() ? withAlpha(Qt::white, 0.4) : QColor(Qt::white),
                  Qt::AlignLeft | Qt::AlignVCenter);
        x += textW + 6;
        DemoPaint::paintMark(p_, QRectF(x, cy - 8, 16, 16), 16, QStringLiteral("checkmark"), 7,
                             f.jumped);

        paintText(
            p_, QRectF(r.left(), r.top() + capSize.height() + 6, r.width(), textHeight(uiFont(9))),
            QStringLiteral("the YouTube tab opens - any browser, any window"), uiFont(9),
            theme_.textSecondary);
    }

    // Hints take no drop: they fade in place, while scenes also move.
    void hint(const QRectF& overlay, const QString& text, qreal opacity) {
        if (opacity <= 0) return;
        p_.save();
        p_.setOpacity(opacity);
        paintText(p_, overlay, text, uiFont(11), theme_.textSecondary);
        p_.restore();
    }

    void drillHint(const QRectF& overlay, qreal opacity) {
        if (opacity <= 0) return;
        const auto cap = DemoPaint::keyCap(QStringLiteral("\u2193"), 28, false);
        const QSizeF capSize = DemoPaint::keyRowSize({cap}, 0);
        const QString text = QStringLiteral("this window's tabs");
        // Cap and text are two separate paint calls, so their joint width is summed here to centre
        // them as one.
        const qreal w = capSize.width() + 8 + textWidth(text, uiFont(11));
        const qreal left = overlay.center().x() - w / 2;
        const qreal top = overlay.center().y() - capSize.height() / 2;
        p_.save();
        p_.setOpacity(opacity);
        DemoPaint::paintKeyRow(p_, theme_, {cap}, left, top, 0);
        paintText(p_, QRectF(left + capSize.width() + 8, top, w, capSize.height()), text,
                  uiFont(11), theme_.textSecondary, Qt::AlignLeft | Qt::AlignVCenter);
        p_.restore();
    }

private:
    QPainter& p_;
    const Theme& theme_;
};

}  // namespace

BrowserJourneyDemo::BrowserJourneyDemo(Clock& clock, QWidget* parent)
    : DemoWidget(clock, BrowserJourneyFrame::kPeriod, parent) {
    // The height is held at the size hint, which is the sum paintDemo() lays out by. The width may
    // grow, because everything is centred on width().
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QColor BrowserJourneyDemo::cardFill(bool isDark) {
    return isDark ? QColor(26, 20, 32) : QColor(251, 251, 253);
}

QSize BrowserJourneyDemo::sizeHint() const {
    // The card's width with 8 to spare on either side, and in height the same terms that
    // paintDemo() stacks: top room, key row with its pressed drop, gap and overlay.
    return QSize(int(kCardWidth) + 16, int(kTopRoom + kKeySize + GradientKeyCap::kPressedDrop +
                                           kRowGap + kOverlayHeight));
}

void BrowserJourneyDemo::paintDemo(QPainter& painter, double) {
    const Theme theme = themeFor(this);
    // Taken once and used for the key row and all layers, so they show the same moment. It is made
    // from seconds() because the caret blinks by seconds; the unnamed argument is not used.
    const BrowserJourneyFrame f = browserJourneyFrame(seconds());
    Painter paint(painter, theme);

    // Key row.
    const std::vector<GradientKeyCap::Look> caps{
        DemoPaint::keyCap(QStringLiteral("Ctrl"), kKeySize, f.ctrlPressed),
        DemoPaint::keyCap(QStringLiteral("Alt"), kKeySize, f.ctrlPressed),
        DemoPaint::keyCap(QStringLiteral("B"), kKeySize, f.bPressed)};
    // Ctrl and Alt share one flag and go down together from 0.015 to 0.08. B's two presses both
    // fall inside that span, which shows the hold and the two taps this text describes.
    const QString keyText = QStringLiteral("hold Ctrl+Alt - tap B twice");
    const QSizeF capsSize = DemoPaint::keyRowSize(caps, 8);
    const qreal rowW = capsSize.width() + 8 + textWidth(keyText, uiFont(11));
    const qreal left = width() / 2.0 - rowW / 2;
    painter.save();
    // From p = 0.76 this is 0.35, so the key row stands back during the voice part. It is restored
    // before the layers are drawn.
    painter.setOpacity(f.keyRowOpacity);
    DemoPaint::paintKeyRow(painter, theme, caps, left, kTopRoom, 8);
    paintText(painter, QRectF(left + capsSize.width() + 8, kTopRoom, rowW, kKeySize), keyText,
              uiFont(11), theme.textSecondary, Qt::AlignLeft | Qt::AlignVCenter);
    painter.restore();

    // One rectangle for all seven layers, so each replaces the last in the same place.
    const QRectF overlay(0, kTopRoom + capsSize.height() + kRowGap, width(), kOverlayHeight);
    using L = BrowserJourneyFrame;
    // scene() calls the lambda before it returns, so capturing the local frame and painter by
    // reference is sound.
    paint.scene(overlay, QStringLiteral("WINDOWS \u00b7 ANY APP"), windowsHeight(),
                f.opacity[L::Windows], f.drop(L::Windows),
                [&](const QRectF& r) { paint.windows(r, f.selectedWindow); });
    paint.drillHint(overlay, f.opacity[L::DrillHint]);
    paint.scene(overlay, QStringLiteral("THIS WINDOW'S TABS"), tabsHeight(), f.opacity[L::Tabs],
                f.drop(L::Tabs), [&](const QRectF& r) { paint.tabs(r, f); });
    paint.hint(overlay, QStringLiteral("\u2026or just start typing"), f.opacity[L::TypingHint]);
    paint.scene(overlay, QStringLiteral("TAB SEARCH \u00b7 ALL WINDOWS"), searchHeight(),
                f.opacity[L::Search], f.drop(L::Search),
                [&](const QRectF& r) { paint.search(r, f); });
    paint.hint(overlay, QStringLiteral("\u2026or just say it"), f.opacity[L::VoiceHint]);
    paint.scene(overlay, QStringLiteral("VOICE"), voiceHeight(), f.opacity[L::Voice],
                f.drop(L::Voice), [&](const QRectF& r) { paint.voice(r, f); });
}

BrowserJourneyStep::BrowserJourneyStep(Clock& clock, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 64, 0, 0);
    column->setSpacing(0);
    column->addWidget(new FeatureHeader(
        QStringLiteral("The right window. The exact tab."), QStringLiteral("The exact tab."), {},
        QStringLiteral("Hold the modifier and tap the letter twice - the app's open windows "
                       "appear. Works for every app. In your browser it goes further: jump to "
                       "the exact tab - typed or spoken."),
        this));
    // This stretch and the equal one at the end share the spare height, which centres the stage in
    // the room under the header.
    column->addStretch(1);
    demo_ = new BrowserJourneyDemo(clock);
    auto* stageRow = new QHBoxLayout;
    stageRow->setContentsMargins(40, 0, 40, 0);
    stageRow->addWidget(new Stage(std::nullopt, demo_, this));
    column->addLayout(stageRow);
    column->addStretch(1);
}

}  // namespace skimbolt
