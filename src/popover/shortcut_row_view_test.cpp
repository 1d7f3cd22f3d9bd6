/*
 * Exercises the shortcut row and its neighbours (hover style, delete bar, themed label, update
 * banner) by sending events to real widgets and reading back texts, geometry and rendered pixels.
 * RowTest supplies a themed parent and rows whose callbacks increment counters, so a test sees
 * which action ran by comparing counts. GoogleTest builds a new fixture for each test, so the
 * counters start at zero. Where sizes or elided text matter, the widgets are shown or resized
 * before they are read.
 */
#include "popover/shortcut_row_view.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMenu>
#include <algorithm>
#include <memory>

#include "platform/linux/xkb_keyboard_layout.h"
#include "popover/delete_confirm_bar.h"
#include "popover/update_banner.h"
#include "support/shortcut_items.h"
#include "support/widget_events.h"
#include "ui/capsule_button.h"
#include "ui/drawing.h"
#include "ui/hover_row_style.h"
#include "ui/key_combo_badge_view.h"
#include "ui/themed_label.h"

namespace skimbolt {
namespace {

using Flags = KeyCombo::ModifierFlags;
using testing::click;
using testing::hoverEnter;
using testing::hoverLeave;
using testing::mousePress;
using testing::mouseRelease;
using testing::render;
using testing::showAt;

class RowTest : public ::testing::Test {
protected:
    // A fixed layout keeps key texts such as "Ctrl+1" from varying with the keyboard layout of the
    // machine that runs the tests.
    void SetUp() override { setCurrentKeyboardLayout(XkbKeyboardLayout::fromNames("us")); }
    void TearDown() override { setCurrentKeyboardLayout(nullptr); }

    // The target path is "/nonexistent/" plus the name, so the item is not tied to a real file.
    static ShortcutItem item(const QString& name, std::optional<KeyCombo> combo = std::nullopt) {
        return testing::shortcutItem(name, QStringLiteral("/nonexistent/") + name,
                                     ShortcutItem::TargetType::file, combo);
    }

    // The returned parent owns the rows added to it, so pointers from row() are valid only while
    // it lives. Zero margins let a single row fill the full width, and the theme set here is the
    // one its children pick up.
    std::unique_ptr<QWidget> host(AppTheme mode, int width = 340) {
        auto parent = std::make_unique<QWidget>();
        auto* layout = new QHBoxLayout(parent.get());
        layout->setContentsMargins(0, 0, 0, 0);
        setEnvironmentTheme(parent.get(), mode);
        parent->resize(width, 40);
        return parent;
    }

