/*
 * Drives an AddStep widget with a fake clock, a search that runs in place over files written for
 * the test, and simulated clicks and keys, then checks both what the widgets show and which
 * shortcuts were saved. The usual path is open(), type(), choose(), press() and a click on Add.
 * The order matters: choose() needs the results that type() brings up, and Add stays disabled
 * until a target is chosen and a combination is accepted. The expected names and their order rest
 * on the two files that SetUp() writes.
 */
#include "onboarding/add_step.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <cstdlib>

#include "core/key_recorder_view_model.h"
#include "onboarding/onboarding_view.h"
#include "platform/keyboard_layout.h"
#include "platform/linux/xdg_metadata_search.h"
#include "platform/linux/xkb_keyboard_layout.h"
#include "popover/key_recorder_view.h"
#include "popover/shortcut_warning_view.h"
#include "support/fake_clock.h"
#include "support/shortcut_items.h"
#include "support/view_model_fixture.h"
#include "support/widget_events.h"
#include "ui/field_box.h"
#include "ui/gradient_button.h"
#include "ui/system_colors.h"
#include "ui/themed_label.h"

namespace skimbolt {
namespace {

using namespace std::chrono_literals;
using Flags = KeyCombo::ModifierFlags;

constexpr uint16_t kKeyG = 5, kKeyH = 4;
const KeyCombo kCtrlG{kKeyG, Flags::control()};
const KeyCombo kAltH{kKeyH, Flags::option()};

// The search and the step have to see this fixture's own clock, because type() advances it after
// they are built. Tests keep their step in a local variable, so it is destroyed before the clock.
class AddStepTest : public testing::ViewModelTest {
protected:
    void SetUp() override {
        // The expected warnings name keys by letter, such as Ctrl+T for code 17, so the layout is
        // pinned and does not depend on the machine.
        setCurrentKeyboardLayout(XkbKeyboardLayout::fromNames("us"));
        apps = home.dataHome() + "/applications";
        homeDir = home.path() + "/home";
        // Both names contain "test", so that query gives one application and one file, while
        // "notes" reaches the file.
        testing::writeFile(apps + "/test-app.desktop",
                           "[Desktop Entry]\nType=Application\nName=Test App\nExec=true\n");
        testing::writeFile(homeDir + "/Documents/test notes.txt", "notes");
    }
    // The current layout is shared by the whole process, so it is put back to null for the tests
    // that follow.
    void TearDown() override { setCurrentKeyboardLayout(nullptr); }

    std::unique_ptr<AddStep> open() {
        // The last argument runs a search job at once on the calling thread, so results do not
        // depend on a worker thread's timing.
        auto* search =
            new TargetSearchService(XdgMetadataSearch::over(QStringList{apps}, homeDir, clock),
                                    clock, [](std::function<void()> job) { job(); });
        auto step = std::make_unique<AddStep>(model.get(), search, clock);
        // Qt reports a child as not visible while its window is hidden, so the isVisible() checks
        // need the step to be shown first.
        testing::showAt(step.get(), QSize(480, 560));
        return step;
    }
    void type(AddStep& step, const QString& text) {
        // setText() replaces the whole query, so a second call starts a new search and does not
        // append. The fake clock stands still unless it is advanced; after the 180 ms step,
        // processEvents() delivers what has been queued.
        step.searchField()->edit()->setText(text);
        clock.advance(180ms);
        QCoreApplication::processEvents();
    }
    QStringList results(AddStep& step) {
        QStringList names;
        for (const auto& result : step.search()->results()) names << result.name;
        return names;
    }
    void choose(AddStep& step, const QString& name) {
        const auto& found = step.search()->results();
        // The position in the result list is used as the index of the button, so this helper
        // relies on the buttons being in result order.
        const auto at = std::find_if(found.begin(), found.end(),
                                     [&](const SearchResult& r) { return r.name == name; });
        // A failed ASSERT leaves this helper but not the test that called it: a missing name is
        // reported, and the test goes on with nothing chosen.
        ASSERT_NE(at, found.end());
        testing::click(step.resultButtons().at(int(at - found.begin())));
    }
    // Hands the combination straight to the recorder, so it needs no keyboard focus. Recording is
    // started again on each call, which lets a test press a second combination after a refused
    // one.
    void press(AddStep& step, KeyCombo combo) {
        step.recorder()->startRecording();
        step.recorder()->handleKeyEvent(combo.keyCode, combo.modifiers);
    }

