#include "popover/milestone_banner.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/web_service.h"
#include "popover/capsule_button.h"
#include "popover/confetti_burst.h"
#include "popover/drawing.h"
#include "popover/symbol_button.h"
#include "popover/themed_label.h"

namespace skimbolt {

MilestoneBanner::MilestoneBanner(const Milestone& milestone, const Theme& theme,
                                 ObservableFlag* copied, std::function<void()> onDismiss,
                                 Scheduler& scheduler, Clock& clock, QWidget* parent)
    : BannerFrame(
          theme,
          [](const Theme&, const QRectF& rect) { return QBrush(accentGradientAcross(rect)); }, 1.5,
          parent),
      milestone_(milestone),
      copied_(copied),
      scheduler_(scheduler) {
    // The wrapped subtitle decides the height: as tall as the width needs, not the one-line hint.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row()->addWidget(new ThemedLabel(QStringLiteral("🎉"), uiFont(22),
                                     ThemedLabel::role(&Theme::textPrimary), this),
                     0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(new ThemedLabel(milestone_.title, uiFont(13, QFont::Bold),
                                      ThemedLabel::role(&Theme::textPrimary), this));
    auto* sub = new ThemedLabel(milestone_.sub, uiFont(11),
                                ThemedLabel::role(&Theme::textSecondary), this);
    sub->setWordWrap(true);
    column->addWidget(sub);
    row()->addLayout(column, 1);
    row()->addSpacing(6);

    share_ = new CapsuleButton(
        tr("Share"), uiFont(11, QFont::DemiBold), ThemedLabel::fixed(Qt::white),
        [](const Theme&, const QRectF& rect) { return QBrush(accentGradientAcross(rect)); },
        QMarginsF(10, 5, 10, 5), this);
    connect(share_, &QAbstractButton::clicked, this, &MilestoneBanner::shareMilestone);
    row()->addWidget(share_, 0, Qt::AlignVCenter);

    close_ = new SymbolButton(QStringLiteral("xmark"), 9, ThemedLabel::role(&Theme::textSecondary),
                              std::move(onDismiss), this);
    row()->addWidget(close_, 0, Qt::AlignVCenter);

    // Falls over the card; clicks pass through it to the buttons.
    confetti_ = new ConfettiBurst({}, clock, this);
    confetti_->raise();

    if (copied_) {
        connect(copied_, &ObservableFlag::changed, this, &MilestoneBanner::showCopied);
        showCopied(copied_->value());
    }
}

QString MilestoneBanner::shareText(const QString& title, const QString& host) {
    QString plain = title;
    plain.remove(QStringLiteral(" 🎉"));
    return QStringLiteral("I just hit ") + plain +
           QStringLiteral(" with Skimbolt 🚀 One shortcut - or one word - and I'm there. ") + host;
}

QString MilestoneBanner::webServiceHost() {
    const auto base = WebService::baseAddress();
    return base ? base->host() : QString();
}

void MilestoneBanner::shareMilestone() {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(shareText(milestone_.title, webServiceHost()));
    }
    if (!copied_) return;
    copied_->set(true);
    // Each press resets on its own schedule; an earlier reset is not cancelled.
    scheduler_.after(kCopiedFor, [flag = copied_] {
        if (flag) flag->set(false);
    });
}

void MilestoneBanner::showCopied(bool copied) {
    share_->setTitle(copied ? tr("Copied!") : tr("Share"));
}

void MilestoneBanner::resizeEvent(QResizeEvent* event) {
    BannerFrame::resizeEvent(event);
    confetti_->setGeometry(cardRect().toAlignedRect());
}

}  // namespace skimbolt