    int opens = 0, edits = 0, deletes = 0;
    // The parent must already have a layout, as one from host() does. The callbacks capture the
    // fixture, so each row of a test counts into the same three counters.
    ShortcutRowView* row(QWidget* parent, const ShortcutItem& i) {
        auto* r = new ShortcutRowView(
            i, [this] { ++opens; }, [this] { ++edits; }, [this] { ++deletes; }, parent);
        parent->layout()->addWidget(r);
        return r;
    }
};

TEST_F(RowTest, BadgeShowsTheOpeningComboInShortForm) {
    // The second case names command before shift, yet expects "Shift+Super": the order of the text
    // does not follow the order in which the flags are given.
    const struct {
        KeyCombo combo;
        const char* text;
    } cases[] = {
        {KeyCombo{40, Flags::of({Flags::control(), Flags::option()})}, "Ctrl+Alt+K"},
        {KeyCombo{96, Flags::of({Flags::command(), Flags::shift()})}, "Shift+Super+F5"},
    };
    for (const auto& c : cases) {
        KeyComboBadgeView badge(c.combo);
        EXPECT_EQ(badge.text(), QString::fromUtf8(c.text));
        const QFontMetricsF metrics(KeyComboBadgeView::badgeFont());
        // The width is the text's advance plus 14 pixels; the tolerance of 1 absorbs rounding of
        // fractional font metrics.
        EXPECT_NEAR(badge.sizeHint().width(), metrics.horizontalAdvance(badge.text()) + 14, 1);
    }
    // The badge reads its colours from the environment.
    auto parent = host(AppTheme::light);
    auto* badge = new KeyComboBadgeView(cases[0].combo, parent.get());
    badge->resize(badge->sizeHint());
    const QImage image = render(badge);
    // Sampled near the left edge at half height, where background and not text is expected. rgb()
    // leaves alpha out of the comparison.
    EXPECT_EQ(image.pixelColor(3, badge->height() / 2).rgb(), Theme(AppTheme::light).surface.rgb());
}

TEST_F(RowTest, BadgeOnlyForTheOpeningCombination) {
    auto parent = host(AppTheme::brand);
    ShortcutItem hideOnly = item(QStringLiteral("Hide only"));
    // The same combination as the "Mail" row has, but in the hide field, so the missing badge can
    // only come from which field is filled.
    hideOnly.hideKeyCombo = KeyCombo{18, Flags::control()};
    auto* withCombo =
        row(parent.get(), item(QStringLiteral("Mail"), KeyCombo{18, Flags::control()}));
    auto* without = row(parent.get(), hideOnly);
    ASSERT_NE(withCombo->badge(), nullptr);
    EXPECT_EQ(withCombo->badge()->text(), QStringLiteral("Ctrl+1"));
    EXPECT_EQ(without->badge(), nullptr);
}

TEST_F(RowTest, LongNameIsElidedInTheMiddleAndTheBadgeStaysWhole) {
    auto parent = host(AppTheme::dark, 300);
    const QString name = QStringLiteral("Quarterly planning spreadsheet for the whole team 2026");
    auto* r =
        row(parent.get(), item(name, KeyCombo{40, Flags::of({Flags::control(), Flags::option()})}));
    showAt(parent.get(), QSize(300, 40));
    const QString shown = r->nameLabel()->shownText();
    EXPECT_NE(shown, name);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Quarterly"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("2026"))) << shown.toStdString();
    // 0x2026 is the code point of the ellipsis; its likeness to the year at the end of the name is
    // a coincidence.
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_EQ(r->badge()->width(), r->badge()->sizeHint().width());
    // QRect::right() is left + width - 1, so the row's last pixel is width - 1, and the layout's
    // right margin takes 10 more: in a row 300 wide the badge ends at 289.
    EXPECT_EQ(r->badge()->geometry().right(), r->width() - 1 - 10) << "badge at the right inset";
}

TEST_F(RowTest, HoverFillsTheRowAndAClickAnywhereOpens) {
    auto parent = host(AppTheme::light);
    auto* r = row(parent.get(), item(QStringLiteral("Mail"), KeyCombo{18, Flags::control()}));
    showAt(parent.get(), QSize(340, 40));
    // Mid-width at y = 1 lies inside the 7 pixel top margin and away from the rounded corners, so
    // only the hover fill can colour it.
    const QPoint corner(r->width() / 2, 1);
    EXPECT_EQ(render(r).pixelColor(corner).alpha(), 0);
    hoverEnter(r);
    EXPECT_EQ(render(r).pixelColor(corner), Theme(AppTheme::light).surfaceHover);
    hoverLeave(r);
    EXPECT_EQ(render(r).pixelColor(corner).alpha(), 0);

    // The gap between the name and the badge, and the name itself, both open.
    click(r, QPointF(r->width() * 0.6, r->height() / 2.0));
    click(r, QPointF(40, r->height() / 2.0));
    EXPECT_EQ(opens, 2);
    // A press that leaves the row before release is no click.
    mousePress(r, QPointF(40, 10));
    // The row is 40 high, so y = 200 fails the release handler's rect test and the count stays at
    // 2.
    mouseRelease(r, QPointF(40, 200));
    EXPECT_EQ(opens, 2);
    EXPECT_EQ(edits + deletes, 0);
}

TEST_F(RowTest, ContextMenuOffersOpenEditDelete) {
    auto parent = host(AppTheme::brand);
    auto* r = row(parent.get(), item(QStringLiteral("Mail")));
    // Made without a parent, so the test owns the menu and must delete it.
    std::unique_ptr<QMenu> menu(r->makeContextMenu());
    const auto actions = menu->actions();
    // The separator is an action too, which makes four and puts Delete at index 3.
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Open"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Edit…"));
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_EQ(actions[3]->text(), QStringLiteral("Delete"));
    actions[3]->trigger();
    actions[1]->trigger();
    actions[0]->trigger();
    EXPECT_EQ(deletes, 1);
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(opens, 1);

