/*
 * Drives the add and edit screen the way a user does, with clicks, typed text and recorded keys,
 * and checks what it shows, what it saves and where it leads. The fixture writes a small
 * applications directory and home directory, and open() shows a view whose search covers just
 * those. Searches run inline on a fake clock, so results appear only after the clock is advanced.
 * The view changes the fixture's route and shortcut model, and the tests read the outcome from the
 * route, the saved shortcuts and the registered key combinations.
 */
#include "popover/add_shortcut_inline_view.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>

#include "core/key_recorder_view_model.h"
#include "platform/keyboard_layout.h"
#include "platform/linux/xdg_metadata_search.h"
#include "platform/linux/xkb_keyboard_layout.h"
#include "popover/popover_header.h"
#include "popover/result_list.h"
#include "popover/result_row.h"
#include "support/fake_clock.h"
#include "support/qt_print.h"
#include "support/shortcut_items.h"
#include "support/view_model_fixture.h"
#include "support/widget_events.h"
#include "ui/field_box.h"
#include "ui/gradient_button.h"
#include "ui/progress_spinner.h"
#include "ui/segmented_picker.h"
#include "ui/themed_label.h"

namespace skimbolt {
namespace {

using namespace std::chrono_literals;
using Flags = KeyCombo::ModifierFlags;
using Type = ShortcutItem::TargetType;

constexpr uint16_t kKeyG = 5, kKeyS = 1, kKeyH = 4;
const KeyCombo kCtrlG{kKeyG, Flags::control()};
const KeyCombo kCtrlH{kKeyH, Flags::control()};

class AddScreenTest : public testing::ViewModelTest {
protected:
    // A fixed US layout keeps texts such as "Ctrl + G" the same on a machine with another
    // keyboard. Both launchers, the note and the Templates folder have names beginning with "te",
    // ignoring case, so one search text can tell the scopes apart and would also reveal the hidden
    // launcher.
    void SetUp() override {
        setCurrentKeyboardLayout(XkbKeyboardLayout::fromNames("us"));
        apps = home.dataHome() + "/applications";
        homeDir = home.path() + "/home";
        testing::writeFile(apps + "/test-app.desktop",
                           "[Desktop Entry]\nType=Application\nName=Test App\nExec=true\n");
        testing::writeFile(apps + "/hidden.desktop",
                           "[Desktop Entry]\nType=Application\nName=Test Helper\nExec=true\n"
                           "NoDisplay=true\n");
        testing::writeFile(homeDir + "/Documents/test notes.txt", "notes");
        QDir().mkpath(homeDir + "/Templates");
    }
    // The layout is set outside the fixture, so it would otherwise carry over into the next test
    // in the process.
    void TearDown() override { setCurrentKeyboardLayout(nullptr); }

