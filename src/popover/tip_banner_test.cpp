#include "popover/tip_banner.h"

#include "popover/capsule_button.h"
#include "support/widget_events.h"

#include <gtest/gtest.h>

namespace skimbolt {
namespace {

TEST(TipBanner, EmojiAndButtonsFollowTheAction) {
    struct Case {
        std::optional<QString> action;
        bool onAction;
        const char* emoji;
        bool join;
    };
    for (const Case& c : {Case{"challenge", true, "🌍", true}, Case{std::nullopt, true, "💡", false},
                          Case{"other", true, "💡", true}, Case{"challenge", false, "🌍", false}}) {
        const Tip tip{"t", "Title", "Sub", c.action};
        int dismissed = 0, acted = 0;
        std::function<void()> onAction;
        if (c.onAction) onAction = [&acted] { ++acted; };
        TipBanner banner(tip, Theme(AppTheme::dark), [&dismissed] { ++dismissed; }, onAction);
        testing::showAt(&banner, QSize(380, banner.sizeHint().height()));
        EXPECT_EQ(TipBanner::emoji(tip), QString(c.emoji));
        ASSERT_EQ(banner.joinButton() != nullptr, c.join);
        ASSERT_EQ(banner.notNowButton() != nullptr, c.join);
        ASSERT_EQ(banner.gotItButton() == nullptr, c.join);
        if (c.join) {
            EXPECT_EQ(banner.joinButton()->text(), "Join →");
            testing::click(banner.joinButton());
            testing::click(banner.notNowButton());
            EXPECT_EQ(acted, 1);
        } else {
            testing::click(banner.gotItButton());
        }
        EXPECT_EQ(dismissed, 1);
    }
}

TEST(TipBanner, GotItIsTheGradientOnlyInTheBrandTheme) {
    const Tip tip{"t", "Title", "Sub", std::nullopt};
    for (const AppTheme mode : allAppThemes) {
        TipBanner banner(tip, Theme(mode), [] {});
        testing::showAt(&banner, QSize(380, banner.sizeHint().height()));
        const QBrush brush = banner.gotItButton()->textBrush();
        if (mode == AppTheme::brand) {
            EXPECT_EQ(brush.style(), Qt::LinearGradientPattern);
        } else {
            EXPECT_EQ(brush.style(), Qt::SolidPattern);
            EXPECT_EQ(brush.color(), QColor(255, 138, 0));
        }
    }
}

}  // namespace
}  // namespace skimbolt
