/*
 * Builds the whole banner in its constructor: an emoji, a column with title and wrapping subtitle,
 * then the buttons. Which buttons exist is settled once from the tip and the callbacks, and the
 * pointers of the others stay null. Clicks only run the callbacks; the banner does not hide
 * itself.
 */
#include "popover/tip_banner.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/capsule_button.h"
#include "ui/drawing.h"
#include "ui/themed_label.h"

namespace skimbolt {

TipBanner::TipBanner(const Tip& tip, const Theme& theme, std::function<void()> onDismiss,
                     std::function<void()> onAction, QWidget* parent)
    : BannerFrame(theme, ThemedLabel::role(&Theme::border), 1, parent), tip_(tip) {
    row()->setAlignment(Qt::AlignTop);
    // The wrapped line decides the height: as tall as the width needs, not the one-line hint.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row()->addWidget(
        new ThemedLabel(emoji(tip_), uiFont(18), ThemedLabel::role(&Theme::textPrimary), this), 0,
        Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* title = new ThemedLabel(tip_.title, uiFont(12.5, QFont::Bold),
                                  ThemedLabel::role(&Theme::textPrimary), this);
    title->setElideMode(Qt::ElideRight);
    auto* sub =
        new ThemedLabel(tip_.sub, uiFont(11), ThemedLabel::role(&Theme::textSecondary), this);
    sub->setWordWrap(true);
    column->addWidget(title);
    column->addWidget(sub);
    // Takes any spare height, so the title and subtitle stay together at the top when the buttons
    // are taller.
    column->addStretch(1);
    row()->addLayout(column, 1);
    row()->addSpacing(6);

    // The callback is copied into the connection because the constructor's parameters are gone by
    // the time of a click. An empty one is not connected, so that button does nothing.
    const auto connectAction = [this](CapsuleButton* button, const std::function<void()>& f) {
        if (f) connect(button, &QAbstractButton::clicked, this, [f] { f(); });
    };
    // Both are needed: a tip with an action but no handler for it falls back to "Got it".
    if (tip_.action && onAction) {
        auto* buttons = new QVBoxLayout;
        buttons->setSpacing(6);
        join_ = new CapsuleButton(
            tr("Join →"), uiFont(11, QFont::Bold), ThemedLabel::fixed(Qt::white),
            [](const Theme&, const QRectF& rect) { return QBrush(accentGradientAcross(rect)); },
            QMarginsF(10, 5, 10, 5), this);
        notNow_ =
            new CapsuleButton(tr("Not now"), uiFont(10), ThemedLabel::role(&Theme::textSecondary),
                              nullptr, QMarginsF(), this);
        buttons->addWidget(join_, 0, Qt::AlignRight);
        buttons->addWidget(notNow_, 0, Qt::AlignRight);
        row()->addLayout(buttons);
        connectAction(join_, onAction);
        connectAction(notNow_, onDismiss);
    } else {
        gotIt_ = new CapsuleButton(
            tr("Got it"), uiFont(11, QFont::DemiBold),
            [](const Theme& t, const QRectF& rect) {
                return t.mode == AppTheme::brand ? QBrush(accentGradientAcross(rect))
                                                 : QBrush(t.accent);
            },
            nullptr, QMarginsF(), this);
        row()->addWidget(gotIt_, 0, Qt::AlignTop);
        connectAction(gotIt_, onDismiss);
    }
}

QString TipBanner::emoji(const Tip& tip) {
    // An optional without a value equals no string, so a tip without an action gets the bulb, as
    // does one with any other action.
    if (tip.action == QStringLiteral("challenge")) return QStringLiteral("🌍");
    return QStringLiteral("💡");
}

}  // namespace skimbolt