    // Returns the screen already shown, so its form has been filled from `editing` or `prefill`
    // before the caller looks at it. The route binding captures the fixture, so the view must not
    // outlive it; the tests keep it as a local.
    std::unique_ptr<AddShortcutInlineView> open(std::optional<ShortcutItem> editing = {},
                                                std::optional<QUrl> prefill = {}) {
        // Not deleted here, as the view takes the service over. The job runner calls each job on
        // the spot, so no test has to wait for a worker thread.
        auto* search =
            new TargetSearchService(XdgMetadataSearch::over(QStringList{apps}, homeDir, clock),
                                    clock, [](std::function<void()> job) { job(); });
        auto view = std::make_unique<AddShortcutInlineView>(
            model.get(), editing, prefill,
            PopoverRouteBinding{[this] { return route; },
                                [this](const PopoverRoute& r) { route = r; }},
            nullptr, search);
        testing::showAt(view.get(), QSize(360, 560));
        return view;
    }
    // Replaces the field's text, then steps the fake clock far enough for the delayed search to
    // start. Real time does not move this clock, so without the step the list would not follow the
    // text.
    void type(AddShortcutInlineView& view, const QString& text) {
        view.searchField()->edit()->setText(text);
        clock.advance(180ms);
        QCoreApplication::processEvents();
    }
    // Lists the results in display order as "name · detail", so a comparison checks order and
    // caption together.
    QStringList rows(AddShortcutInlineView& view) {
        QStringList out;
        for (ResultRow* row : view.list()->rows())
            out << row->result().name + " · " + row->detailLabel()->text();
        return out;
    }
    // Gives the first row with exactly this name, or null when there is none, so the search must
    // have run before a click on it.
    ResultRow* row(AddShortcutInlineView& view, const QString& name) {
        for (ResultRow* r : view.list()->rows())
            if (r->result().name == name) return r;
        return nullptr;
    }
    // Feeds the recorder directly, so the outcome does not depend on which widget has the focus.
    // An accepted combination ends the recording, a refused one leaves it running.
    void press(AddShortcutInlineView& view, KeyCombo combo) {
        view.recorder()->startRecording();
        view.recorder()->handleKeyEvent(combo.keyCode, combo.modifiers);
    }
    // Asks the registrations themselves, not the model or the saved shortcuts. Key code and
    // modifiers must both match, so Ctrl+Shift+G does not count as Ctrl+G.
    bool registered(KeyCombo combo) const {
        const auto keys = center.combos();
        return std::find(keys.begin(), keys.end(),
                         std::pair{combo.keyCode, combo.modifiers.rawValue}) != keys.end();
    }
    // Fills fields that the form does not offer: sort order, creation time and browser. An edit
    // that built a new shortcut instead of changing the stored one would lose them and fail a
    // comparison of the whole item.
    ShortcutItem stored(const QString& name, std::optional<KeyCombo> key,
                        std::optional<KeyCombo> hide = {}) {
        ShortcutItem s =
            testing::shortcutItem(name, apps + "/test-app.desktop", Type::application, key, hide);
        s.sortOrder = 7;
        s.createdAt = QDateTime::fromSecsSinceEpoch(1780000000, Qt::UTC);
        s.browserBundleID = "org.example.browser";
        return s;
    }