    // The menu takes the popover's theme, not the desktop's.
    for (const AppTheme mode : {AppTheme::light, AppTheme::dark}) {
        auto themed = host(mode);
        auto* other = row(themed.get(), item(QStringLiteral("Notes")));
        std::unique_ptr<QMenu> shown(other->makeContextMenu());
        // One expectation covers both modes: the window colour must be light exactly when the mode
        // is light.
        EXPECT_EQ(shown->palette().color(QPalette::Window).lightness() > 128,
                  mode == AppTheme::light);
        EXPECT_EQ(shown->palette().color(QPalette::WindowText), Theme(mode).textPrimary);
        // Delete is written in red, the other entries are not.
        shown->adjustSize();
        const QImage drawn = shown->grab().toImage();
        const auto redPixels = [&](QAction* action) {
            const QRect area = shown->actionGeometry(action);
            int red = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QColor c = drawn.pixelColor(x, y);
                    // The menu's red (229, 72, 77) passes all three limits. A grey never can,
                    // since its equal channels cannot be above 180 and below 130 at once, so
                    // neutral text and background count as zero.
                    red += c.red() > 180 && c.green() < 130 && c.blue() < 130;
                }
            return red;
        };
        // Only a minimum is asked for, because the number of fully red pixels depends on the font
        // and on how glyph edges are blended.
        EXPECT_GT(redPixels(shown->actions()[3]), 10) << rawValue(mode).toStdString();
        EXPECT_EQ(redPixels(shown->actions()[0]), 0) << rawValue(mode).toStdString();
    }

    // A menu that outlives its row does nothing.
    std::unique_ptr<QMenu> orphan(r->makeContextMenu());
    // The menu has no parent, so it survives this delete. Its actions then find the guarded row
    // pointer null, and opens keeps the 1 from the earlier trigger.
    delete r;
    orphan->actions()[0]->trigger();
    EXPECT_EQ(opens, 1);
}

TEST(HoverRowStyleTest, HighlightWhileHoveredOrPressed) {
    const Theme light(AppTheme::light), brand(AppTheme::brand);
    // With neither flag there is no fill at all; either flag alone gives the same colour, and both
    // together do not add up to a stronger one.
    EXPECT_FALSE(HoverRowStyle::fill(light, false, false));
    EXPECT_EQ(HoverRowStyle::fill(light, true, false), QColor(233, 233, 238));
    EXPECT_EQ(HoverRowStyle::fill(light, false, true), QColor(233, 233, 238));
    QColor white(Qt::white);
    white.setAlphaF(0.11f);
    EXPECT_EQ(HoverRowStyle::fill(brand, true, true), white);

    // The highlight covers the row's padding, not only its content.
    QWidget parent;
    setEnvironmentTheme(&parent, AppTheme::light);
    auto* button = new HoverRowButton(&parent);
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->addWidget(
        new ThemedLabel(QStringLiteral("Safari"), QFont(), ThemedLabel::role(&Theme::textPrimary)));
    showAt(&parent, QSize(200, 40));
    // The parent has no layout, so the button must be sized by hand.
    button->resize(200, 30);
    // y = 2 is inside the 6 pixel top margin, above the label, so the sample shows whether the
    // padding is filled too.
    const QPoint padding(button->width() / 2, 2);
    EXPECT_EQ(render(button).pixelColor(padding).alpha(), 0);
    // No hover event comes before this press, so the fill can only stem from the pressed state.
    // The release precedes hoverEnter for the same reason: the next check then rests on hovering
    // alone.
    mousePress(button, QPointF(20, 15));
    EXPECT_EQ(render(button).pixelColor(padding), QColor(233, 233, 238)) << "pressed, not hovered";
    mouseRelease(button, QPointF(20, 15));
    hoverEnter(button);
    EXPECT_EQ(render(button).pixelColor(padding), QColor(233, 233, 238));
    hoverLeave(button);
    EXPECT_EQ(render(button).pixelColor(padding).alpha(), 0);
}

TEST_F(RowTest, DeleteConfirmBarAsksAndReports) {
    int confirmed = 0, kept = 0;
    // The straight quotes in the name must come through unchanged inside the curly ones of the
    // question.
    const QString name = QStringLiteral("My \"quoted\" file");
    DeleteConfirmBar bar(
        item(name), Theme(AppTheme::dark), [&] { ++confirmed; }, [&] { ++kept; });
    EXPECT_EQ(bar.questionLabel()->text(), QStringLiteral("Delete “My \"quoted\" file”?"));
    EXPECT_EQ(bar.keepButton()->text(), QStringLiteral("Keep"));
    EXPECT_EQ(bar.deleteButton()->text(), QStringLiteral("Delete"));
    EXPECT_EQ(bar.deleteButton()->fillBrush().color(), QColor(229, 72, 77));
    EXPECT_EQ(bar.keepButton()->fillBrush().color(), Theme(AppTheme::dark).surfaceHover);
    // Keep is clicked first, so a confirmed count still at 0 shows that it does not delete.
    bar.keepButton()->click();
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(confirmed, 0);
    bar.deleteButton()->click();
    EXPECT_EQ(confirmed, 1);
}

