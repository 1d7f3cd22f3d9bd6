/*
 * Checks theme parsing, the colour table, inheritance through the widget tree, the logo mark and
 * themed menus. Colours and lookups are compared as values, while the mark and the menus are
 * rendered to images and judged by single pixels at places where the geometry says what must be
 * there. The menu tests need a running QApplication, and one of them changes its palette and style
 * sheet for a while and then puts them back.
 */
#include "ui/theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QWidget>
#include <cmath>

#include "ui/skimbolt_mark.h"

namespace skimbolt {
namespace {

// Goes through setAlphaF with a float, as the theme table does, because QColor compares stored
// 16-bit channels. An alpha of 0.09 is stored as 5898, whereas the nearest 8-bit alpha, 23, would
// be stored as 5911 and compare unequal.
QColor rgba(int r, int g, int b, qreal a = 1.0) {
    QColor c = QColor::fromRgb(r, g, b);
    c.setAlphaF(float(a));
    return c;
}

TEST(AppThemeTest, RawValuesAreExact) {
    const struct {
        const char* raw;
        std::optional<AppTheme> parsed;
    } cases[] = {
        {"light", AppTheme::light}, {"dark", AppTheme::dark}, {"brand", AppTheme::brand},
        {"Light", std::nullopt},    {" light", std::nullopt}, {"brand ", std::nullopt},
        {"BRAND", std::nullopt},    {"", std::nullopt},       {"flow", std::nullopt},
    };
    // Parsing neither ignores case nor trims spaces, so "Light" and " light" give no theme.
    for (const auto& c : cases) EXPECT_EQ(appThemeFromRaw(c.raw), c.parsed) << c.raw;
    // What rawValue writes must be readable again, since setEnvironmentTheme stores that string
    // and themeFor parses it.
    for (const AppTheme t : allAppThemes) EXPECT_EQ(appThemeFromRaw(rawValue(t)), t);
    EXPECT_EQ(allAppThemes[0], AppTheme::light);
    EXPECT_EQ(allAppThemes[2], AppTheme::brand);
}

TEST(AppThemeTest, ConfigurationFallsBackToBrand) {
    EXPECT_EQ(appThemeFromConfig(std::nullopt), AppTheme::brand);
    // A value that is present but does not parse ends up at the same default as a missing one.
    EXPECT_EQ(appThemeFromConfig(QStringLiteral("Dark")), AppTheme::brand);
    EXPECT_EQ(appThemeFromConfig(QStringLiteral("light")), AppTheme::light);
    EXPECT_EQ(appThemeFromConfig(QStringLiteral("dark")), AppTheme::dark);
}

TEST(ThemeTest, ColourTable) {
    const Theme light(AppTheme::light), dark(AppTheme::dark), brand(AppTheme::brand);
    // The expected colours are written out again instead of being taken from the theme code, so
    // that an accidental change to the table fails here. The rows refer to the three themes above,
    // which must outlive them.
    const struct {
        const Theme& theme;
        AppTheme mode;
        QColor background, surface, surfaceHover, textPrimary, textSecondary, border, accent;
        bool isDark;
    } cases[] = {
        {light, AppTheme::light, rgba(255, 255, 255), rgba(243, 243, 246), rgba(233, 233, 238),
         rgba(26, 26, 26), rgba(138, 138, 144), rgba(0, 0, 0, 0.09), rgba(255, 138, 0), false},
        {dark, AppTheme::dark, rgba(32, 32, 39), rgba(44, 44, 53), rgba(56, 56, 66),
         rgba(245, 245, 247), rgba(154, 154, 165), rgba(255, 255, 255, 0.09), rgba(255, 138, 0),
         true},
        {brand, AppTheme::brand, rgba(8, 6, 13), rgba(255, 255, 255, 0.06),
         rgba(255, 255, 255, 0.11), rgba(255, 255, 255), rgba(155, 147, 168),
         rgba(255, 255, 255, 0.08), rgba(255, 46, 209), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.mode).toStdString());
        EXPECT_EQ(c.theme.mode, c.mode);
        EXPECT_EQ(c.theme.background, c.background);
        EXPECT_EQ(c.theme.surface, c.surface);
        EXPECT_EQ(c.theme.surfaceHover, c.surfaceHover);
        EXPECT_EQ(c.theme.textPrimary, c.textPrimary);
        EXPECT_EQ(c.theme.textSecondary, c.textSecondary);
        EXPECT_EQ(c.theme.border, c.border);
        EXPECT_EQ(c.theme.accent, c.accent);
        EXPECT_EQ(c.theme.isDark, c.isDark);
    }
    // No theme has gold as its accent, so the table above does not cover it.
    EXPECT_EQ(goldAccent(), rgba(255, 216, 0));
    EXPECT_EQ(&brandAccent(), &brandAccent()) << "accents are shared constants";
}

TEST(ThemeTest, SwatchFills) {
    const QRectF rect(0, 0, 80, 40);
    EXPECT_EQ(swatchFill(AppTheme::light, rect).color(), rgba(242, 242, 245));
    EXPECT_EQ(swatchFill(AppTheme::dark, rect).color(), rgba(42, 42, 50));
    const QBrush brand = swatchFill(AppTheme::brand, rect);
    // Stops the test unless the brush holds a linear gradient; for other brushes gradient()
    // returns null and the cast below would be dereferenced.
    ASSERT_EQ(brand.style(), Qt::LinearGradientPattern);
    const auto* gradient = static_cast<const QLinearGradient*>(brand.gradient());
    EXPECT_EQ(gradient->start(), rect.topLeft());
    EXPECT_EQ(gradient->finalStop(), rect.bottomRight());
    EXPECT_EQ(gradient->stops(), accentStops());
    EXPECT_EQ(accentStops().size(), 3);
    EXPECT_EQ(accentStops()[1].first, 0.5);
}

TEST(ThemeTest, EnvironmentIsInheritedWithBrandDefault) {
    // Parents are declared first so that the children on the stack are destroyed before them; a
    // parent destroyed first would try to delete them.
    QWidget root;
    QWidget middle(&root);
    QWidget leaf(&middle);
    EXPECT_EQ(themeFor(&leaf).mode, AppTheme::brand);
    EXPECT_EQ(&defaultEnvironmentTheme(), &defaultEnvironmentTheme());

    setEnvironmentTheme(&root, AppTheme::light);
    EXPECT_EQ(themeFor(&leaf).mode, AppTheme::light);
    EXPECT_FALSE(themeFor(&leaf).isDark);

    // The nearest mode wins: from leaf the walk meets middle's dark before it reaches root's
    // light.
    setEnvironmentTheme(&middle, AppTheme::dark);
    EXPECT_EQ(themeFor(&leaf).mode, AppTheme::dark);
    EXPECT_EQ(themeFor(&root).mode, AppTheme::light) << "a value set below does not rise";
}

// Renders the mark on a transparent ground, so that alpha alone tells whether a pixel was painted.
// The default colour matters only to tests that read colours.
QImage renderMark(QSize size, bool gradient, QColor solid = Qt::blue) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    SkimboltMark::paint(painter, QRectF(QPointF(0, 0), QSizeF(size)), gradient, solid);
    return image;
}

