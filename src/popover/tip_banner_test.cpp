/*
 * Lays out a TipBanner at a fixed width with a subtitle long enough to wrap, once with an action
 * and once without, so that both button arrangements are measured.
 */
#include "popover/tip_banner.h"

#include <gtest/gtest.h>

#include <QVBoxLayout>

#include "ui/capsule_button.h"
#include "ui/themed_label.h"
#include "support/widget_events.h"

namespace skimbolt {
namespace {

TEST(TipBannerLayout, TheRowFillsTheCardAndALongLineGetsItsHeight) {
    const QString longLine =
        "Join the weekly leaderboard and see how your jumps compare with everyone else who "
        "keeps their hands on the keyboard.";
    for (const std::optional<QString>& action :
         {std::optional<QString>("challenge"), std::optional<QString>()}) {
        QWidget column;
        auto* layout = new QVBoxLayout(&column);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* banner = new TipBanner(
            {"t", "Climb the board", longLine, action}, Theme(AppTheme::light), [] {}, [] {});
        layout->addWidget(banner);
        // Absorbs what is left of the 400 px, so the banner's height comes from its own size
        // policy and not from the window.
        layout->addStretch(1);
        testing::showAt(&column, QSize(380, 400));

        // The column has no margins, so the banner is as wide as the window, 380.
        EXPECT_EQ(banner->height(), banner->heightForWidth(380));
        CapsuleButton* trailing = action ? banner->joinButton() : banner->gotItButton();
        // The buttons sit at the card's trailing edge, not at the row's natural width.
        EXPECT_NEAR(trailing->geometry().right(), banner->cardRect().right() - 12, 2);
        // Every wrapped line of the subtitle fits inside its label.
        for (ThemedLabel* label : banner->findChildren<ThemedLabel*>()) {
            // The emoji and the title do not wrap, so the height check is about the subtitle.
            if (!label->wordWrap()) continue;
            EXPECT_GE(label->height(), label->heightForWidth(label->width()));
            EXPECT_LE(label->geometry().bottom(), banner->cardRect().bottom());
        }
    }
}

}  // namespace
}  // namespace skimbolt
