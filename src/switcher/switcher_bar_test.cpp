#include "switcher/switcher_bar.h"

#include <gtest/gtest.h>

#include <QBackingStore>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>

#include "support/widget_events.h"
#include "switcher/card_art.h"
#include "switcher/switcher_panel.h"
#include "switcher/window_card.h"
#include "ui/drawing.h"

namespace skimbolt {
namespace {

using switcher::WindowCard;

std::vector<TabVM> tabs(int n) {
    std::vector<TabVM> list;
    for (int i = 0; i < n; ++i)
        list.push_back(TabVM{QUuid::createUuid(), QStringLiteral("Tab %1").arg(i), "T"});
    return list;
}

std::vector<ResultVM> results(int n) {
    std::vector<ResultVM> list;
    for (int i = 0; i < n; ++i)
        list.push_back(ResultVM{QUuid::createUuid(), "Hit", "example.com", "Window", "H"});
    return list;
}

std::vector<WinVM> windows(int n) {
    std::vector<WinVM> list;
    for (int i = 0; i < n; ++i) list.push_back(WinVM{QUuid::createUuid(), "W", {}, {}, {}});
    return list;
}

TEST(WindowCardWidth, SharesSeventyTwoPercentOfTheScreenWithinBounds) {
    struct Case {
        int count;
        std::optional<double> screen;
        double width;
    };
    for (const Case& c : std::vector<Case>{{5, 1440, 191.36},
                                           {2, 1440, 230},
                                           {8, 1440, 130},
                                           {1, 1440, 230},
                                           {5, std::nullopt, 191.36},
                                           {1, 400, 230},  // 288 − 32 = 256, capped
                                           {0, 1440, 230}}) {
        EXPECT_NEAR(WindowCard::fittingWidth(c.count, c.screen), c.width, 1e-9) << c.count;
    }
}

TEST(WindowCardCrop, FillsTheFrameAboutTheCentre) {
    EXPECT_EQ(WindowCard::cropOf(QSizeF(200, 100), QSizeF(100, 100)), QRectF(50, 0, 100, 100));
    EXPECT_EQ(WindowCard::cropOf(QSizeF(100, 400), QSizeF(100, 100)), QRectF(0, 150, 100, 100));
    EXPECT_EQ(WindowCard::cropOf(QSizeF(0, 0), QSizeF(100, 100)), QRectF());
}

TEST(WindowCardHeight, ATabCountAddsALine) {
    WinVM win{QUuid::createUuid(), "W", {}, {}, {}};
    const double plain = WindowCard::height(win, 200);
    win.tabCount = 1;
    EXPECT_GT(WindowCard::height(win, 200), plain);
    EXPECT_GT(plain, 200 * 0.62);
}

// The cards drawn from ready-made pieces look as when drawn directly, wherever they land: at
// both resting scales, on whole and fractional places, at two pixel densities, with an icon,
// with a picture cut by the capture and with one cut for another width.
TEST(CardArtTest, CardsFromReadyPiecesLookAsWhenDrawnDirectly) {
    // Three bands: only the middle one survives the crop of a wide picture.
    QImage thumbnail(600, 150, QImage::Format_RGB32);
    thumbnail.fill(Qt::red);
    for (int y = 0; y < 150; ++y)
        for (int x = 150; x < 450; ++x) thumbnail.setPixelColor(x, y, QColor(30, 160, 60));
    const QImage icon = WindowCard::genericAppIcon();
    struct Case {
        double width;
        QPointF origin;
        bool selected;
        AppTheme theme;
        qreal dpr;
        bool picture;
        double readyWidth;  // what the capture cut the picture for; 0: nothing ready
    };
    const std::vector<Case> cases{
        {130, {10, 10}, false, AppTheme::brand, 1, false, 0},
        {130, {10, 10}, true, AppTheme::brand, 1, false, 0},
        {191.36, {17.5, 40.25}, false, AppTheme::light, 1, false, 0},
        {191.36, {17.5, 40.25}, true, AppTheme::dark, 2, false, 0},
        {150, {12, 9}, false, AppTheme::brand, 1, true, 150},
        {150, {12.3, 9.6}, true, AppTheme::brand, 2, true, 150},
        {150, {12, 9}, false, AppTheme::light, 1, true, 200},
    };
    for (const Case& c : cases) {
        WinVM win{QUuid::createUuid(), "Report.odt", {}, icon, {}};
        if (c.picture) win.image = thumbnail;
        if (c.readyWidth > 0)
            win.pictures = switcher::CardArt::pictures(thumbnail, c.readyWidth, c.dpr);
        const Theme theme(c.theme);
        const double scale = c.selected ? 1.0 : WindowCard::kUnselectedScale;
        switcher::CardArt art;
        const auto render = [&](switcher::CardArt* with) {
            QImage image((QSizeF(c.width + 40, c.width + 60) * c.dpr).toSize(),
                         QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(c.dpr);
            image.fill(QColor(40, 40, 48));
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            WindowCard::paint(painter, c.origin, win, c.selected, c.width, scale, theme, with);
            return image;
        };
        const QImage direct = render(nullptr);
        render(&art);
        const QImage ready = render(&art);  // from what the first one kept
        EXPECT_GT(art.size(), 0u);
        int differing = 0;
        for (int y = 0; y < direct.height(); ++y)
            for (int x = 0; x < direct.width(); ++x) {
                const QColor a = direct.pixelColor(x, y);
                const QColor b = ready.pixelColor(x, y);
                if (std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                              std::abs(a.blue() - b.blue())}) > 40)
                    ++differing;
            }
        // A picture is copied to whole device pixels, up to half a pixel off: its edge rows.
        const int pictureEdges = c.picture ? int(2 * (c.width + c.width * 0.62) * c.dpr) : 0;
        EXPECT_LT(differing, direct.width() * direct.height() / 200 + pictureEdges)
            << "width " << c.width << " selected " << c.selected << " dpr " << c.dpr << " picture "
            << c.picture << " ready for " << c.readyWidth;
        if (c.picture) {
            // The picture's middle shows the middle band, not a letterboxed whole.
            const QPointF middle(c.origin.x() + c.width / 2, c.origin.y() + 10);
            EXPECT_EQ(ready.pixelColor((middle * c.dpr).toPoint()), QColor(30, 160, 60));
            const QPointF left(c.origin.x() + 9, c.origin.y() + c.width * 0.31);
            EXPECT_EQ(ready.pixelColor((left * c.dpr).toPoint()), QColor(30, 160, 60));
        }
    }
}

class SwitcherBarTest : public ::testing::Test {
protected:
    SwitcherModel model;
    SwitcherBar bar{&model};