// Rounds down to the pixel containing the point: y = 38.2 reads row 38, which covers 38 to 39.
int alphaAt(const QImage& image, qreal x, qreal y) {
    return qAlpha(image.pixel(int(std::floor(x)), int(std::floor(y))));
}

TEST(SkimboltMarkTest, TakesTheLargestCentredSquare) {
    EXPECT_EQ(SkimboltMark::squareIn(QRectF(0, 0, 200, 100)), QRectF(50, 0, 100, 100));
    // In a 200 × 100 area the scale is 1: the middle bar ends at 94, the outer ones at 84.
    const QImage image = renderMark(QSize(200, 100), false);
    // The square starts at x = 50, so mark coordinate 50 lies at image x 100, in the middle bar.
    // Rows 92 and 96 lie on either side of its end at 94.
    EXPECT_GT(alphaAt(image, 50 + 50, 92), 200);
    EXPECT_EQ(alphaAt(image, 50 + 50, 96), 0);
    // Mark x 34 is the centre line of the left bar, which spans 30 to 38.
    EXPECT_GT(alphaAt(image, 50 + 34, 82), 200);
    EXPECT_EQ(alphaAt(image, 50 + 34, 87), 0);
    EXPECT_EQ(alphaAt(image, 40, 50), 0) << "nothing outside the square";
}

