/*
 * Builds the popover's small widgets one at a time and checks them through child positions,
 * reported state and rendered pixels. RouteBox takes the place of the popover's own route, so a
 * click on a back button can be read back as a changed value. Where colours depend on the theme,
 * themedParent supplies a parent with that theme set, and the widget under test is created as its
 * child.
 */
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <memory>

#include "ui/gradient_button.h"
#include "ui/icon_button.h"
#include "ui/menu_icon_preview.h"
#include "popover/popover_header.h"
#include "popover/theme_selector.h"
#include "ui/themed_label.h"
#include "support/widget_events.h"

namespace skimbolt {
namespace {

using testing::click;
using testing::hoverEnter;
using testing::hoverLeave;
using testing::render;
using testing::showAt;

struct RouteBox {
    PopoverRoute route = PopoverRoute::list();
    // Both lambdas capture this, so the box must stay where it is and outlive the headers that
    // hold the binding. The tests declare it first, which makes it the last to be destroyed.
    PopoverRouteBinding binding() {
        return {[this] { return route; }, [this](const PopoverRoute& r) { route = r; }};
    }
};

// A parent carrying a theme, as the popover root does for its screens.
std::unique_ptr<QWidget> themedParent(AppTheme mode) {
    auto parent = std::make_unique<QWidget>();
    // The widget owns its layout, and it also owns the children the tests create on it, so a bare
    // new needs no matching delete.
    new QHBoxLayout(parent.get());
    setEnvironmentTheme(parent.get(), mode);
    return parent;
}

TEST(PopoverHeaderTest, BackButtonComesFirstAndGoesToItsRoute) {
    RouteBox box;
    PopoverHeader plain(QStringLiteral("Import shortcuts"), false, PopoverRoute::list(),
                        box.binding());
    // Child positions mean nothing until the layout has run, so the header is shown at a size
    // before x() is read.
    showAt(&plain, QSize(360, 50));
    EXPECT_EQ(plain.backButton(), nullptr);
    EXPECT_EQ(plain.titleView()->x(), 14);

    PopoverHeader header(QStringLiteral("Export shortcuts"), true, PopoverRoute::settings(),
                         box.binding());
    showAt(&header, QSize(360, 50));
    ASSERT_NE(header.backButton(), nullptr);
    EXPECT_EQ(header.backButton()->symbol(), QStringLiteral("chevron.left"));
    EXPECT_EQ(header.backButton()->x(), 14);
    // Left margin, button and spacing add up: with a button side of 28 the title starts at 14 + 28
    // + 8 = 50, and the height is 11 + 28 + 11 = 50.
    EXPECT_EQ(header.titleView()->x(), 14 + IconButton::kSide + 8);
    EXPECT_EQ(header.height(), 11 + IconButton::kSide + 11);

    header.backButton()->click();
    // The box starts at the list route, so a click that did nothing or went to the list would both
    // fail here.
    EXPECT_EQ(box.route, PopoverRoute::settings()) << "back goes to backTo, not the list";
}

TEST(PopoverHeaderTest, OnlyTheExactProductNameIsTheWordmark) {
    RouteBox box;
    // The two near misses differ from the name by case alone and by one trailing space, so neither
    // case folding nor trimming may creep into the comparison.
    const struct {
        const char* title;
        bool wordmark;
    } cases[] = {{"Skimbolt", true}, {"skimbolt", false}, {"Skimbolt ", false}, {"Add", false}};
    for (const auto& c : cases) {
        PopoverHeader header(c.title, false, PopoverRoute::list(), box.binding());
        EXPECT_EQ(PopoverHeader::usesWordmark(c.title), c.wordmark) << c.title;
        // The cast checks that the constructor built the view which usesWordmark announces, as the
        // two could otherwise drift apart.
        EXPECT_EQ(qobject_cast<Wordmark*>(header.titleView()) != nullptr, c.wordmark) << c.title;
    }
}

TEST(PopoverHeaderTest, PlainTitleIsGradientOnlyInDarkThemes) {
    RouteBox box;
    for (const AppTheme mode : allAppThemes) {
        auto parent = themedParent(mode);
        auto* header = new PopoverHeader(QStringLiteral("Add shortcut"), true, PopoverRoute::list(),
                                         box.binding(), nullptr, parent.get());
        auto* label = qobject_cast<ThemedLabel*>(header->titleView());
        ASSERT_NE(label, nullptr);
        const QBrush brush = label->currentBrush();
        if (mode == AppTheme::light) {
            // Light gets a flat brush, whose colour can be compared directly. The brand theme goes
            // to the other branch, so it has to count as dark as well: the header chooses by the
            // theme's isDark flag, not by the mode.
            EXPECT_EQ(brush.color(), Theme(mode).textPrimary);
        } else {
            EXPECT_EQ(brush.style(), Qt::LinearGradientPattern) << rawValue(mode).toStdString();
        }
    }
}

TEST(PopoverHeaderTest, WordmarkShowsBothRunsAndTheBadge) {
    RouteBox box;
    auto parent = themedParent(AppTheme::light);
    auto* header = new PopoverHeader(QStringLiteral("Skimbolt"), false, PopoverRoute::list(),
                                     box.binding(), nullptr, parent.get());
    showAt(parent.get(), QSize(360, 60));
    const QImage image = render(header->titleView());
    // Dark text on the left run, warm gradient pixels on the right run.
    bool dark = false, warm = false;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            // Glyph edges are blended into the transparent background, so faint pixels are skipped
            // and only nearly solid ones are judged by colour.
            if (c.alpha() < 200) continue;
            if (c.red() < 60 && c.green() < 60 && c.blue() < 60) dark = true;
            // The limit on blue keeps white out: (255, 120, 40) counts as warm, while (255, 255,
            // 255) does not.
            if (c.red() > 230 && c.blue() < 160 && c.green() > 40) warm = true;
        }
    }
    EXPECT_TRUE(dark);
    EXPECT_TRUE(warm);
    EXPECT_GT(header->titleView()->sizeHint().width(), 90) << "name, spacing and the badge";
}

