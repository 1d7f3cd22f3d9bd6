/*
 * Drives the import screen as a user would, with a real search over a temporary home and a real
 * view model. Time comes from a fake clock and the search job runs inline, so a test moves in two
 * explicit steps: advancing the clock starts the query, and processing events publishes its
 * results. The import also waits for an event loop turn after the click. The screen reads and
 * writes the fixture's route, which is how the tests see where it navigates.
 */
#include "popover/import_inline_view.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QTextLayout>

#include "core/config_codec.h"
#include "core/storage_service.h"
#include "platform/linux/xdg_metadata_search.h"
#include "popover/popover_header.h"
#include "popover/result_list.h"
#include "popover/result_row.h"
#include "support/fake_clock.h"
#include "support/shortcut_items.h"
#include "support/view_model_fixture.h"
#include "support/widget_events.h"
#include "ui/field_box.h"
#include "ui/icon_button.h"
#include "ui/progress_spinner.h"
#include "ui/themed_label.h"

namespace skimbolt {
namespace import_inline_view_test {

using namespace std::chrono_literals;
using Kind = ImportInlineView::ImportState::Kind;
using Flags = KeyCombo::ModifierFlags;

ShortcutItem item(const QString& name, int64_t order, std::optional<KeyCombo> key) {
    ShortcutItem s = testing::appShortcut(name, key);
    s.sortOrder = order;
    // A fixed time, so exported and saved items can be compared whole.
    s.createdAt = QDateTime::fromSecsSinceEpoch(1780000000, Qt::UTC);
    return s;
}

class ImportScreenTest : public testing::ViewModelTest {
protected:
    void SetUp() override {
        homeDir = home.path() + "/home";
        exported.shortcuts = {
            item("Files", 0, KeyCombo{3, Flags::control()}),
            item("Mail", 1, KeyCombo{46, Flags::of({Flags::control(), Flags::option()})})};
        exported.themeRaw = "light";
        testing::writeFile(homeDir + "/Downloads/Skimbolt-Export-2026-07-24.JSON",
                           ConfigCodec::encode(exported));
        // Matches the default query by name but has the wrong extension, so it must not be listed.
        // The next file has the right name and extension but foreign contents: it is listed, and
        // fails only when picked.
        testing::writeFile(homeDir + "/Downloads/Skimbolt-Export-notes.txt", "notes");
        testing::writeFile(homeDir + "/Desktop/Skimbolt-Export-foreign.json",
                           R"({"name": "not ours"})");
        // What the user has now.
        model->setShortcuts({item("Old", 0, KeyCombo{7, Flags::control()})});
        model->persistShortcuts();
    }

    std::unique_ptr<ImportInlineView> open() {
        // The real search over this home, run at once instead of on a worker thread.
        auto* search =
            new TargetSearchService(XdgMetadataSearch::over(QStringList{}, homeDir, clock), clock,
                                    [](std::function<void()> job) { job(); });
        auto view = std::make_unique<ImportInlineView>(
            model.get(),
            PopoverRouteBinding{[this] { return route; },
                                [this](const PopoverRoute& r) { route = r; }},
            nullptr, search, clock);
        testing::showAt(view.get(), QSize(360, 520));
        return view;
    }
    // Lets the debounce pass and the query publish.
    void settle() {
        // Enough to start the pending query; its results arrive only with the events processed
        // next.
        clock.advance(180ms);
        QCoreApplication::processEvents();
    }
    // Null when no row has that name, so a test has to settle the search before it clicks.
    ResultRow* row(ImportInlineView& view, const QString& name) {
        for (ResultRow* r : view.list()->rows())
            if (r->result().name == name) return r;
        return nullptr;
    }
    QStringList rowNames(ImportInlineView& view) {
        QStringList names;
        for (ResultRow* r : view.list()->rows()) names << r->result().name;
        return names;
    }