TEST(SkimboltMarkTest, ScalesStrokeAndBarsWithTheWidth) {
    const QImage image = renderMark(QSize(40, 40), false);
    // s = 0.4: caret stroke 5.6 wide, middle bar from 23.2 to 37.6.
    const QPointF mid(33 * 0.4, 38 * 0.4);
    // Unit normal of the caret's left arm, which runs from (16, 54) to (50, 22) with its middle at
    // (33, 38). It points down and to the right, under the caret.
    const QPointF normal(0.6854, 0.7282);
    // Half the stroke is 2.8, so 2.0 along the normal is still ink and 3.8 is past the edge. The
    // limit of 40 below leaves room for antialiasing.
    const QPointF inside = mid + normal * 2.0, outside = mid + normal * 3.8;
    EXPECT_GT(alphaAt(image, inside.x(), inside.y()), 200);
    EXPECT_LT(alphaAt(image, outside.x(), outside.y()), 40);
    EXPECT_GT(alphaAt(image, 19.5, 36.5), 200);
    EXPECT_EQ(alphaAt(image, 19.5, 38.2), 0);
    // Column 13 lies within the left bar, which spans 12 to 15.2, so only its length decides what
    // row 34 shows.
    EXPECT_EQ(alphaAt(image, 13.6, 34.5), 0) << "the outer bars end at 33.6";
}

TEST(SkimboltMarkTest, SolidAndGradientShading) {
    const QImage solid = renderMark(QSize(100, 100), false, QColor(10, 200, 30));
    EXPECT_EQ(solid.pixelColor(50, 80), QColor(10, 200, 30));
    EXPECT_EQ(solid.pixelColor(34, 75), QColor(10, 200, 30));

    // The gradient parameter at (x, y) is (x + y) / 200 from pink through orange to gold.
    const QImage shaded = renderMark(QSize(100, 100), true);
    // Blends linearly between the two neighbouring accents: t = 0.375 lies three quarters of the
    // way from pink to orange.
    const auto expected = [](qreal t) {
        const QColor a = t < 0.5 ? brandAccent() : orangeAccent();
        const QColor b = t < 0.5 ? orangeAccent() : goldAccent();
        const qreal f = t < 0.5 ? t / 0.5 : (t - 0.5) / 0.5;
        return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * f,
                                a.greenF() + (b.greenF() - a.greenF()) * f,
                                a.blueF() + (b.blueF() - a.blueF()) * f);
    };
    // The caret's tip, the right bar and the top of the middle bar, with parameters 0.375, 0.725
    // and 0.555, so both halves of the gradient are sampled. A gradient restarted for each bar
    // would miss these values.
    const struct { int x, y; } points[] = {{50, 24}, {66, 78}, {50, 60}};
    for (const auto& p : points) {
        const QColor got = shaded.pixelColor(p.x, p.y);
        // The half added to each coordinate takes the colour at the pixel's centre, where the
        // painter samples it. The tolerance of 3 below absorbs rounding in the gradient.
        const QColor want = expected((p.x + 0.5 + p.y + 0.5) / 200.0);
        EXPECT_NEAR(got.red(), want.red(), 3) << p.x << "," << p.y;
        EXPECT_NEAR(got.green(), want.green(), 3) << p.x << "," << p.y;
        EXPECT_NEAR(got.blue(), want.blue(), 3) << p.x << "," << p.y;
    }
}

// A menu takes nothing from the desktop's palette: every colour of it is the theme's.
TEST(MenuPaletteTest, EveryRoleIsSetByTheTheme) {
    for (const AppTheme mode : allAppThemes) {
        const QPalette palette = menuPalette(Theme(mode));
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            for (int role = 0; role < QPalette::NColorRoles; ++role) {
                // NoRole is numbered among the roles but names no colour.
                if (role == QPalette::NoRole) continue;
                // isBrushSet reads the resolve mask, so it tells that a role will not be
                // inherited, not which colour it has; the check after the loops looks at an actual
                // colour.
                EXPECT_TRUE(palette.isBrushSet(group, QPalette::ColorRole(role)))
                    << rawValue(mode).toStdString() << " group " << group << " role " << role;
            }
        EXPECT_EQ(palette.color(QPalette::Active, QPalette::Text), Theme(mode).textPrimary);
    }
}

