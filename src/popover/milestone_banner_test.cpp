#include "popover/milestone_banner.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QVBoxLayout>

#include "ui/capsule_button.h"
#include "ui/confetti_burst.h"
#include "ui/theme.h"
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

TEST_F(MilestoneBannerLayout, ConfettiFallsThroughTheCardAndLetsClicksThrough) {
    auto banner = make("One second saved.");
    ConfettiBurst* confetti = banner->confetti();
    ASSERT_TRUE(confetti->isVisible());
    EXPECT_TRUE(confetti->hasFallen());
    EXPECT_EQ(confetti->area(), banner->cardRect());
    for (QWidget* button : {static_cast<QWidget*>(banner->shareButton()), banner->closeButton()}) {
        EXPECT_TRUE(confetti->geometry().contains(button->geometry()));
        EXPECT_EQ(banner->childAt(button->geometry().center()), button);
    }
    testing::click(banner->closeButton());
    EXPECT_EQ(dismissed, 1);
}

// In the popover the pieces start above the card and fall on past it over the list: nothing
// clips them to the banner.
TEST_F(MilestoneBannerLayout, ConfettiStartsAboveTheCardAndFallsPastItOverTheList) {
    QWidget window;
    window.setStyleSheet("background: black");
    window.setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 60, 0, 0);  // the header above
    auto* banner = new MilestoneBanner(
        {"first", "Your first jump! 🎉", "One second saved."}, Theme(AppTheme::brand), &copied,
        [] {}, nullptr, clock);
    layout->addWidget(banner);
    layout->addStretch(1);  // the list below
    testing::showAt(&window, QSize(380, 400));

    ConfettiBurst* confetti = banner->confetti();
    ASSERT_TRUE(confetti->isVisible());
    const QRectF card(QPointF(banner->mapTo(&window, QPoint(0, 0))) + banner->cardRect().topLeft(),
                      banner->cardRect().size());
    EXPECT_EQ(confetti->area().translated(confetti->mapTo(&window, QPoint(0, 0))), card);
    // Every piece's path, from 14 above the card to 20 below it, lies inside the burst.
    EXPECT_TRUE(QRectF(confetti->geometry()).contains(card.adjusted(0, -24, 0, 30)));

    // Piece 0 waits centred on the card's top-left corner, 14 above it, in the first colour.
    const QImage image = window.grab().toImage();
    const QPoint waiting = (card.topLeft() + QPointF(1, -14)).toPoint();
    ASSERT_LT(waiting.y(), banner->y());
    EXPECT_EQ(image.pixelColor(waiting).rgb(), brandAccent().rgb());

    // Leaving with the banner, coming back with it.
    banner->hide();
    EXPECT_FALSE(confetti->isVisible());
    banner->show();
    EXPECT_TRUE(confetti->isVisible());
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
