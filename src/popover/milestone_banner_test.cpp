#include "popover/milestone_banner.h"

#include <gtest/gtest.h>

#include <QVBoxLayout>

#include "ui/capsule_button.h"
#include "ui/confetti_burst.h"
#include "support/fake_clock.h"
#include "support/widget_events.h"

namespace skimbolt {
namespace {

using namespace std::chrono_literals;

const QString kLongLine =
    "You have jumped to your targets a hundred times this month, which saved you more time "
    "than a coffee break and then some more on top of that.";

class MilestoneBannerLayout : public ::testing::Test {
protected:
    std::unique_ptr<MilestoneBanner> make(const QString& sub) {
        auto banner = std::make_unique<MilestoneBanner>(
            Milestone{"first", "Your first jump! 🎉", sub}, Theme(AppTheme::brand), &copied,
            [this] { ++dismissed; }, nullptr, clock);
        // As a list lays it out: the height its width needs.
        testing::showAt(banner.get(), QSize(380, banner->heightForWidth(380)));
        return banner;
    }

    testing::FakeClock clock;
    SharedFlag copied{clock};
    int dismissed = 0;
};

TEST_F(MilestoneBannerLayout, ConfettiFallsOverTheCardAndLetsClicksThrough) {
    auto banner = make("One second saved.");
    ConfettiBurst* confetti = banner->confetti();
    ASSERT_TRUE(confetti->isVisible());
    EXPECT_TRUE(confetti->hasFallen());
    EXPECT_EQ(confetti->geometry(), banner->cardRect().toAlignedRect());
    for (QWidget* button : {static_cast<QWidget*>(banner->shareButton()), banner->closeButton()}) {
        EXPECT_TRUE(confetti->geometry().contains(button->geometry()));
        EXPECT_EQ(banner->childAt(button->geometry().center()), button);
    }
    testing::click(banner->closeButton());
    EXPECT_EQ(dismissed, 1);
}

TEST_F(MilestoneBannerLayout, ALongLineWrapsAtFullHeight) {
    const int oneLine = make("One second saved.")->height();
    auto banner = make(kLongLine);
    EXPECT_GT(banner->height(), oneLine + 10);
    // Laid out in a column, the banner is given that height, not its one-line hint.
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* inColumn = new MilestoneBanner(
        {"x", "Title", kLongLine}, Theme(AppTheme::dark), &copied, [] {}, nullptr, clock);
    layout->addWidget(inColumn);
    layout->addStretch(1);
    testing::showAt(&column, QSize(380, 400));
    EXPECT_EQ(inColumn->height(), inColumn->heightForWidth(380));
}

}  // namespace
}  // namespace skimbolt
