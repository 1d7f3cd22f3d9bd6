/*
 * Works the export screen through simulated clicks in a temporary home and checks the phase, the
 * visible widgets and the files written. The view gets a fake clock, a route held by the fixture
 * and a reveal function that only records paths, while its folder lookup is the real one. The
 * tests go from the opening state through successful exports and folders made on demand to
 * failures and the fade of the result.
 */
#include "popover/export_inline_view.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QLineEdit>
#include <QPropertyAnimation>

#include "core/config_codec.h"
#include "core/storage_service.h"
#include "platform/paths.h"
#include "popover/popover_header.h"
#include "support/fake_clock.h"
#include "support/shortcut_items.h"
#include "support/temp_home.h"
#include "support/view_model_fixture.h"
#include "support/widget_events.h"
#include "ui/field_box.h"
#include "ui/gradient_button.h"
#include "ui/icon_button.h"
#include "ui/themed_label.h"

namespace skimbolt {
namespace {

using Destination = ExportInlineView::Destination;
using Kind = ExportInlineView::Phase::Kind;

// The creation time is fixed and in whole UTC seconds, so no fraction of a second or time zone can
// get in the way when a decoded export is compared with the model.
ShortcutItem item(const QString& name, int64_t order) {
    ShortcutItem s = testing::appShortcut(name);
    s.sortOrder = order;
    s.createdAt = QDateTime::fromSecsSinceEpoch(1780000000, Qt::UTC);
    return s;
}

class ExportScreenTest : public testing::ViewModelTest {
protected:
    // Desktop is left out on purpose: one test expects the export to create it, and others put a
    // plain file in its place.
    void SetUp() override {
        downloads = home.path() + "/home/Downloads";
        QDir().mkpath(downloads);
        QDir().mkpath(home.path() + "/home/Documents");
    }

    // The callbacks hold the fixture's this pointer, so a view must not outlive the test that
    // opened it. The empty FolderLookup makes the view fall back to folderURL().
    std::unique_ptr<ExportInlineView> open() {
        auto view = std::make_unique<ExportInlineView>(
            model.get(),
            PopoverRouteBinding{[this] { return route; },
                                [this](const PopoverRoute& r) { route = r; }},
            nullptr, clock, ExportInlineView::FolderLookup{},
            [this](const QString& path) { revealed << path; });
        // The view has to be shown, because isVisible() on a child is false as long as its window
        // is hidden.
        testing::showAt(view.get(), QSize(360, 520));
        return view;
    }