    void publish() {
        model.announce();
        bar.resize(bar.sizeHint());
    }
};

TEST_F(SwitcherBarTest, ContentHeightsFollowTheLists) {
    struct Case {
        int level;
        int count;
        double viewport;
    };
    for (const Case& c : std::vector<Case>{
             {1, 0, 6}, {1, 1, 52}, {1, 22, 360}, {2, 7, 300}, {2, 2, 96}, {2, 0, 60}}) {
        model.level = c.level;
        model.tabs = c.level == 1 ? tabs(c.count) : std::vector<TabVM>{};
        model.results = c.level == 2 ? results(c.count) : std::vector<ResultVM>{};
        publish();
        EXPECT_DOUBLE_EQ(bar.layout().viewport.height(), c.viewport)
            << "level " << c.level << " count " << c.count;
    }
}

TEST_F(SwitcherBarTest, WidthFollowsTheLevel) {
    model.windows = windows(3);
    model.cardWidth = 200;
    publish();
    EXPECT_DOUBLE_EQ(bar.layout().content.width(), 3 * 200 + 2 * 12);
    EXPECT_EQ(bar.sizeHint().width(), 624 + 32);
    model.level = 1;
    model.tabs = tabs(4);
    publish();
    EXPECT_EQ(bar.sizeHint().width(), 624 + 32);
    model.level = 2;
    publish();
    EXPECT_EQ(bar.sizeHint().width(), 520 + 32);
}

TEST_F(SwitcherBarTest, EnteringTheTabsDoesNotScrollTheNextSelectionDoes) {
    model.level = 1;
    model.tabs = tabs(22);
    model.selTab = 21;
    publish();
    EXPECT_EQ(bar.scrollOffset(), 0);
    model.selTab = 20;
    publish();
    bar.finishAnimations();
    const SwitcherBar::Layout l = bar.layout();
    const double maxScroll = l.scrollExtent - l.viewport.height();
    EXPECT_DOUBLE_EQ(bar.scrollOffset(), maxScroll) << "the last row, as far as the grid goes";
    model.tabs = tabs(22);  // a new publication starts at the top
    publish();
    EXPECT_EQ(bar.scrollOffset(), 0);
}

TEST_F(SwitcherBarTest, HoverReportsEachCardEnteredAndClicksPickByIndex) {
    model.windows = windows(3);
    model.cardWidth = 150;
    publish();
    std::vector<int> hovers;
    std::vector<int> picks;
    model.onHoverWindow = [&](int i) { hovers.push_back(i); };
    model.onPickWindow = [&](int i) { picks.push_back(i); };
    const SwitcherBar::Layout l = bar.layout();
    const QPoint card1 = l.items[1].center().toPoint();
    const QPoint card2 = l.items[2].center().toPoint();
    const auto move = [this](QPointF at) {
        QMouseEvent event(QEvent::MouseMove, at, bar.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&bar, &event);
    };
    move(card1);
    move(card1 + QPoint(3, 0));
    move(card2);
    move(l.header.center());
    EXPECT_EQ(hovers, (std::vector<int>{1, 2}));
    testing::click(&bar, l.header.center());
    testing::click(&bar, l.footer.center());
    testing::click(&bar, QPointF(card2));
    EXPECT_EQ(picks, std::vector<int>{2});
}

// Only entering a card selects it: neither a jiggle inside the card after a keyboard move nor
// the first move of a pointer the bar opened under.
TEST_F(SwitcherBarTest, AMoveWithinTheSameCardKeepsTheKeyboardsSelection) {
    model.windows = windows(3);
    model.cardWidth = 150;
    publish();
    std::vector<int> hovers;
    model.onHoverWindow = [&](int i) {
        hovers.push_back(i);
        model.selWin = i;
        model.announce();
    };
    const SwitcherBar::Layout l = bar.layout();
    const QPointF card0 = l.items[0].center();
    const QPointF card1 = l.items[1].center();
    const auto move = [this](QPointF at) {
        QMouseEvent event(QEvent::MouseMove, at, bar.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&bar, &event);
    };
    move(card1);
    ASSERT_EQ(hovers, std::vector<int>{1});
    model.selWin = 2;  // an arrow key
    model.announce();
    move(card1 + QPointF(1, 0));
    EXPECT_EQ(hovers, std::vector<int>{1}) << "the jiggle undid the keyboard's move";
    EXPECT_EQ(model.selWin, 2);
    move(card0);
    EXPECT_EQ(hovers, (std::vector<int>{1, 0}));

    // A new session's bar appears under the pointer, then the pointer twitches.
    hovers.clear();
    testing::hoverLeave(&bar);
    model.windows = windows(3);
    model.selWin = 0;
    publish();
    testing::hoverEnter(&bar, card1);
    move(card1 + QPointF(0, 1));
    EXPECT_TRUE(hovers.empty());
    move(card0);
    EXPECT_EQ(hovers, std::vector<int>{0});
}

// Twenty windows at the narrowest card: the row keeps the width the screen allows and scrolls
// across, easing to the selected card, which the pointer then finds where it is drawn.
TEST_F(SwitcherBarTest, ALongWindowRowScrollsToKeepTheSelectedCardInView) {
    model.windows = windows(20);
    model.cardWidth = WindowCard::fittingWidth(20, 1280);
    model.rowWidth = WindowCard::rowWidth(1280);
    ASSERT_EQ(model.cardWidth, 130);
    publish();
    SwitcherBar::Layout l = bar.layout();
    EXPECT_DOUBLE_EQ(l.viewport.width(), 0.72 * 1280 - 32);
    EXPECT_LE(bar.sizeHint().width(), 1280);
    EXPECT_EQ(bar.scrollOffset(), 0);
    const auto shownAt = [&](int i) {
        return l.items[size_t(i)].translated(-bar.scrollOffset(), 0);
    };
    model.selWin = 19;
    model.announce();
    EXPECT_EQ(bar.scrollOffset(), 0) << "eases there";
    EXPECT_DOUBLE_EQ(bar.scrollTarget(), l.scrollExtent - l.viewport.width());
    bar.finishAnimations();
    EXPECT_TRUE(l.viewport.contains(shownAt(19))) << "the last card is out of sight";
    EXPECT_EQ(bar.itemAt(shownAt(19).center()), 19);
    EXPECT_EQ(bar.itemAt(QPointF(l.viewport.right() + 4, shownAt(19).center().y())), -1);
    model.selWin = 10;
    model.announce();
    bar.finishAnimations();
    EXPECT_NEAR(shownAt(10).center().x(), l.viewport.center().x(), 0.5) << "centred";
    // A row that fits does not scroll.
    model.windows = windows(4);
    model.cardWidth = WindowCard::fittingWidth(4, 1280);
    model.selWin = 3;
    publish();
    l = bar.layout();
    EXPECT_EQ(bar.scrollOffset(), 0);
    EXPECT_DOUBLE_EQ(l.viewport.width(), l.scrollExtent);
}

// The pointer on a long row: entering a card selects it where it is, so the card under the
// pointer stays the one a click picks; the wheel scrolls the row and selects nothing.
TEST_F(SwitcherBarTest, HoverNeverScrollsTheRowAndTheWheelDoes) {
    model.windows = windows(20);
    model.cardWidth = WindowCard::fittingWidth(20, 1280);
    model.rowWidth = WindowCard::rowWidth(1280);
    std::vector<int> hovers;
    model.onHoverWindow = [&](int i) {
        hovers.push_back(i);
        model.selWin = i;
        model.announce();
    };
    publish();
    const SwitcherBar::Layout l = bar.layout();
    const auto move = [this](QPointF at) {
        QMouseEvent event(QEvent::MouseMove, at, bar.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&bar, &event);
    };
    const QPointF lastShown(l.viewport.right() - 10, l.items[0].center().y());
    const int under = bar.itemAt(lastShown);
    ASSERT_GT(under, 0);
    move(lastShown);
    bar.finishAnimations();
    EXPECT_EQ(hovers, std::vector<int>{under});
    EXPECT_EQ(bar.scrollOffset(), 0) << "the row slid under the pointer";
    EXPECT_EQ(bar.itemAt(lastShown), under);

    const auto wheel = [this, lastShown](QPoint delta) {
        QWheelEvent event(lastShown, bar.mapToGlobal(lastShown), QPoint(), delta, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&bar, &event);
    };
    wheel(QPoint(0, -240));  // two notches down: on along the row
    EXPECT_DOUBLE_EQ(bar.scrollOffset(), 2 * (model.cardWidth + SwitcherBar::kSpacing));
    wheel(QPoint(120, 0));  // a notch of a sideways wheel back
    EXPECT_DOUBLE_EQ(bar.scrollOffset(), model.cardWidth + SwitcherBar::kSpacing);
    wheel(QPoint(0, 120 * 40));
    EXPECT_EQ(bar.scrollOffset(), 0);
    EXPECT_EQ(hovers, std::vector<int>{under}) << "scrolling under a still pointer selects nothing";
    EXPECT_EQ(model.selWin, under);
}

// Over a white window, without a compositor's shadow, the light bar still shows its edge.
TEST_F(SwitcherBarTest, TheLightBarHasAnEdgeOverWhite) {
    model.windows = windows(2);
    for (const AppTheme mode : {AppTheme::light, AppTheme::dark}) {
        model.theme = Theme(mode);
        publish();
        QImage image(bar.size(), QImage::Format_RGB32);
        image.fill(mode == AppTheme::light ? Qt::white : Qt::black);
        bar.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const QColor behind = image.pixelColor(0, 0);  // outside the rounded corner
        const QColor edge = image.pixelColor(0, image.height() / 2);
        const QColor inside = image.pixelColor(4, image.height() / 2);
        EXPECT_GT(std::abs(edge.lightness() - behind.lightness()), 20) << int(mode);
        EXPECT_GT(std::abs(edge.lightness() - inside.lightness()), 10) << int(mode);
    }
}

TEST_F(SwitcherBarTest, AnOutOfRangeSelectionHighlightsNothingAndPaints) {
    model.windows = windows(2);
    model.selWin = 5;
    publish();
    const QImage image = bar.grab().toImage();
    EXPECT_FALSE(image.isNull());
    EXPECT_EQ(bar.itemAt(QPointF(-5, -5)), -1);
}

// Readied at launch, the panel's window has storage for a bar as wide as the screen's window
// row allows, made before any press; the bar it then shows is its own model's, at that model's
// size, with the model's callbacks.
TEST(SwitcherPanelTest, APreparedPanelHasItsStorageAndShowsOnlyItsOwnModel) {
    SwitcherModel model;
    SwitcherPanel panel(&model);
    while (panel.prepare()) {
    }
    EXPECT_FALSE(panel.isShownOnScreen());
    ASSERT_NE(panel.backingStore(), nullptr);
    const double screenWidth = QGuiApplication::primaryScreen()->availableGeometry().width();
    EXPECT_GE(panel.backingStore()->size().width(), int(WindowCard::rowWidth(screenWidth)));

    model.windows = windows(3);
    model.cardWidth = 160;
    model.selWin = 1;
    std::vector<int> picked;
    model.onPickWindow = [&](int index) { picked.push_back(index); };
    model.announce();
    panel.showPanel();
    EXPECT_TRUE(panel.isShownOnScreen());
    EXPECT_EQ(panel.size(), panel.bar()->sizeHint());
    const auto layout = panel.bar()->layout();
    ASSERT_EQ(layout.items.size(), 3u);
    testing::click(panel.bar(), layout.items[2].center());
    EXPECT_EQ(picked, std::vector<int>{2});
}

// Readied in steps while nothing else waits: a press between two steps shows the bar at once,
// and once it showed no step is left to paint a sample over it.
TEST(SwitcherPanelTest, APressBetweenItsReadyingStepsEndsThem) {
    SwitcherModel model;
    model.windows = windows(2);
    SwitcherPanel panel(&model);
    EXPECT_TRUE(panel.prepare());
    EXPECT_FALSE(panel.isShownOnScreen());
    model.announce();
    panel.showPanel();
    EXPECT_FALSE(panel.prepare());
    EXPECT_EQ(panel.size(), panel.bar()->sizeHint());
    EXPECT_EQ(panel.bar()->layout().items.size(), 2u);
}

// A query wider than the bar is shortened in the middle, so the line keeps its quotes and
// its full stop inside the bar instead of running past both edges.
TEST(SwitcherBarMessage, TheNoMatchLineFitsItsWidth) {
    const QFont font = uiFont(13);
    const QFontMetricsF metrics(font);
    const QString longQuery = QString("a very long query ").repeated(6) + "end";
    const struct {
        QString query;
        bool shortened;
    } cases[] = {{"zzzq", false}, {"", false}, {longQuery, true}};
    for (const auto& c : cases) {
        const QString line = SwitcherBar::noMatchMessage(c.query, font, 496);
        EXPECT_LE(metrics.horizontalAdvance(line), 496) << line.toStdString();
        EXPECT_TRUE(line.startsWith("No tab matches “")) << line.toStdString();
        EXPECT_TRUE(line.endsWith("”.")) << line.toStdString();
        EXPECT_EQ(line == QString("No tab matches “%1”.").arg(c.query), !c.shortened);
    }
    EXPECT_TRUE(SwitcherBar::noMatchMessage(longQuery, font, 496).contains("end"));
}

}  // namespace
}  // namespace skimbolt