    testing::FakeClock clock;
    QString apps;
    QString homeDir;
};

TEST_F(AddStepTest, FindChooseRecordAndAddSavesTheShortcutAndStartsAgain) {
    auto step = open();
    EXPECT_EQ(step->count()->text(), "0 of 3");
    EXPECT_FALSE(step->shortcutsList()->isVisible());
    EXPECT_EQ(step->focusWidget(), step->searchField()->edit());

    // A query of blanks counts as no query: it must bring up no buttons.
    type(*step, "   ");
    EXPECT_TRUE(step->resultButtons().isEmpty());
    type(*step, "test");
    EXPECT_EQ(results(*step), (QStringList{"Test App", "test notes.txt"}));
    EXPECT_EQ(step->resultButtons().size(), 2);

    choose(*step, "Test App");
    EXPECT_FALSE(step->searchField()->isVisible());
    EXPECT_TRUE(step->keyCard()->isVisible());
    EXPECT_EQ(step->nameField()->text(), "Test App");
    EXPECT_FALSE(step->addButton()->isEnabled());  // nothing recorded yet
    // QAbstractButton::click() does nothing on a disabled button, so the model must still be empty
    // afterwards.
    step->addButton()->click();
    EXPECT_TRUE(model->shortcuts().empty());

    press(*step, KeyCombo{kKeyG, Flags()});  // no modifier: refused, Add stays off
    EXPECT_TRUE(step->recorder()->conflictMessage().has_value());
    EXPECT_FALSE(step->addButton()->isEnabled());
    press(*step, kCtrlG);
    EXPECT_TRUE(step->addButton()->isEnabled());

    step->nameField()->clear();  // an empty name falls back to the result's
    testing::click(step->addButton());
    // ASSERT and not EXPECT, because the next lines index into this vector.
    ASSERT_EQ(saved().shortcuts.size(), 1u);
    EXPECT_EQ(saved().shortcuts[0].name, "Test App");
    EXPECT_EQ(saved().shortcuts[0].keyCombo, kCtrlG);
    // From here to the focus check the step must be back in its opening state, ready for another
    // search without a click; the count and the list alone have moved on.
    EXPECT_FALSE(step->chosen());
    EXPECT_FALSE(step->recorder()->currentCombo());
    EXPECT_TRUE(step->searchField()->isVisible());
    EXPECT_TRUE(step->searchField()->text().isEmpty());
    EXPECT_TRUE(step->resultButtons().isEmpty());
    EXPECT_EQ(step->focusWidget(), step->searchField()->edit());
    EXPECT_EQ(step->count()->text(), "1 of 3");
    EXPECT_TRUE(step->shortcutsList()->isVisible());
    EXPECT_EQ(step->shortcutsTitle()->text(), "Your shortcuts · 1");
    EXPECT_EQ(step->shortcutRows(), 1);

    // A combination already bound is refused for the next one.
    type(*step, "notes");
    choose(*step, "test notes.txt");
    press(*step, kCtrlG);
    EXPECT_FALSE(step->addButton()->isEnabled());
    // A name of blanks is kept as typed.
    step->nameField()->setText("  ");
    // Alt+H is free, so Add comes on again after the refusal. The two blanks are saved untrimmed,
    // unlike the cleared name above, which was replaced by "Test App".
    press(*step, kAltH);
    testing::click(step->addButton());
    ASSERT_EQ(saved().shortcuts.size(), 2u);
    EXPECT_EQ(saved().shortcuts[1].name, "  ");
    EXPECT_EQ(saved().shortcuts[1].keyCombo, kAltH);
}

// The step warns as the add screen does: Ctrl+T is New Tab in most applications, and Shift+T
// brings Ctrl+Shift+T as its hide key when Ctrl hides. It advises and does not block.
TEST_F(AddStepTest, ArrowsAndReturnPickAResultAndReturnInTheNameAdds) {
    auto step = open();
    // Qt gives keyboard focus to a widget in the active window, so the window is activated before
    // the search field is focused and keys are sent.
    QApplication::setActiveWindow(step.get());
    step->searchField()->edit()->setFocus(Qt::OtherFocusReason);
    type(*step, "test");
    ASSERT_EQ(results(*step), (QStringList{"Test App", "test notes.txt"}));
    // The first Down lands on "Test App" and the second on "test notes.txt", which Return then
    // chooses. A step that began with the first result already selected would end elsewhere.
    testing::typeKey(step.get(), Qt::Key_Down);
    testing::typeKey(step.get(), Qt::Key_Down);
    testing::typeKey(step.get(), Qt::Key_Return);
    ASSERT_TRUE(step->chosen());
    EXPECT_EQ(step->nameField()->text(), "test notes.txt");

    // The combination comes before Return in the name field, since Add is disabled without one.
    press(*step, kCtrlG);
    step->nameField()->setFocus(Qt::OtherFocusReason);
    testing::typeKey(step.get(), Qt::Key_Return);
    ASSERT_EQ(saved().shortcuts.size(), 1u);
    EXPECT_EQ(saved().shortcuts[0].name, "test notes.txt");
}

TEST_F(AddStepTest, AnEverydayApplicationCommandIsWarnedAbout) {
    constexpr uint16_t kKeyT = 17;
    // The second and third cases press the same Shift+T and differ in the hide modifier alone:
    // with it the hide key becomes Ctrl+Shift+T and is warned about, without it nothing shows. The
    // last case adds Alt to Ctrl+T, which is enough to drop the warning.
    const struct {
        std::optional<uint32_t> hideModifier;
        KeyCombo pressed;
        const char* warning;  // how it starts; none when no warning shows
    } cases[] = {
        {std::nullopt, {kKeyT, Flags::control()}, "Ctrl+T is “New Tab” in most apps."},
        {4, {kKeyT, Flags::shift()}, "Its hide key Ctrl+Shift+T is “New Tab” in most apps."},
        {std::nullopt, {kKeyT, Flags::shift()}, nullptr},
        {std::nullopt, {kKeyT, Flags::of({Flags::control(), Flags::option()})}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pressed.longDisplayString().toStdString());
        // Written in each case, null included, because the model is shared by the whole loop: the
        // third case would otherwise still have the 4 of the second. It is set before open(), so
        // the step is built with it.
        model->config().hideModifierRaw = c.hideModifier;
        auto step = open();
        type(*step, "test");
        choose(*step, "Test App");
        EXPECT_FALSE(step->warning()->isVisible());
        press(*step, c.pressed);
        // The combination must be accepted even where a warning is expected, and Add must be
        // enabled in all four cases.
        ASSERT_EQ(step->recorder()->currentCombo(), c.pressed);
        EXPECT_TRUE(step->addButton()->isEnabled());
        EXPECT_EQ(step->warning()->isVisible(), c.warning != nullptr);
        if (c.warning) {
            // The table holds just the opening sentence, so the wording after it may change
            // without breaking this test.
            EXPECT_TRUE(step->warning()->label()->text().startsWith(QString::fromUtf8(c.warning)))
                << step->warning()->label()->text().toStdString();
        }
    }
}

TEST_F(AddStepTest, ClearingTheChoiceReturnsToTheSearchAsItWas) {
    auto step = open();
    type(*step, "test");
    choose(*step, "Test App");
    step->nameField()->setText("Typed");
    press(*step, kCtrlG);
    // An Add empties the search, but clearing keeps the query and both results, so the next
    // choose() works without another type().
    step->clearButton()->click();
    EXPECT_FALSE(step->chosen());
    EXPECT_FALSE(step->recorder()->currentCombo());
    EXPECT_EQ(step->searchField()->text(), "test");
    EXPECT_EQ(step->resultButtons().size(), 2);
    EXPECT_TRUE(step->searchField()->isVisible());
    choose(*step, "test notes.txt");  // the next choice replaces the typed name
    EXPECT_EQ(step->nameField()->text(), "test notes.txt");
}

TEST_F(AddStepTest, TheCountStopsAtThreeWhileTheListCountsAll) {
    std::vector<ShortcutItem> five;
    // The key codes run from 5 to 9, so the five shortcuts have five different combinations.
    for (int i = 0; i < 5; ++i)
        five.push_back(testing::shortcutItem(QString("S%1").arg(i), apps + "/test-app.desktop",
                                             ShortcutItem::TargetType::application,
                                             KeyCombo{uint16_t(kKeyG + i), Flags::control()}));
    // Set before open(), so the count, the list and the capsules have to be right from
    // construction and not through a later change.
    model->setShortcuts(five);
    auto step = open();
    EXPECT_EQ(step->count()->text(), "3 of 3 \u2713");
    EXPECT_EQ(step->count()->currentBrush().color(), systemGreen());
    EXPECT_EQ(step->shortcutsTitle()->text(), "Your shortcuts · 5");
    // All three capsules lit from the start: the gradient's pink at the first's left end.
    const QImage capsules = step->progressCapsules()->grab().toImage();
    // A point 3 pixels in at half height lies inside the first capsule. High red with low green
    // tells the pink from a grey; the bounds are loose, so small differences in drawing do not
    // matter.
    const QColor lit = capsules.pixelColor(3, capsules.height() / 2);
    EXPECT_GT(lit.red(), 200);
    EXPECT_LT(lit.green(), 120);
    EXPECT_EQ(step->shortcutRows(), 5);
    // Five rows may not push the list past 100 plus a gap of 6 and the title, so its height has an
    // upper bound.
    EXPECT_LE(step->shortcutsList()->height(), 100 + 6 + step->shortcutsTitle()->height());
    EXPECT_EQ(AddStep::countText(2), "2 of 3");
}

// With a thousand shortcuts an Add makes one row and keeps the others; the list the view model
// shows and saves never holds the new shortcut without its name and keys.
TEST_F(AddStepTest, AnAddAmongAThousandShortcutsMakesOneRowAndNoHalfMadeShortcut) {
    std::vector<ShortcutItem> many;
    // Codes repeat after 40 items, so many of these shortcuts share a combination. All of them use
    // three modifiers, which leaves plain Ctrl+G free for the Add below.
    const Flags three = Flags::of({Flags::control(), Flags::option(), Flags::shift()});
    for (int i = 0; i < 1000; ++i)
        many.push_back(testing::shortcutItem(QString("S%1").arg(i), apps + "/test-app.desktop",
                                             ShortcutItem::TargetType::application,
                                             KeyCombo{uint16_t(i % 40), three}));
    for (ShortcutItem& shortcut : many) shortcut.createdAt = QDateTime::currentDateTimeUtc();
    model->setShortcuts(many);
    auto step = open();
    ASSERT_EQ(step->shortcutRows(), 1000);
    // A QPointer turns null when its widget is destroyed. That tells a kept row from a new one,
    // which a bare address could not do, since a new widget may be given the old address.
    const QPointer<QWidget> first = step->shortcutRow(0), fifth = step->shortcutRow(5);
    QStringList halfMade;
    // Looks at the list at each change signal, so a shortcut that lacks its keys for just a moment
    // is caught as well. With the step as context object, the connection ends when the step is
    // destroyed.
    QObject::connect(model.get(), &ShortcutListViewModel::shortcutsChanged, step.get(), [&] {
        for (const ShortcutItem& shortcut : model->shortcuts())
            if (!shortcut.keyCombo) halfMade << shortcut.name;
    });

    type(*step, "notes");
    choose(*step, "test notes.txt");
    press(*step, kCtrlG);
    testing::click(step->addButton());
    EXPECT_TRUE(halfMade.isEmpty()) << halfMade.join(", ").toStdString();
    ASSERT_EQ(saved().shortcuts.size(), 1001u);
    EXPECT_EQ(saved().shortcuts.back().keyCombo, kCtrlG);
    EXPECT_EQ(step->shortcutRows(), 1001);
    EXPECT_TRUE(first && step->shortcutRow(0) == first) << "the rows already there are kept";
    EXPECT_EQ(step->shortcutsTitle()->text(), "Your shortcuts · 1001");

    // A changed shortcut remakes its own row; a removed one takes only its row away.
    ShortcutItem renamed = model->shortcuts()[5];
    renamed.name = "Renamed";
    model->updateShortcut(renamed);
    // No events are processed in between, so the old row must be gone by the time updateShortcut()
    // returns.
    EXPECT_FALSE(fifth) << "the renamed row is made again";
    EXPECT_NE(step->shortcutRow(5)->findChild<ThemedLabel*>(), nullptr);
    EXPECT_EQ(step->shortcutRow(5)->findChild<ThemedLabel*>()->text(), "Renamed");
    // This row should move from index 1 to index 0 when the first shortcut is erased, and it must
    // stay the same widget.
    const QPointer<QWidget> second = step->shortcutRow(1);
    std::vector<ShortcutItem> fewer = model->shortcuts();
    fewer.erase(fewer.begin());
    model->setShortcuts(fewer);
    EXPECT_FALSE(first);
    EXPECT_TRUE(second && step->shortcutRow(0) == second);
    EXPECT_EQ(step->shortcutRows(), 1000);
}

// Both phases in every theme; with SKIMBOLT_SCREENSHOTS set to a folder the pictures are kept
// there to be looked at.
TEST_F(AddStepTest, BothPhasesRenderInEveryTheme) {
    model->setShortcuts({testing::shortcutItem("Test App", apps + "/test-app.desktop",
                                               ShortcutItem::TargetType::application, kAltH)});
    const QString folder = qEnvironmentVariable("SKIMBOLT_SCREENSHOTS");
    for (const AppTheme mode : {AppTheme::dark, AppTheme::light, AppTheme::brand}) {
        SCOPED_TRACE(rawValue(mode).toStdString());
        // In the onboarding window, on its background.
        model->setTheme(mode);
        // Read while the window is being built, so it is set just before and removed just after;
        // otherwise it would leak into later tests. The cast below confirms that this value opens
        // the add step.
        setenv("SK_ONBOARD_STEP", "1", 1);
        OnboardingServices services;
        services.clock = &clock;
        // The same in-place search as in open(), given as a factory because here the window builds
        // the step.
        services.makeSearch = [this] {
            return new TargetSearchService(
                XdgMetadataSearch::over(QStringList{apps}, homeDir, clock), clock,
                [](std::function<void()> job) { job(); });
        };
        OnboardingView window(model.get(), {}, services);
        unsetenv("SK_ONBOARD_STEP");
        testing::showAt(&window, QSize(480, 640));
        auto* step = qobject_cast<AddStep*>(window.stepWidget());
        ASSERT_NE(step, nullptr);
        type(*step, "test");
        const QImage searching = window.grab().toImage();
        choose(*step, "test notes.txt");
        EXPECT_DOUBLE_EQ(step->addButton()->drawnOpacity(), 0.5);
        // Taken with a result chosen but no combination recorded. Comparing it with the later
        // picture shows that the change of opacity really reaches the screen.
        const QImage dimmed = window.grab().toImage();
        press(*step, kCtrlG);
        EXPECT_DOUBLE_EQ(step->addButton()->drawnOpacity(), 1);
        // The field and the taller button share one middle line.
        EXPECT_NEAR(step->addButton()->geometry().center().y(),
                    step->recorderView()->geometry().center().y(), 1);
        const QImage binding = window.grab().toImage();
        EXPECT_NE(dimmed, binding);
        // The pictures are grabbed before this test, so the painting is exercised even when
        // nothing is saved.
        if (folder.isEmpty()) continue;
        searching.save(QStringLiteral("%1/add-searching-%2.png").arg(folder, rawValue(mode)));
        binding.save(QStringLiteral("%1/add-binding-%2.png").arg(folder, rawValue(mode)));
    }
}

}  // namespace
}  // namespace skimbolt