    testing::FakeClock clock;  // 7 March 2026
    PopoverRoute route = PopoverRoute::exportFile();
    QString downloads;
    QStringList revealed;
};

TEST_F(ExportScreenTest, StartsWithTodaysNameDownloadsAndTheCount) {
    auto view = open();
    EXPECT_EQ(view->fileName(), "Skimbolt-Export-2026-03-07");
    EXPECT_EQ(view->destination(), Destination::downloads);
    EXPECT_TRUE(view->chip(Destination::downloads)->isChecked());
    EXPECT_FALSE(view->chip(Destination::desktop)->isChecked());
    // No shortcuts does not disable the button.
    EXPECT_EQ(view->exportButton()->text(), "Export 0 shortcuts");
    EXPECT_TRUE(view->exportButton()->isEnabled());
    // The open view follows the model through shortcutsChanged, without being opened again.
    model->setShortcuts({item("Files", 0)});
    EXPECT_EQ(view->exportButton()->text(), "Export 1 shortcut");

    // Blanks only: dimmed and inert.
    view->nameField()->edit()->setText(" \t ");
    EXPECT_FALSE(view->exportButton()->isEnabled());
    EXPECT_DOUBLE_EQ(view->exportButton()->drawnOpacity(), 0.5);
    // The disabled button swallows the click, so the phase stays idle and no file appears.
    testing::click(view->exportButton());
    EXPECT_EQ(view->phase().kind, Kind::idle);
    EXPECT_TRUE(QDir(downloads).isEmpty());
    view->nameField()->edit()->setText("x");
    EXPECT_DOUBLE_EQ(view->exportButton()->drawnOpacity(), 1.0);

    // Back goes to the settings.
    route = PopoverRoute::exportFile();
    testing::click(view->findChild<PopoverHeader*>()->backButton());
    EXPECT_EQ(route, PopoverRoute::settings());
}

TEST_F(ExportScreenTest, WritesTheConfigurationAndNumbersTheNextExport) {
    model->setShortcuts({item("Files", 0), item("Mail", 1)});
    model->persistShortcuts();
    auto first = open();
    testing::click(first->exportButton());
    const QString path = downloads + "/Skimbolt-Export-2026-03-07.json";
    ASSERT_EQ(first->phase(), (ExportInlineView::Phase{Kind::done, path}));
    // The first check pins the exact bytes to the encoder's output; the second shows that they
    // read back as an equal configuration.
    EXPECT_EQ(testing::readFile(path), ConfigCodec::encode(model->config()));
    EXPECT_EQ(ConfigCodec::decode(testing::readFile(path)), model->config());
    EXPECT_TRUE(first->savedLabel()->isVisible());
    EXPECT_FALSE(first->exportButton()->isVisible());
    EXPECT_EQ(first->savedLabel()->text(), "Saved to Downloads");

    testing::click(first->showButton());
    // The recorded path is the one stored in the phase, so the link points at the file itself and
    // not just its folder.
    EXPECT_EQ(revealed, QStringList{path});
    // The folder written to, tapped again, keeps the result; another chip offers a new export
    // there, so no line names a folder other than the chosen one.
    testing::click(first->chip(Destination::downloads));
    EXPECT_EQ(first->phase().kind, Kind::done);
    testing::click(first->chip(Destination::documents));
    EXPECT_EQ(first->destination(), Destination::documents);
    // The result belonged to Downloads and Documents is now chosen, so the phase is reset and the
    // button returns.
    EXPECT_EQ(first->phase().kind, Kind::idle);
    EXPECT_FALSE(first->savedLabel()->isVisible());
    EXPECT_TRUE(first->exportButton()->isVisible());

    auto second = open();
    // Once trimmed, this is the same base name as the first export, so the write finds it taken
    // and uses number 2. The third view keeps its suggested name and gets number 3.
    second->nameField()->edit()->setText("  Skimbolt-Export-2026-03-07\t");
    testing::click(second->exportButton());
    EXPECT_EQ(second->phase().path, downloads + "/Skimbolt-Export-2026-03-07 2.json");
    auto third = open();
    testing::click(third->exportButton());
    EXPECT_EQ(third->phase().path, downloads + "/Skimbolt-Export-2026-03-07 3.json");
}

TEST_F(ExportScreenTest, AMissingUserFolderIsCreatedWhereTheUserDirectoriesPutIt) {
    // A fresh account: Documents is named by the XDG user directories and not made yet.
    QFile dirs(home.configHome() + "/user-dirs.dirs");
    // Must be in place before the export, which is when folderURL() asks for the location.
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    dirs.close();
    auto view = open();
    testing::click(view->chip(Destination::documents));
    testing::click(view->exportButton());
    ASSERT_EQ(view->phase().kind, Kind::done);
    // SetUp() did create a Documents folder, so a file in Papers shows that the user directories
    // were followed and not the usual name.
    EXPECT_EQ(view->phase().path, home.path() + "/home/Papers/" + view->fileName() + ".json");
    // The chip click also clears the result of the first export; without it the button would still
    // be hidden. Desktop has no entry in the file written above, so its default place in the home
    // is used and created.
    testing::click(view->chip(Destination::desktop));
    testing::click(view->exportButton());
    EXPECT_EQ(view->phase().kind, Kind::done);
    EXPECT_TRUE(QFileInfo(home.path() + "/home/Desktop").isDir());
}

TEST_F(ExportScreenTest, FailuresShowTheTextUntilAChipIsTapped) {
    // Desktop cannot be made in this home: a plain file holds its name.
    QFile blocker(home.path() + "/home/Desktop");
    // Opening for writing is enough to create the empty file.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto view = open();
    testing::click(view->chip(Destination::desktop));
    testing::click(view->exportButton());
    // The name exists, so no folder is created, and it is no directory, so the lookup returns
    // nothing and exportNow() fails before any write.
    EXPECT_EQ(view->phase().kind, Kind::failed);
    EXPECT_TRUE(testing::readFile(Paths::debugLogFile()).contains("export FAILED"));
    EXPECT_TRUE(view->failureLabel()->isVisible());
    EXPECT_EQ(view->failureLabel()->text(),
              "Couldn't write the file there - try another destination.");
    EXPECT_FALSE(view->exportButton()->isVisible());
    testing::click(view->chip(Destination::desktop));  // the selected one too
    // The plain file is still there: a chip click only clears the failure, and the folder is not
    // looked up again until the next export.
    EXPECT_EQ(view->phase().kind, Kind::idle);
    EXPECT_TRUE(view->exportButton()->isVisible());

    // A name that would leave the folder is refused, and nothing is written anywhere.
    testing::click(view->chip(Destination::downloads));
    // None of these is blank, so the button stays enabled and the refusal comes from
    // ExportFile::write(). "sub/x" falls to its slash, ".hidden" to its leading dot and the last
    // one to its line break.
    for (const char* name : {"../../.config/autostart/evil", "sub/x", ".hidden", "two\nlines"}) {
        view->nameField()->edit()->setText(name);
        testing::click(view->exportButton());
        EXPECT_EQ(view->phase().kind, Kind::failed) << name;
        // A failure hides the export button, so each round has to return to idle before the next
        // click.
        testing::click(view->chip(Destination::downloads));
    }
    EXPECT_TRUE(QDir(downloads).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/home/.config/autostart/evil.json"));
}

// What a write comes to arrives with the default animation; an unusable folder fails at once.
TEST_F(ExportScreenTest, TheOutcomeOfAWriteComesInWithTheDefaultAnimation) {
    // Looks for an animation that is a direct child of the widget, running on "opacity" for 350
    // ms. It must be called right after the click, while the fade is still under way.
    const auto fadingIn = [](QWidget* widget) {
        const auto* fade =
            widget->findChild<QPropertyAnimation*>(QString(), Qt::FindDirectChildrenOnly);
        return fade && fade->state() == QAbstractAnimation::Running &&
               fade->propertyName() == "opacity" && fade->duration() == 350;
    };
    // A regular file where the Desktop folder belongs: it can be neither used nor created.
    QFile blocker(home.path() + "/home/Desktop");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto view = open();
    testing::click(view->chip(Destination::desktop));
    testing::click(view->exportButton());
    ASSERT_EQ(view->phase().kind, Kind::failed);
    // The lookup failed inside exportNow(), which sets the phase without starting an animation.
    EXPECT_FALSE(fadingIn(view->failureLabel()));

    // Back to idle first: writeExport() fades a result in only when both result widgets were
    // hidden before.
    testing::click(view->chip(Destination::downloads));
    view->nameField()->edit()->setText("sub/x");
    testing::click(view->exportButton());
    ASSERT_EQ(view->phase().kind, Kind::failed);
    // Here the folder is usable and the name is refused by the write itself, so the same text now
    // fades in.
    EXPECT_TRUE(fadingIn(view->failureLabel()));

    testing::click(view->chip(Destination::downloads));
    view->nameField()->edit()->setText("Set");
    testing::click(view->exportButton());
    ASSERT_EQ(view->phase().kind, Kind::done);
    // The label's parent is the widget that holds the whole result, so the checkmark and the link
    // fade in along with the text.
    EXPECT_TRUE(fadingIn(view->savedLabel()->parentWidget()));
}

}  // namespace
}  // namespace skimbolt