    testing::FakeClock clock;
    // Starts on the add screen. A refused save leaves it there, which is how the tests tell
    // refusal from success.
    PopoverRoute route = PopoverRoute::add();
    QString apps;
    QString homeDir;
};

TEST_F(AddScreenTest, SearchesApplicationsThenFilesAndFolders) {
    auto view = open();
    EXPECT_TRUE(view->searchPage()->isVisible());
    EXPECT_EQ(view->focusWidget(), view->searchField()->edit());
    // Shown again (the popover reopened on this screen), the field has the focus again.
    view->searchField()->edit()->clearFocus();
    view->hide();
    view->show();
    EXPECT_EQ(view->focusWidget(), view->searchField()->edit());
    EXPECT_EQ(view->scope(), SearchScope::apps);
    EXPECT_EQ(view->scopePicker()->selected(), 0);
    EXPECT_EQ(view->searchField()->edit()->placeholderText(), "Search applications…");
    EXPECT_TRUE(view->list()->rows().isEmpty());
    EXPECT_FALSE(view->noMatchesLabel()->isVisible());  // nothing typed, nothing searched

    type(*view, "te");
    EXPECT_EQ(rows(*view), QStringList{"Test App · Application"});
    // Clicking the segment already chosen is no change of scope: no new search.
    int searching = 0;
    // Connected after the first search has ended, so the counter holds only what the click below
    // causes.
    QObject::connect(view->search(), &TargetSearchService::isSearchingChanged, view.get(),
                     [&searching] { ++searching; });
    testing::click(view->scopePicker()->segment(0));
    // Passes the full delay before counting; a search started by the click could otherwise still
    // be pending and go unnoticed.
    clock.advance(180ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(searching, 0);
    testing::click(view->scopePicker()->segment(1));
    EXPECT_EQ(view->searchField()->edit()->placeholderText(), "Search files and folders…");
    clock.advance(180ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->search()->currentText(), "te");
    // All begin with the text: the application first, then by name; no hidden entry.
    EXPECT_EQ(rows(*view), (QStringList{"Test App · Application", "Templates · Folder",
                                        "test notes.txt · File"}));

    type(*view, "zzz");
    EXPECT_TRUE(view->list()->rows().isEmpty());
    EXPECT_TRUE(view->noMatchesLabel()->isVisible());
    view->searchField()->edit()->setText("   ");  // spaces count as typed
    EXPECT_TRUE(view->noMatchesLabel()->isVisible());
    view->searchField()->edit()->setText("");
    EXPECT_FALSE(view->noMatchesLabel()->isVisible());

    testing::click(view->importLink());
    EXPECT_EQ(route, PopoverRoute::importList());
}

TEST_F(AddScreenTest, PickingRecordingAndSavingAddsTheShortcutAndItsKey) {
    // One shortcut with sort order 7 is already there, so the new one lands at index 1 with order
    // 7 + 1 = 8, where counting the list would give 1.
    model->setShortcuts({stored("First", std::nullopt)});
    model->persistShortcuts();
    auto view = open();
    type(*view, "te");
    testing::click(row(*view, "Test App"));
    ASSERT_TRUE(view->targetPage()->isVisible());
    EXPECT_EQ(view->cardName()->text(), "Test App");
    EXPECT_EQ(view->cardPath()->text(), "Application") << "not its launcher file's path";
    EXPECT_EQ(view->name(), "Test App");
    EXPECT_EQ(view->hintLabel()->text(), "Example: press Ctrl + Alt + G");

    press(*view, kCtrlG);
    EXPECT_EQ(view->recorder()->currentCombo(), kCtrlG);
    EXPECT_EQ(view->hintLabel()->text(), "Press Ctrl + G anywhere to jump here");
    view->nameField()->edit()->setText("Tester");
    // What the list is told at each change: the new shortcut arrives whole, once.
    QStringList announced;
    QObject::connect(model.get(), &ShortcutListViewModel::shortcutsChanged, [&] {
        const ShortcutItem& last = model->shortcuts().back();
        announced << last.name + " " + (last.keyCombo ? last.keyCombo->displayString() : "-");
    });
    testing::click(view->saveButton());

    // Adding the shortcut first and its key afterwards would leave two entries, the first being
    // "Tester -".
    EXPECT_EQ(announced, QStringList{"Tester " + kCtrlG.displayString()});
    EXPECT_EQ(route, PopoverRoute::list());
    const auto file = saved().shortcuts;
    ASSERT_EQ(file.size(), 2u);
    EXPECT_EQ(file[1].name, "Tester");
    EXPECT_EQ(file[1].targetPath, apps + "/test-app.desktop");
    EXPECT_EQ(file[1].targetType, Type::application);
    EXPECT_EQ(file[1].keyCombo, kCtrlG);
    EXPECT_EQ(file[1].hideKeyCombo, std::nullopt);
    EXPECT_EQ(file[1].sortOrder, 8);
    EXPECT_TRUE(registered(kCtrlG));
}

TEST_F(AddScreenTest, ArrowsChooseAResultAndReturnPicksIt) {
    auto view = open();
    // Qt reports hasFocus() only for a widget in the active window, so the window has to be
    // activated first.
    QApplication::setActiveWindow(view.get());
    type(*view, "te");
    // These pointers are used until the end of the test, which works as long as the arrow keys
    // mark rows without rebuilding the list.
    const QList<ResultRow*> results = view->list()->rows();
    ASSERT_FALSE(results.isEmpty());
    ASSERT_TRUE(view->searchField()->edit()->hasFocus()) << "typing goes to the search";
    // Collects every marked row, so comparing with a single name also proves that the previous row
    // lost its mark.
    const auto chosen = [&] {
        QStringList names;
        for (ResultRow* r : results)
            if (r->chosen()) names << r->result().name;
        return names;
    };
    testing::typeKey(view.get(), Qt::Key_Down);
    EXPECT_EQ(chosen(), QStringList{results[0]->result().name});
    testing::typeKey(view.get(), Qt::Key_Down);
    // Down stops at the last row. The application search for "te" finds one row, so the index is
    // min(1, 0) = 0 and the same row stays chosen; with two or more rows it would be 1.
    EXPECT_EQ(chosen(),
              QStringList{results[std::min<qsizetype>(1, results.size() - 1)]->result().name});
    testing::typeKey(view.get(), Qt::Key_Up);
    testing::typeKey(view.get(), Qt::Key_Up);  // the first stays chosen
    EXPECT_EQ(chosen(), QStringList{results[0]->result().name});
    testing::typeKey(view.get(), Qt::Key_Return);
    ASSERT_TRUE(view->targetPage()->isVisible());
    EXPECT_EQ(view->cardName()->text(), results[0]->result().name);
}

TEST_F(AddScreenTest, WhileRecordingTheNameFieldGivesUpItsCaret) {
    auto view = open();
    type(*view, "te");
    testing::click(row(*view, "Test App"));
    QApplication::setActiveWindow(view.get());
    view->nameField()->edit()->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(view->nameField()->edit()->hasFocus());
    view->recorder()->startRecording();
    EXPECT_EQ(QApplication::focusWidget(), nullptr) << "the recorder alone takes the keys";
    view->recorder()->handleKeyEvent(kCtrlG.keyCode, kCtrlG.modifiers);
    EXPECT_FALSE(view->recorder()->isRecording());
    EXPECT_TRUE(view->nameField()->edit()->hasFocus()) << "the field gets its caret back";
}

TEST_F(AddScreenTest, SaveNeedsANameAndKeepsItUntrimmed) {
    auto view = open();
    // No application matches this text. The file turns up once the scope is switched, and by a
    // word inside its name, not by its start.
    type(*view, "notes");
    testing::click(view->scopePicker()->segment(1));
    clock.advance(180ms);
    QCoreApplication::processEvents();
    testing::click(row(*view, "test notes.txt"));
    view->nameField()->edit()->setText("");
    EXPECT_FALSE(view->saveButton()->isEnabled());
    EXPECT_DOUBLE_EQ(view->saveButton()->drawnOpacity(), 0.5);
    testing::click(view->saveButton());
    EXPECT_EQ(route, PopoverRoute::add());
    EXPECT_TRUE(model->shortcuts().empty());

    // Only an empty name blocks saving. Two spaces are accepted and stored as they are, and the
    // missing key is no obstacle either.
    view->nameField()->edit()->setText("  ");
    EXPECT_TRUE(view->saveButton()->isEnabled());
    testing::click(view->saveButton());
    ASSERT_EQ(saved().shortcuts.size(), 1u);
    EXPECT_EQ(saved().shortcuts[0].name, "  ");
    EXPECT_EQ(saved().shortcuts[0].keyCombo, std::nullopt);
    EXPECT_EQ(saved().shortcuts[0].targetType, Type::file);
}

TEST_F(AddScreenTest, ChoosingAnotherTargetKeepsTheSearchAndTheKey) {
    auto view = open();
    testing::click(view->scopePicker()->segment(1));
    type(*view, "te");
    const QStringList before = rows(*view);
    testing::click(row(*view, "Templates"));
    press(*view, kCtrlG);
    // The Ctrl+S warning advises but does not block.
    press(*view, KeyCombo{kKeyS, Flags::control()});
    EXPECT_TRUE(view->warning()->isVisible());
    EXPECT_TRUE(view->warningLabel()->text().startsWith("Ctrl+S is “Save” in most apps."));
    QCoreApplication::processEvents();  // the layout settles
    EXPECT_GE(view->warningLabel()->height(),
              view->warningLabel()->heightForWidth(view->warningLabel()->width()))
        << "every wrapped line of the warning is shown";
    testing::click(view->changeTargetButton());
    EXPECT_TRUE(view->searchPage()->isVisible());
    EXPECT_EQ(view->queryText(), "te");
    EXPECT_EQ(view->scope(), SearchScope::everything);
    EXPECT_EQ(rows(*view), before);
    // The new pick overwrites the name taken from Templates, while the key recorded for that
    // earlier target stays and is saved with the new one.
    testing::click(row(*view, "Test App"));
    EXPECT_EQ(view->name(), "Test App");
    testing::click(view->saveButton());
    EXPECT_EQ(saved().shortcuts.at(0).keyCombo, (KeyCombo{kKeyS, Flags::control()}));
}

// Under the recorder only the latest message shows: a refused key replaces the warning about
// the key kept, and the next accepted key brings that warning back.
TEST_F(AddScreenTest, ARefusedKeyReplacesTheWarningUnderTheRecorder) {
    auto view = open();
    type(*view, "te");
    testing::click(row(*view, "Test App"));
    const KeyCombo ctrlS{kKeyS, Flags::control()};
    press(*view, ctrlS);
    ASSERT_TRUE(view->warning()->isVisible());
    EXPECT_TRUE(view->warningLabel()->text().endsWith("a Ctrl+Alt shortcut is safer."));
    press(*view, KeyCombo{48, Flags::option()});  // Alt+Tab
    EXPECT_EQ(view->recorder()->conflictMessage(),
              QString("Alt + Tab is a system shortcut and cannot be used."));
    EXPECT_FALSE(view->warning()->isVisible());
    // No new startRecording() here: the refused key left the recorder waiting, so this event
    // counts as another attempt.
    view->recorder()->handleKeyEvent(ctrlS.keyCode, ctrlS.modifiers);
    EXPECT_EQ(view->recorder()->conflictMessage(), std::nullopt);
    EXPECT_TRUE(view->warning()->isVisible());
}

TEST_F(AddScreenTest, EditingRenamesAndRekeysAndKeepsTheRest) {
    const ShortcutItem mine =
        stored("Mine", kCtrlG, KeyCombo{kKeyG, Flags::of({Flags::control(), Flags::shift()})});
    model->setShortcuts({mine});
    model->persistShortcuts();
    ASSERT_TRUE(registered(kCtrlG));
    route = PopoverRoute::edit(mine);
    auto view = open(mine);
    EXPECT_EQ(view->findChild<PopoverHeader*>()->title(), "Edit shortcut");
    // An existing shortcut keeps its target on this screen, so there is no button to change it;
    // deleting is offered instead.
    EXPECT_EQ(view->changeTargetButton(), nullptr);
    ASSERT_NE(view->deleteButton(), nullptr);
    EXPECT_EQ(view->name(), "Mine");
    EXPECT_EQ(view->cardPath()->text(), "Application");
    EXPECT_EQ(view->recorder()->currentCombo(), kCtrlG);

    // Its own open key is no conflict; its own hide key cannot also open it.
    press(*view, kCtrlG);
    EXPECT_FALSE(view->recorder()->conflictMessage());
    press(*view, *mine.hideKeyCombo);
    EXPECT_EQ(view->recorder()->conflictMessage(),
              "Ctrl + Shift + G is already assigned to \"Mine\"");
    press(*view, kCtrlH);
    view->nameField()->edit()->setText("Renamed");
    testing::click(view->saveButton());

    ASSERT_EQ(saved().shortcuts.size(), 1u);
    // Starts from the stored item and changes the two edited fields, so the comparison also covers
    // the hide key, sort order, creation time and browser.
    ShortcutItem expected = mine;
    expected.name = "Renamed";
    expected.keyCombo = kCtrlH;
    EXPECT_EQ(saved().shortcuts[0], expected);
    // Saving swaps the live registration too: the new key is bound and the old one is free again.
    EXPECT_TRUE(registered(kCtrlH));
    EXPECT_FALSE(registered(kCtrlG));
    EXPECT_EQ(route, PopoverRoute::list());
}

TEST_F(AddScreenTest, ShowingTheScreenAgainRefillsAnEditButKeepsAChosenTarget) {
    const ShortcutItem mine = stored("Mine", kCtrlG);
    model->setShortcuts({mine});
    auto edit = open(mine);
    edit->nameField()->edit()->setText("Unsaved");
    press(*edit, kCtrlH);
    // Showing the view again fills the form anew, and for an edit the stored values win over the
    // typed ones.
    edit->hide();
    edit->show();
    EXPECT_EQ(edit->name(), "Mine") << "unsaved changes are dropped";
    EXPECT_EQ(edit->recorder()->currentCombo(), kCtrlG);

    const QString dropped = homeDir + "/Documents/test notes.txt";
    // The first show chooses the dropped file as the target; the second finds a target already
    // chosen and leaves the form alone.
    auto add = open({}, QUrl::fromLocalFile(dropped));
    add->nameField()->edit()->setText("Typed");
    add->hide();
    add->show();
    EXPECT_EQ(add->name(), "Typed") << "a target already chosen is left as it is";
    EXPECT_EQ(add->cardName()->text(), "test notes.txt");
}

TEST_F(AddScreenTest, DeletingFreesTheKeyAtOnce) {
    const ShortcutItem mine = stored("Mine", kCtrlG);
    model->setShortcuts({mine, stored("Other", kCtrlH)});
    model->persistShortcuts();
    auto view = open(mine);
    // One click is enough: neither a confirmation nor a clock step comes between it and the saved
    // result.
    testing::click(view->deleteButton());
    ASSERT_EQ(saved().shortcuts.size(), 1u);
    EXPECT_EQ(saved().shortcuts[0].name, "Other");
    EXPECT_FALSE(registered(kCtrlG));
    EXPECT_TRUE(registered(kCtrlH));
    EXPECT_EQ(route, PopoverRoute::list());
}

TEST_F(AddScreenTest, AKeyTakenMeanwhileIsNotSaved) {
    auto view = open();
    type(*view, "te");
    testing::click(row(*view, "Test App"));
    // The key is free at this moment, so the recorder accepts it; the conflict can only come to
    // light when Save checks again.
    press(*view, kCtrlG);
    // Another place binds the same key before Save is clicked.
    model->setShortcuts({stored("Elsewhere", kCtrlG)});
    model->persistShortcuts();
    testing::click(view->saveButton());
    EXPECT_EQ(view->recorder()->conflictMessage(), "Ctrl + G is already assigned to \"Elsewhere\"");
    // A refused save keeps the screen open and adds nothing: the one saved shortcut is Elsewhere.
    EXPECT_EQ(route, PopoverRoute::add());
    EXPECT_EQ(saved().shortcuts.size(), 1u);
}

TEST_F(AddScreenTest, ADroppedFileArrivesChosen) {
    const QString dropped = homeDir + "/Documents/test notes.txt";
    route = PopoverRoute::addPrefilled(QUrl::fromLocalFile(dropped));
    auto view = open({}, QUrl::fromLocalFile(dropped));
    EXPECT_TRUE(view->targetPage()->isVisible());
    EXPECT_EQ(view->cardName()->text(), "test notes.txt");
    EXPECT_EQ(view->name(), "test notes.txt");
    EXPECT_NE(view->changeTargetButton(), nullptr);
    testing::click(view->saveButton());
    ASSERT_EQ(saved().shortcuts.size(), 1u);
    EXPECT_EQ(saved().shortcuts[0].targetPath, dropped);

    // A launcher shows the name it carries.
    EXPECT_EQ(AddShortcutInlineView::displayName(apps + "/test-app.desktop"), "Test App");
}

TEST_F(AddScreenTest, ABrowserTabShowsItsAddress) {
    ShortcutItem tab = stored("Docs", kCtrlG);
    tab.targetType = Type::browserTab;
    tab.targetPath = "https://example.org/docs?page=2";
    model->setShortcuts({tab});
    auto view = open(tab);
    // An application's card reads just "Application", but a tab shows its targetPath in full,
    // query included.
    EXPECT_EQ(view->cardPath()->text(), "https://example.org/docs?page=2");
    testing::click(view->saveButton());
    EXPECT_EQ(saved().shortcuts.at(0).targetPath, tab.targetPath);
}

}  // namespace
}  // namespace skimbolt
