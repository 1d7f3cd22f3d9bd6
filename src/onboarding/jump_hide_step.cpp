/*
 * Lays out the jump-and-hide step and paints its demonstration. JumpHideStep puts a header above a
 * Stage that holds the JumpHideDemo, and passes a changed hide modifier to both. For each position
 * in the loop, paintDemo() gets a frame from jumpHideFrame(), builds the caps from it and paints
 * the cap row, the window card and the captions from top to bottom. sizeHint() adds up the same
 * heights and gaps, so a change to the vertical layout has to be made in both places.
 */
#include "onboarding/jump_hide_step.h"

#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/theme_icons.h"
#include "onboarding/demo_paint.h"
#include "onboarding/feature_header.h"
#include "onboarding/stage.h"
#include "ui/drawing.h"
#include "ui/system_colors.h"
#include "ui/theme.h"

namespace skimbolt {

namespace {

constexpr qreal kCapSize = 38;
constexpr qreal kCapSpacing = 8;
constexpr qreal kGap = 12;
constexpr QSizeF kCard(170, 62);
constexpr qreal kCaptionHeight = 14;
constexpr qreal kJumpHideTopRoom = 6;  // the caps' shadow

// The hide cap must come first, because paintDemo() dims the entry at index 0. It goes down only
// for the second press, while the shortcut's own caps go down for both.
std::vector<GradientKeyCap::Look> caps(const ShortcutExample& example, const QString& hide,
                                       const JumpHideFrame& f) {
    std::vector<GradientKeyCap::Look> row{DemoPaint::keyCap(hide, kCapSize, f.pressB)};
    for (const QString& modifier : example.modifierSymbols)
        row.push_back(DemoPaint::keyCap(modifier, kCapSize, f.shortcutCapsPressed()));
    row.push_back(DemoPaint::keyCap(example.keyLabel, kCapSize, f.shortcutCapsPressed()));
    return row;
}

}  // namespace

JumpHideDemo::JumpHideDemo(Clock& clock, ShortcutExample example, QString hideModifier,
                           QWidget* parent)
    : DemoWidget(clock, 7, parent),
      example_(std::move(example)),
      hideModifier_(std::move(hideModifier)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The caps depend on the example, so the row may need another width.
void JumpHideDemo::setExample(ShortcutExample example) {
    example_ = std::move(example);
    updateGeometry();
    update();
}

void JumpHideDemo::setHideModifier(QString hideModifier) {
    // Called on every change of the shortcuts too; only a new key asks for a new layout.
    if (hideModifier == hideModifier_) return;
    hideModifier_ = std::move(hideModifier);
    updateGeometry();
    update();
}

// The default frame has no cap pressed, so the hint does not vary with the loop. Apart from the
// row, the height is 6 + 12 + 62 + 12 + 14 + 6 = 112. The extra 16 in the width is the 8 at each
// side that paintDemo() keeps free.
QSize JumpHideDemo::sizeHint() const {
    const QSizeF row = DemoPaint::keyRowSize(caps(example_, hideModifier_, {}), kCapSpacing);
    return QSize(int(std::max(row.width(), kCard.width())) + 16,
                 int(kJumpHideTopRoom + row.height() + kGap + kCard.height() + kGap +
                     kCaptionHeight + kJumpHideTopRoom));
}

void JumpHideDemo::paintDemo(QPainter& painter, double p) {
    const Theme theme = themeFor(this);
    const JumpHideFrame f = jumpHideFrame(p);
    const auto row = caps(example_, hideModifier_, f);
    const QSizeF rowSize = DemoPaint::keyRowSize(row, kCapSpacing);
    // Only the hide cap is dimmed: it goes from 0.25 when unlit to 1 when fully lit.
    std::vector<qreal> opacity(row.size(), 1.0);
    opacity[0] = f.hideCapOpacity();
    const qreal centreX = width() / 2.0;
    // A shortcut with every modifier and the hide key makes six caps: a row wider than the
    // stage is drawn smaller, about its top middle, rather than cut at both ends.
    const qreal fit = std::min<qreal>(1, (width() - 2 * 8) / rowSize.width());
    // The scaling must leave the row's top middle in place, so that point is moved to the origin,
    // scaled and moved back. In a width of 316, a row 400 wide gets a fit of 300 / 400 = 0.75 and
    // leaves 8 free at each side.
    painter.save();
    painter.translate(centreX, kJumpHideTopRoom);
    painter.scale(fit, fit);
    painter.translate(-centreX, -kJumpHideTopRoom);
    DemoPaint::paintKeyRow(painter, theme, row, centreX - rowSize.width() / 2, kJumpHideTopRoom,
                           kCapSpacing, opacity);
    painter.restore();

    // Uses the unscaled row height, so the card stays where sizeHint() planned it even when the
    // row is drawn smaller.
    const qreal cardTop = kJumpHideTopRoom + rowSize.height() + kGap;
    const QRectF card(QPointF(centreX - kCard.width() / 2, cardTop), kCard);
    if (f.windowShow > 0) {
        painter.save();
        painter.setOpacity(f.windowShow);
        // Scaling about the bottom middle keeps the lower edge still. At the smallest scale of 0.9
        // the card's top lies 6.2 lower than at full size.
        const QPointF anchor(card.center().x(), card.bottom());
        painter.translate(anchor);
        painter.scale(f.cardScale(), f.cardScale());
        painter.translate(-anchor);
        DemoPaint::paintWindowCard(painter, theme, card, [&](const QRectF& content) {
            const QFont font = uiFont(10, QFont::Medium);
            // The picture comes from a worker; the name stands alone until a frame after it
            // has arrived (the demonstration is redrawn all the time).
            std::optional<QImage> picture;
            if (example_.iconTarget)
                picture = ThemeIcons::shared().picture(
                    *example_.iconTarget, int(std::ceil(16 * devicePixelRatioF())), nullptr, {});
            // A null image counts as no picture, so the name is centred without a gap for the
            // icon.
            const bool icon = picture && !picture->isNull();
            // The icon and its gap take 22 of the 40 held back, so the pair keeps at least 9 free
            // at each side. The 40 is held back without an icon too, so a long name is not cut
            // differently once the picture arrives.
            const qreal nameWidth =
                std::min(DemoPaint::textWidth(example_.name, font), content.width() - 40);
            const qreal total = nameWidth + (icon ? 16 + 6 : 0);
            qreal x = content.center().x() - total / 2;
            if (icon) {
                painter.drawImage(QRectF(x, content.center().y() - 8, 16, 16), *picture);
                x += 22;
            }
            const QString name =
                QFontMetricsF(font).elidedText(example_.name, Qt::ElideRight, nameWidth);
            DemoPaint::paintText(painter, QRectF(x, content.top(), nameWidth, content.height()),
                                 name, font, theme.textSecondary, Qt::AlignVCenter | Qt::AlignLeft);
        });
        painter.restore();
    }

    // Both captions use this one rectangle and rely on the frame to show them at different times.
    const QRectF caption(0, card.bottom() + kGap, width(), kCaptionHeight);
    const QFont font = uiFont(11, QFont::DemiBold);
    painter.save();
    painter.setOpacity(f.jumpCaption);
    // The user's own shortcut can name a long application: its end gives way to the edges.
    const QString jump = QFontMetricsF(font).elidedText(jumpCaptionText(example_), Qt::ElideRight,
                                                        caption.width() - 2 * 8);
    DemoPaint::paintText(painter, caption, jump, font, systemGreen());
    // This replaces the jump caption's opacity rather than multiplying it, so the two fade
    // independently.
    painter.setOpacity(f.hideCaption);
    DemoPaint::paintText(painter, caption, hideCaptionText(hideModifier_), font, orangeAccent());
    painter.restore();
}

JumpHideStep::JumpHideStep(Clock& clock, ShortcutExample example, QString hideModifier,
                           QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 64, 0, 0);
    column->setSpacing(0);
    // The header's caption must be built before hideModifier is moved into the demonstration
    // below.
    header_ = new FeatureHeader(QStringLiteral("In. And out again."), std::nullopt,
                                {QStringLiteral("In"), QStringLiteral("out")},
                                jumpHideHeaderCaption(hideModifier), this);
    column->addWidget(header_);
    // This stretch and the equal one at the end centre the stage in the space under the header.
    column->addStretch(1);
    demo_ = new JumpHideDemo(clock, std::move(example), std::move(hideModifier));
    auto* stageRow = new QHBoxLayout;
    stageRow->setContentsMargins(44, 0, 44, 0);
    stageRow->addWidget(new Stage(std::nullopt, demo_, this));
    column->addLayout(stageRow);
    column->addStretch(1);
}

// The demonstration returns early when the name is unchanged; the header is set each time.
void JumpHideStep::setHideModifier(const QString& hideModifier) {
    header_->setCaption(jumpHideHeaderCaption(hideModifier));
    demo_->setHideModifier(hideModifier);
}

}  // namespace skimbolt