TEST_F(RowTest, TheDeleteBarCutsTheSentenceAtItsEndKeepingTheNamesStart) {
    // The name ends in a recognisable word. Cutting in the middle, as the row does, would keep
    // that word, so an ellipsis as the last character shows that the end was cut.
    const QString name = QStringLiteral("A very long shortcut name for the terminal ") +
                         QString(40, QChar('x')) + QStringLiteral(" Terminal");
    QWidget host;
    auto* bar = new DeleteConfirmBar(item(name), Theme(AppTheme::light), {}, {}, &host);
    bar->setFixedWidth(344);
    host.resize(360, 120);
    host.show();
    // Lets pending show and layout events run, so that the label has its final width before its
    // text is read.
    QCoreApplication::processEvents();
    const QString shown = bar->questionLabel()->shownText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Delete “A very"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    // The advance is fractional while the widget's width is whole, hence the extra pixel.
    EXPECT_LE(QFontMetricsF(bar->questionLabel()->font()).horizontalAdvance(shown),
              bar->questionLabel()->width() + 1);
    // The note wraps instead of ending mid-word.
    const auto labels = bar->findChildren<ThemedLabel*>();
    const auto note = std::find_if(labels.begin(), labels.end(),
                                   [](ThemedLabel* l) { return l->text().startsWith("Its key"); });
    // Stops the test here if no label matched, since the next line dereferences the iterator.
    ASSERT_NE(note, labels.end());
    EXPECT_TRUE((*note)->wordWrap());
}

TEST_F(RowTest, TheDeleteBarShowsANameOfCommonLengthWhole) {
    QWidget host;
    auto* bar =
        new DeleteConfirmBar(item("meeting-notes.md"), Theme(AppTheme::dark), {}, {}, &host);
    bar->setFixedWidth(344);
    host.resize(360, 120);
    host.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->questionLabel()->shownText(), QStringLiteral("Delete “meeting-notes.md”?"));
    // The buttons stay whole inside the bar.
    for (QWidget* button :
         {static_cast<QWidget*>(bar->keepButton()), static_cast<QWidget*>(bar->deleteButton())}) {
        // mapTo gives the button's position in the bar's own coordinates, which also holds if the
        // button sits inside a nested widget.
        EXPECT_TRUE(bar->rect().contains(QRect(button->mapTo(bar, QPoint()), button->size())));
        EXPECT_GE(button->width(), button->sizeHint().width());
    }
}

TEST_F(RowTest, AMegabyteNameIsMeasuredAndShownInBoundedTime) {
    // Five megabytes of name: sizing and eliding read only the ends.
    const QString name = QString(5 * 1024 * 1024, QChar('n'));
    ThemedLabel label(name, uiFont(13), ThemedLabel::role(&Theme::textPrimary));
    label.setElideMode(Qt::ElideMiddle);
    label.resize(200, 20);
    EXPECT_LT(label.sizeHint().width(), 20000);
    EXPECT_LE(label.shownText().size(), 200);
    EXPECT_EQ(label.text().size(), name.size()) << "the text itself is kept whole";

    // Wrapped, as in a message that quotes the name: laid out from its first lines only.
    ThemedLabel wrapped(QStringLiteral("name ").repeated(1024 * 1024), uiFont(11),
                        ThemedLabel::role(&Theme::textSecondary));
    wrapped.setWordWrap(true);
    wrapped.resize(300, 20);
    EXPECT_LT(wrapped.sizeHint().width(), 20000);
    EXPECT_LT(wrapped.heightForWidth(300), 1000);
    EXPECT_LE(wrapped.shownText().size(), 1000);
    EXPECT_TRUE(wrapped.shownText().endsWith(QChar(0x2026)));
    // A message of ordinary length is shown whole.
    wrapped.setText(QStringLiteral("Its key is free again."));
    EXPECT_EQ(wrapped.shownText(), wrapped.text());
}

TEST(UpdateBannerTest, ShowsTheVersionAndBrightensOnHover) {
    int downloads = 0;
    QWidget parent;
    setEnvironmentTheme(&parent, AppTheme::dark);
    auto* banner = new UpdateBanner(
        QStringLiteral("2.4.1"), [&] { ++downloads; }, &parent);
    EXPECT_EQ(banner->version(), QStringLiteral("2.4.1"));
    // At rest the alpha is 0.16 * 0.7 = 0.112, and under the pointer 0.16. The gap of 0.048 is
    // wider than the tolerance of 0.01, so the two states cannot be confused.
    EXPECT_NEAR(banner->backgroundColor().alphaF(), 0.16 * 0.7, 0.01);
    hoverEnter(banner);
    EXPECT_NEAR(banner->backgroundColor().alphaF(), 0.16, 0.01);
    // rgb() ignores alpha, so this compares the hue alone, apart from the opacity checked above.
    EXPECT_EQ(banner->backgroundColor().rgb(), orangeAccent().rgb());
    click(banner, QPointF(30, 5));
    EXPECT_EQ(downloads, 1) << "a click anywhere on the banner";
}

}  // namespace
}  // namespace skimbolt
