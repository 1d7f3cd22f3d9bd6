#include "popover/tip_banner.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "popover/capsule_button.h"
#include "popover/drawing.h"
#include "popover/themed_label.h"

namespace skimbolt {

TipBanner::TipBanner(const Tip& tip, const Theme& theme, std::function<void()> onDismiss,
                     std::function<void()> onAction, QWidget* parent)
    : BannerFrame(
          theme, [](const Theme& t, const QRectF&) { return QBrush(t.border); }, 1, parent),
      tip_(tip) {
    // The wrapped subtitle decides the height: as tall as the width needs, not the one-line hint.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row()->addWidget(new ThemedLabel(emoji(tip_), uiFont(18),
                                     ThemedLabel::role(&Theme::textPrimary), this),
                     0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(new ThemedLabel(tip_.title, uiFont(12.5, QFont::Bold),
                                      ThemedLabel::role(&Theme::textPrimary), this));
    auto* sub =
        new ThemedLabel(tip_.sub, uiFont(11), ThemedLabel::role(&Theme::textSecondary), this);
    sub->setWordWrap(true);
    column->addWidget(sub);
    column->addStretch();
    row()->addLayout(column, 1);
    row()->addSpacing(6);

    const auto dismiss = [onDismiss] {
        if (onDismiss) onDismiss();
    };
    if (offersAction(tip_, bool(onAction))) {
        auto* buttons = new QVBoxLayout;
        buttons->setSpacing(6);
        join_ = new CapsuleButton(
            QStringLiteral("Join →"), uiFont(11, QFont::Bold), ThemedLabel::fixed(Qt::white),
            [](const Theme&, const QRectF& rect) { return QBrush(accentGradientAcross(rect)); },
            QMarginsF(10, 5, 10, 5), this);
        notNow_ = new CapsuleButton(tr("Not now"), uiFont(10),
                                    ThemedLabel::role(&Theme::textSecondary), nullptr,
                                    QMarginsF(), this);
        connect(join_, &QAbstractButton::clicked, this, [onAction] { onAction(); });
        connect(notNow_, &QAbstractButton::clicked, this, dismiss);
        buttons->addWidget(join_, 0, Qt::AlignRight);
        buttons->addWidget(notNow_, 0, Qt::AlignRight);
        buttons->addStretch();
        row()->addLayout(buttons);
    } else {
        // The gradient only in the brand theme; the theme's accent otherwise.
        ThemedLabel::Paint paint =
            theme.mode == AppTheme::brand ? ThemedLabel::gradient()
                                          : ThemedLabel::role(&Theme::accent);
        gotIt_ = new CapsuleButton(tr("Got it"), uiFont(11, QFont::DemiBold), std::move(paint),
                                   nullptr, QMarginsF(), this);
        connect(gotIt_, &QAbstractButton::clicked, this, dismiss);
        row()->addWidget(gotIt_, 0, Qt::AlignTop);
    }
}

QString TipBanner::emoji(const Tip& tip) {
    return tip.action == QStringLiteral("challenge") ? QStringLiteral("🌍")
                                                      : QStringLiteral("💡");
}

bool TipBanner::offersAction(const Tip& tip, bool hasOnAction) {
    return tip.action.has_value() && hasOnAction;
}

}  // namespace skimbolt