TEST(IconButtonTest, HoverBrightensAndClickRuns) {
    int runs = 0;
    auto parent = themedParent(AppTheme::light);
    auto* button = new IconButton(
        QStringLiteral("plus"), [&] { ++runs; }, parent.get());
    showAt(parent.get(), QSize(60, 60));
    EXPECT_EQ(button->size(), QSize(28, 28));
    const Theme light(AppTheme::light);
    // The probe is at the middle of the 28 wide button and two pixels below its top, where the
    // background is expected and not the symbol.
    EXPECT_EQ(render(button).pixelColor(14, 2), light.surface);
    hoverEnter(button);
    EXPECT_TRUE(button->hover());
    EXPECT_EQ(render(button).pixelColor(14, 2), light.surfaceHover);
    hoverLeave(button);
    EXPECT_EQ(render(button).pixelColor(14, 2), light.surface);
    click(button);
    EXPECT_EQ(runs, 1);
}

TEST(GradientButtonTest, LooksTheSameInEveryThemeAndRunsWhenEnabled) {
    int runs = 0;
    std::vector<QImage> images;
    for (const AppTheme mode : allAppThemes) {
        auto parent = themedParent(mode);
        auto* button = new GradientButton(
            QStringLiteral("Add shortcut"), QStringLiteral("plus"), [&] { ++runs; }, parent.get());
        showAt(parent.get(), QSize(200, 60));
        // The picture is taken before the click, so the images compare buttons that have not been
        // pressed yet.
        images.push_back(render(button));
        click(button);
    }
    // Two comparisons cover three themes, since equality carries over from the first to the last.
    // The count of 3 below also fixes the number of themes at one click each.
    EXPECT_EQ(images[0], images[1]);
    EXPECT_EQ(images[1], images[2]);
    EXPECT_EQ(runs, 3);

    GradientButton plain(QStringLiteral("Add shortcut"), std::nullopt, [&] { ++runs; });
    // This button has a null action, which is harmless here because the test only measures and
    // hovers it and never clicks it.
    GradientButton withImage(QStringLiteral("Add shortcut"), QStringLiteral("plus"), nullptr);
    EXPECT_LT(plain.sizeHint().width(), withImage.sizeHint().width());
    plain.setEnabled(false);
    // Qt's click() does nothing on a disabled button, so the count stays at the 3 reached in the
    // loop.
    plain.click();
    EXPECT_EQ(runs, 3) << "a disabled button runs nothing";

    hoverEnter(&withImage);
    EXPECT_DOUBLE_EQ(withImage.drawnOpacity(), 0.92);
    hoverLeave(&withImage);
    EXPECT_DOUBLE_EQ(withImage.drawnOpacity(), 1.0);
}

