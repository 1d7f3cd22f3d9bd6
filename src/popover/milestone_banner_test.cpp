#include "popover/milestone_banner.h"

#include "popover/capsule_button.h"
#include "popover/confetti_burst.h"
#include "popover/symbol_button.h"
#include "support/fake_clock.h"
#include "support/manual_scheduler.h"
#include "support/widget_events.h"

#include <QApplication>
#include <QClipboard>
#include <gtest/gtest.h>

namespace skimbolt {
namespace {

using namespace std::chrono_literals;

const QString kInvite = " with Skimbolt 🚀 One shortcut - or one word - and I'm there. ";

TEST(MilestoneBanner, ShareTextDropsEveryPartyPopper) {
    const std::pair<QString, QString> cases[] = {
        {"Your first jump! 🎉", "Your first jump!"},
        {"100 jumps 🎉 and more 🎉", "100 jumps and more"},
        {"Top 10 this week", "Top 10 this week"},
        {"Confetti🎉", "Confetti🎉"},  // only " 🎉" with its blank goes
    };
    for (const auto& [title, shown] : cases)
        EXPECT_EQ(MilestoneBanner::shareText(title, "skimbolt.app"),
                  "I just hit " + shown + kInvite + "skimbolt.app");
}

class MilestoneBannerTest : public ::testing::Test {
protected:
    std::unique_ptr<MilestoneBanner> make(const QString& sub = "You saved a minute already.") {
        auto banner = std::make_unique<MilestoneBanner>(
            Milestone{"first", "Your first jump! 🎉", sub}, Theme(AppTheme::brand), &copied,
            [this] { ++dismissed; }, scheduler, clock);
        // As a list lays it out: the height that its width needs.
        EXPECT_TRUE(banner->hasHeightForWidth());
        testing::showAt(banner.get(), QSize(380, banner->heightForWidth(380)));
        return banner;
    }

    ObservableFlag copied;
    testing::ManualScheduler scheduler;
    testing::FakeClock clock;
    int dismissed = 0;
};

TEST_F(MilestoneBannerTest, ShareCopiesAndSaysCopiedForTwoSecondsFromEachPress) {
    auto banner = make();
    EXPECT_EQ(banner->shareButton()->text(), "Share");
    QGuiApplication::clipboard()->setText("old");
    testing::click(banner->shareButton());
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              MilestoneBanner::shareText("Your first jump! 🎉", MilestoneBanner::webServiceHost()));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("I just hit Your first jump!" +
                                                                kInvite));
    EXPECT_EQ(banner->shareButton()->text(), "Copied!");

    scheduler.advance(1s);
    testing::click(banner->shareButton());
    // The state lives with the list screen: a rebuilt banner still says "Copied!".
    banner = make();
    EXPECT_EQ(banner->shareButton()->text(), "Copied!");
    scheduler.advance(999ms);
    EXPECT_EQ(banner->shareButton()->text(), "Copied!");
    scheduler.advance(1ms);  // 2.0 s after the first press; the second does not extend it
    EXPECT_FALSE(copied.value());
    EXPECT_EQ(banner->shareButton()->text(), "Share");
}

TEST_F(MilestoneBannerTest, ButtonsTakeClicksThroughTheConfetti) {
    auto banner = make();
    ASSERT_TRUE(banner->confetti()->isVisible());
    EXPECT_TRUE(banner->confetti()->geometry().contains(banner->shareButton()->geometry()));
    EXPECT_EQ(banner->childAt(banner->shareButton()->geometry().center()), banner->shareButton());
    EXPECT_EQ(banner->childAt(banner->closeButton()->geometry().center()), banner->closeButton());
    testing::click(banner->closeButton());
    EXPECT_EQ(dismissed, 1);
    EXPECT_FALSE(copied.value());
}

TEST_F(MilestoneBannerTest, ALongSubtitleWrapsAtFullHeight) {
    const int shortHeight = make()->height();
    const QString longSub =
        "You have jumped to your targets a hundred times this month, which saved you more "
        "time than a coffee break and then some more on top of that.";
    EXPECT_GT(make(longSub)->height(), shortHeight + 10);
}

}  // namespace
}  // namespace skimbolt