    testing::FakeClock clock;
    // Starts on the import screen, because the timed return acts only from there or from the
    // settings.
    PopoverRoute route = PopoverRoute::importList();
    QString homeDir;
    AppConfiguration exported;
};

TEST_F(ImportScreenTest, ListsTheExportFilesFoundOnOpening) {
    auto view = open();
    // Before the first query starts: no rows, not searching, the empty line.
    EXPECT_TRUE(view->list()->rows().isEmpty());
    EXPECT_TRUE(view->list()->emptyLine()->isVisible());
    EXPECT_FALSE(view->spinner()->isVisible());
    // The job has already run inside this call, but its results wait for the event loop. That gap
    // is where the spinner can be observed.
    clock.advance(180ms);
    EXPECT_TRUE(view->spinner()->isVisible());
    EXPECT_FALSE(view->list()->emptyLine()->isVisible());
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->spinner()->isVisible());
    // Any case of ".json" is listed; other files that match are not.
    EXPECT_EQ(rowNames(*view),
              (QStringList{"Skimbolt-Export-2026-07-24.JSON", "Skimbolt-Export-foreign.json"}));
    EXPECT_EQ(view->list()->rows()[0]->detailLabel()->text(), homeDir + "/Downloads");

    view->searchField()->edit()->setText("foreign");
    settle();
    // The typed text replaces the default query, so the other export drops out of the list.
    EXPECT_EQ(rowNames(*view), QStringList{"Skimbolt-Export-foreign.json"});
    view->searchField()->edit()->setText("   ");  // blanks clear the list
    // No settle here: blanks must clear the rows at once, without waiting for a query.
    EXPECT_TRUE(view->list()->rows().isEmpty());
    EXPECT_TRUE(view->list()->emptyLine()->isVisible());
    view->searchField()->edit()->setText("");  // empty searches for the exports again
    settle();
    EXPECT_EQ(view->list()->rows().size(), 2);
}

TEST_F(ImportScreenTest, TheHintBreaksAroundTheExampleNameNotInsideIt) {
    auto view = open();
    ThemedLabel* hint = view->hintLabel();
    // At the popover's width and narrower ones, as the label lays its lines out.
    for (const int width : {hint->width(), 300, 260, 220}) {
        SCOPED_TRACE(width);
        // Wraps the label's text again with its own font and word wrapping, which makes each
        // line's contents available for checking.
        QTextLayout layout(hint->shownText(), hint->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QStringList lines;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // Each line needs its width before the next is created, since the next starts where
            // this one ends.
            line.setLineWidth(width);
            // The invisible joiners are taken out, so the plain file name can be searched for.
            lines << layout.text().mid(line.textStart(), line.textLength()).remove(QChar(0x2060));
        }
        layout.endLayout();
        // Exactly one line must hold the whole name; a name split over two lines would be found in
        // none.
        EXPECT_EQ(lines.filter("Skimbolt-Export-2026-07-24.json").size(), 1)
            << lines.join(" | ").toStdString();
    }
}

TEST_F(ImportScreenTest, AGoodFileReplacesEverythingAndReturnsToTheList) {
    auto view = open();
    settle();
    // A foreign file first: nothing changes and the list stays usable.
    const QByteArray before = testing::readFile(Paths::configFile());
    testing::click(row(*view, "Skimbolt-Export-foreign.json"));
    QCoreApplication::processEvents();
    EXPECT_EQ(view->state().kind, Kind::failed);
    EXPECT_TRUE(view->failureLabel()->isVisible());
    EXPECT_EQ(view->failureLabel()->text(), ImportInlineView::unreadableText());
    EXPECT_EQ(testing::readFile(Paths::configFile()), before);
    EXPECT_TRUE(view->list()->isVisible());

    testing::click(row(*view, "Skimbolt-Export-2026-07-24.JSON"));
    // Still the old shortcut: the click has read the file, but the import itself is queued.
    EXPECT_EQ(model->shortcuts().size(), 1u);  // handed over on the next turn
    QCoreApplication::processEvents();
    // Compares the whole state: two shortcuts and no message left over from the earlier failure.
    ASSERT_EQ(view->state(), (ImportInlineView::ImportState{Kind::done, 2, {}}));
    EXPECT_EQ(view->doneLabel()->text(), "Imported 2 shortcuts");
    EXPECT_FALSE(view->list()->isVisible());
    // Whole: the old shortcut and settings are gone, the file's are saved and their keys live.
    EXPECT_EQ(saved().shortcuts, exported.shortcuts);
    EXPECT_EQ(saved().themeRaw, "light");
    const auto keys = center.combos();
    const auto has = [&keys](uint16_t code, uint32_t mods) {
        return std::find(keys.begin(), keys.end(), std::pair{code, mods}) != keys.end();
    };
    // The pairs are key code and modifier bits. Control is 4 and control with option is 6, so
    // these are the keys of "Files" and "Mail".
    EXPECT_TRUE(has(3, 4));
    EXPECT_TRUE(has(46, 6));
    EXPECT_FALSE(has(7, 4));  // the old shortcut's key is free

    // Back within 1.1 s: the settings, then the list all the same.
    testing::click(view->findChild<PopoverHeader*>()->backButton());
    EXPECT_EQ(route, PopoverRoute::settings());
    // The delay is 1100 ms from the moment the import succeeded. One millisecond short of it the
    // settings must still be the route; the next one completes the delay.
    clock.advance(1099ms);
    EXPECT_EQ(route, PopoverRoute::settings());
    clock.advance(1ms);
    EXPECT_EQ(route, PopoverRoute::list());
}

TEST_F(ImportScreenTest, TheReturnLeavesAScreenOpenedMeanwhileAlone) {
    auto view = open();
    settle();
    testing::click(row(*view, "Skimbolt-Export-2026-07-24.JSON"));
    QCoreApplication::processEvents();
    // Set directly, as if another part of the popover had navigated. The clock then runs well past
    // 1.1 s, so the return does fire and has to leave this route alone.
    route = PopoverRoute::add();
    clock.advance(2s);
    EXPECT_EQ(route, PopoverRoute::add());
}

TEST_F(ImportScreenTest, AnImportThatCannotBeSavedSaysSo) {
    auto view = open();
    settle();
    // The configuration folder cannot be created: a file stands in its way.
    QFile::remove(Paths::configFile());
    // The folder has to go before a file can be written at its path.
    QDir(Paths::configDirectory()).removeRecursively();
    testing::writeFile(Paths::configDirectory(), "in the way");
    testing::click(row(*view, "Skimbolt-Export-2026-07-24.JSON"));
    QCoreApplication::processEvents();
    EXPECT_EQ(view->state().kind, Kind::failed);
    EXPECT_EQ(view->failureLabel()->text(), "Couldn't save the imported shortcuts - try again.");
    // Longer than the return delay: a failed import must not leave the screen, where the message
    // is.
    clock.advance(2s);
    EXPECT_EQ(route, PopoverRoute::importList());
    // The import is not left live: the next save would write it.
    ASSERT_EQ(model->shortcuts().size(), 1u);
    EXPECT_EQ(model->shortcuts()[0].name, "Old");
}

// Each change of state brings its part in with the default animation.
TEST_F(ImportScreenTest, StateChangesComeInWithTheDefaultAnimation) {
    // True only while an opacity animation of 350 ms, owned directly by the widget, is running.
    const auto fadingIn = [](QWidget* widget) {
        const auto* fade =
            widget->findChild<QPropertyAnimation*>(QString(), Qt::FindDirectChildrenOnly);
        return fade && fade->state() == QAbstractAnimation::Running &&
               fade->propertyName() == "opacity" && fade->duration() == 350;
    };
    auto view = open();
    settle();
    EXPECT_FALSE(fadingIn(view->failureLabel()));
    testing::click(row(*view, "Skimbolt-Export-foreign.json"));
    // Checked without processing events, because an unreadable file is reported within the click
    // itself. The good file below needs a turn of the event loop first.
    EXPECT_TRUE(fadingIn(view->failureLabel()));
    testing::click(row(*view, "Skimbolt-Export-2026-07-24.JSON"));
    QCoreApplication::processEvents();
    ASSERT_EQ(view->state().kind, Kind::done);
    // The fade belongs to the row that holds the tick and the text, not to the label inside it.
    EXPECT_TRUE(fadingIn(view->doneLabel()->parentWidget()));
}

TEST(ImportScreenTexts, CountsAndFilter) {
    EXPECT_EQ(ImportInlineView::doneText(1), "Imported 1 shortcut");
    EXPECT_EQ(ImportInlineView::doneText(0), "Imported 0 shortcuts");
    EXPECT_EQ(ImportInlineView::doneText(12), "Imported 12 shortcuts");
    // None of these paths has to exist, as the filter looks only at the names. The middle one
    // contains ".json" but ends in ".txt", so a plain substring test would wrongly keep it.
    const auto files = ImportInlineView::exportFiles(
        {SearchResult{"/h/a.JSON", "a.JSON", {}, ShortcutItem::TargetType::file},
         SearchResult{"/h/b.json.txt", "b.json.txt", {}, ShortcutItem::TargetType::file},
         SearchResult{"/h/c.Json", "c.Json", {}, ShortcutItem::TargetType::file}});
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].id, "/h/a.JSON");
    EXPECT_EQ(files[1].id, "/h/c.Json");
}

}  // namespace import_inline_view_test
}  // namespace skimbolt