// A themed menu draws its ground and its chosen item in the theme's colours over a dark desktop,
// also when the desktop gives the program a style sheet that names menus.
TEST(MenuPaletteTest, AThemedMenuIsDrawnInTheThemeUnderADesktopStyleSheet) {
    // Palette and style sheet belong to the whole application and would leak into later tests. The
    // checks in the loop are EXPECT and not ASSERT, so a failure still reaches the lines that
    // restore them.
    const QPalette ownPalette = QApplication::palette();
    QApplication::setPalette(QPalette(QColor(30, 30, 30), QColor(20, 20, 20)));
    for (const char* sheet : {"", "QMenu { border: none; }"}) {
        qApp->setStyleSheet(QString::fromLatin1(sheet));
        for (const AppTheme mode : allAppThemes) {
            SCOPED_TRACE(rawValue(mode).toStdString() + " with style sheet '" + sheet + "'");
            QMenu menu;
            setMenuTheme(&menu, Theme(mode));
            menu.addAction(QStringLiteral("Check for Updates…"));
            menu.addSeparator();
            QAction* chosen = menu.addAction(QStringLiteral("Quit Skimbolt"));
            // The menu is never shown, so it has to be given its size here before item positions
            // and the grabbed image mean anything.
            menu.adjustSize();
            menu.setActiveAction(chosen);
            const QImage drawn = menu.grab().toImage();
            const QRect item = menu.actionGeometry(chosen);
            const QPalette palette = menuPalette(Theme(mode));
            // A point near the top right corner, inside the one-pixel border and away from the
            // labels, shows the bare ground.
            EXPECT_EQ(drawn.pixelColor(drawn.width() - 4, 4), palette.color(QPalette::Window));
            // Near the right end of the active item, past its text, only the selection colour is
            // left.
            EXPECT_EQ(drawn.pixelColor(item.right() - 2, item.center().y()), Theme(mode).accent);
        }
    }
    qApp->setStyleSheet(QString());
    QApplication::setPalette(ownPalette);
}

// A text field's own menu (Undo, Copy, Paste…) is drawn in the theme of the view it sits in,
// not in the desktop's colours: it was white under the dark theme.
TEST(MenuPaletteTest, ATextFieldsOwnMenuIsDrawnInTheTheme) {
    for (const AppTheme mode : allAppThemes) {
        QWidget view;
        setEnvironmentTheme(&view, mode);
        // The view owns both fields and deletes them at the end of each round.
        auto* line = new QLineEdit(QStringLiteral("text"), &view);
        auto* text = new QPlainTextEdit(QStringLiteral("text"), &view);
        useThemedContextMenu(line);
        useThemedContextMenu(text);
        view.show();
        for (QWidget* field : {static_cast<QWidget*>(line), static_cast<QWidget*>(text)}) {
            SCOPED_TRACE(rawValue(mode).toStdString() + " " + field->metaObject()->className());
            // The right button, as a user asks for the menu (a scroll area's goes to its viewport).
            QWidget* target = field == text ? text->viewport() : field;
            // The position is given in the target's own coordinates and again on the screen, as a
            // real mouse request carries both.
            QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(4, 4),
                                      target->mapToGlobal(QPoint(4, 4)));
            // sendEvent delivers at once and the handler opens the menu with popup, which does not
            // wait for a choice, so the menu is already up on the next line.
            QApplication::sendEvent(target, &request);
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // The menu is dereferenced from here on, so a missing one has to end the test.
            ASSERT_NE(menu, nullptr);
            ASSERT_GE(menu->actions().size(), 3) << "Qt's own entries";
            const QImage drawn = menu->grab().toImage();
            EXPECT_EQ(drawn.pixelColor(drawn.width() - 4, 4),
                      menuPalette(Theme(mode)).color(QPalette::Window));
            // Must be the last use of the menu, which deletes itself on closing. It also clears
            // the active popup, so the next field's lookup cannot find this one.
            menu->close();
        }
    }
}

}  // namespace
}  // namespace skimbolt