TEST(ThemeSelectorTest, MarksTheSelectedTileAndReportsEveryClick) {
    std::vector<AppTheme> chosen;
    const Theme theme(AppTheme::dark);
    ThemeSelector selector(theme, AppTheme::brand, [&](AppTheme t) { chosen.push_back(t); });
    showAt(&selector, QSize(330, 80));

    const struct {
        AppTheme mode;
        const char* label;
    } tiles[] = {{AppTheme::light, "Light"}, {AppTheme::dark, "Dark"}, {AppTheme::brand, "Flow"}};
    // Starting at -1 lets the first tile pass even if it sits at x = 0.
    int lastX = -1;
    for (const auto& t : tiles) {
        QAbstractButton* tile = selector.tile(t.mode);
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->text(), QString(t.label));
        EXPECT_GT(tile->x(), lastX) << "tiles in the order light, dark, brand";
        lastX = tile->x();
        // The selection ring and background only on the selected tile.
        const QImage image = render(tile);
        // Row 0 at half the width lies on the ring of a selected tile and is fully transparent on
        // the others. rgb() leaves alpha out, so the ring is compared by colour alone.
        const QColor edge = image.pixelColor(tile->width() / 2, 0);
        if (t.mode == AppTheme::brand) {
            EXPECT_EQ(edge.rgb(), theme.accent.rgb());
        } else {
            EXPECT_EQ(edge.alpha(), 0) << t.label;
        }
    }
    EXPECT_EQ(selector.tile(AppTheme::light)->width(), selector.tile(AppTheme::brand)->width());

    selector.tile(AppTheme::brand)->click();
    // A second click on the tile that is already selected must be reported again, not swallowed as
    // no change.
    selector.tile(AppTheme::brand)->click();
    selector.tile(AppTheme::light)->click();
    EXPECT_EQ(chosen, (std::vector<AppTheme>{AppTheme::brand, AppTheme::brand, AppTheme::light}));
    // Clicking light leaves brand selected: the selector only reports a choice and does not apply
    // it to itself.
    EXPECT_EQ(selector.selected(), AppTheme::brand) << "the caller passes the new selection";
}

TEST(MenuIconPreviewTest, MarkOnlyForTheExactName) {
    MenuIconPreview mark(QStringLiteral("skimbolt"));
    EXPECT_TRUE(mark.showsMark());
    EXPECT_EQ(mark.size(), QSize(20, 20));

    // The name is lower case here, unlike the header's title, so the spelling that gives the
    // wordmark there is an unknown name here and draws nothing.
    MenuIconPreview unknown(QStringLiteral("Skimbolt"));
    EXPECT_FALSE(unknown.showsMark());
    const QImage blank = render(&unknown);
    for (int x = 0; x < blank.width(); ++x) {
        // ASSERT leaves the test at the first visible pixel, where EXPECT could report a failure
        // for each one.
        for (int y = 0; y < blank.height(); ++y) ASSERT_EQ(blank.pixelColor(x, y).alpha(), 0);
    }

    auto parent = themedParent(AppTheme::light);
    auto* symbol = new MenuIconPreview(QStringLiteral("bolt.fill"), parent.get());
    showAt(parent.get(), QSize(40, 40));
    const QImage drawn = render(symbol);
    // The centre is expected to fall inside the filled symbol, so its pixel shows the ink colour.
    const QColor centre = drawn.pixelColor(drawn.width() / 2, drawn.height() / 2);
    EXPECT_EQ(centre.rgb(), Theme(AppTheme::light).textPrimary.rgb());
}

}  // namespace
}  // namespace skimbolt
