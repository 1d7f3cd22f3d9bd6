/*
 * Runs the popover's root view on a shown widget and checks what each route puts on screen, how
 * screens lead to one another, how they slide, and how drops and themes are handled. Each test
 * starts from the fixture's two shortcuts and the list route, with animation off. Drops are sent
 * as Qt events or given straight to the delegate, and colours are read from grabbed images. No
 * settings or feedback factory is installed here, so those two routes show a plain widget with a
 * header.
 */
#include "popover/popover_content_view.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QPointer>

#include "core/key_recorder_view_model.h"
#include "popover/add_shortcut_inline_view.h"
#include "popover/export_inline_view.h"
#include "popover/import_inline_view.h"
#include "popover/popover_header.h"
#include "popover/theme_selector.h"
#include "support/debug_log_lines.h"
#include "support/popover_fixture.h"
#include "support/widget_events.h"
#include "ui/capsule_button.h"
#include "ui/icon_button.h"

namespace skimbolt {
namespace {

class PopoverRootTest : public testing::PopoverFixture {
protected:
    void SetUp() override {
        start({shortcut("Mail", 0), shortcut("Notes", 1)});
        root = std::make_unique<PopoverContentView>(model.get(), PopoverRoute::list(), false,
                                                    services());
        // Without animation setRoute has swapped the screens by the time it returns, so a test can
        // look at the new one at once. The transition test switches it back on.
        root->setAnimated(false);
        testing::showAt(root.get(), QSize(PopoverContentView::kWidth, 420));
    }

    std::unique_ptr<QMimeData> files(const QStringList& paths) {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
        data->setUrls(urls);
        return data;
    }

    // Sends the enter event and, if that is accepted, the drop; false can mean a refusal at either
    // step. The events hold only a pointer to the data, so the caller has to keep it alive during
    // the call.
    bool drop(const QMimeData* data) {
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(root.get(), &enter);
        if (!enter.isAccepted()) return false;
        EXPECT_TRUE(root->dropTargeted());
        QDropEvent dropped(QPointF(100, 100), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(root.get(), &dropped);
        EXPECT_FALSE(root->dropTargeted()) << "the hint goes with the drop";
        return dropped.isAccepted();
    }

    std::unique_ptr<PopoverContentView> root;
};

TEST_F(PopoverRootTest, EachRouteShowsItsScreenFromItsEdge) {
    const ShortcutItem mail = model->shortcuts()[0];
    const QUrl file = QUrl::fromLocalFile(home.path() + "/a.txt");
    // The expected names are compared with className(), which includes the namespace and names the
    // nearest class that has Q_OBJECT.
    const struct {
        PopoverRoute route;
        const char* screen;
        int edge;
    } cases[] = {
        {PopoverRoute::addPrefilled(file), "skimbolt::AddShortcutInlineView", 1},
        {PopoverRoute::edit(mail), "skimbolt::AddShortcutInlineView", 1},
        {PopoverRoute::add(), "skimbolt::AddShortcutInlineView", 1},
        {PopoverRoute::importList(), "skimbolt::ImportInlineView", 1},
        {PopoverRoute::exportFile(), "skimbolt::ExportInlineView", 1},
        {PopoverRoute::settings(), "QWidget", 1},
        {PopoverRoute::feedback(), "QWidget", 1},
        {PopoverRoute::list(), "skimbolt::ShortcutListView", -1},
    };
    // The list comes last because the view starts on it: as the first case it would equal the
    // current route and change nothing.
    for (const auto& c : cases) {
        root->setRoute(c.route);
        EXPECT_EQ(root->route(), c.route);
        EXPECT_STREQ(root->currentScreen()->metaObject()->className(), c.screen);
        EXPECT_EQ(PopoverContentView::transitionEdge(c.route), c.edge);
        EXPECT_EQ(root->currentScreen()->geometry(), root->rect());
    }
    root->setRoute(PopoverRoute::edit(mail));
    auto* edit = qobject_cast<AddShortcutInlineView*>(root->currentScreen());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->editing(), mail);
    // Both routes open the same class, so this tells editing from adding with a file: an edited
    // item brings no prefill.
    EXPECT_FALSE(edit->prefill());
    EXPECT_EQ(edit->recorder()->editingItemId(), mail.id);
}

TEST_F(PopoverRootTest, ScreensNavigateThroughTheRoute) {
    auto* header = root->currentScreen()->findChild<PopoverHeader*>();
    ASSERT_NE(header, nullptr);
    const auto buttons = header->findChildren<IconButton*>();
    // The buttons are picked by position below, so another count has to end the test here.
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->symbol(), QStringLiteral("plus"));
    buttons[1]->click();  // gearshape
    EXPECT_EQ(root->route(), PopoverRoute::settings());

    root->setRoute(PopoverRoute::exportFile());
    root->currentScreen()->findChild<PopoverHeader*>()->backButton()->click();
    EXPECT_EQ(root->route(), PopoverRoute::settings()) << "export goes back to the settings";
    root->setRoute(PopoverRoute::feedback());
    root->currentScreen()->findChild<PopoverHeader*>()->backButton()->click();
    // The header is looked up anew because the first click has replaced the screen. Feedback leads
    // back to the settings, and the settings to the list.
    root->currentScreen()->findChild<PopoverHeader*>()->backButton()->click();
    EXPECT_EQ(root->route(), PopoverRoute::list());

    // Every screen is made fresh: a pending deletion is gone after a trip to the settings.
    auto* list = qobject_cast<ShortcutListView*>(root->currentScreen());
    // This only marks the item as pending. After the round trip the mark is gone and the model
    // still has both items, so leaving the screen has not completed the deletion.
    list->startDelete(model->shortcuts()[0]);
    root->setRoute(PopoverRoute::settings());
    root->setRoute(PopoverRoute::list());
    list = qobject_cast<ShortcutListView*>(root->currentScreen());
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->pendingDelete());
    EXPECT_EQ(model->shortcuts().size(), 2u);
}

TEST_F(PopoverRootTest, ShowingThePopoverAgainRefreshesTheList) {
    service.setReply("/leaderboard.php", {.status = 200, .body = R"({"ok":true,"rank":3,"of":9})"});
    // Counts only the requests to this path, so other traffic to the service does not disturb the
    // result.
    const auto posts = [this] {
        int n = 0;
        for (const auto& r : service.requests()) n += r.path == "/leaderboard.php";
        return n;
    };
    // Joined after the list was first shown: the totals go out when the popover opens again.
    challenge->state.joined = true;
    QWidget* list = root->currentScreen();
    // The route stays the same, so no screen is built, and the refresh has to come from the
    // existing list being shown again.
    root->hide();
    root->show();
    EXPECT_EQ(root->currentScreen(), list) << "the same screen, shown again";
    EXPECT_TRUE(testing::processEventsUntil([&] { return posts() == 1; }));
}

TEST_F(PopoverRootTest, TransitionsSlideFromEachScreensEdge) {
    root->setAnimated(true);
    // A guarded pointer turns null when its widget is deleted, which is how the test sees that the
    // old screen has really gone and is not merely hidden.
    QPointer<QWidget> list = root->currentScreen();
    root->setRoute(PopoverRoute::settings());
    // No events have been processed since the route changed, so the slide is still at its start,
    // one full width to the right.
    EXPECT_EQ(root->currentScreen()->x(), PopoverContentView::kWidth) << "from the trailing edge";
    root->finishTransitions();
    EXPECT_EQ(root->currentScreen()->x(), 0);
    // The old screen is deleted through the event loop, so the loop has to run before the pointer
    // can turn null.
    testing::processEventsUntil([&] { return list.isNull(); }, std::chrono::milliseconds(500));
    EXPECT_TRUE(list.isNull()) << "the old screen is gone";

    QPointer<QWidget> settings = root->currentScreen();
    root->setRoute(PopoverRoute::list());
    EXPECT_EQ(root->currentScreen()->x(), -PopoverContentView::kWidth) << "from the leading edge";
    // This slide is left to run to its end, unlike the first, so the clean-up is reached through
    // the animation's finished signal.
    EXPECT_TRUE(testing::processEventsUntil([&] { return root->currentScreen()->x() == 0; }));
    testing::processEventsUntil([&] { return settings.isNull(); }, std::chrono::milliseconds(500));
    EXPECT_TRUE(settings.isNull());

    // The same route again changes nothing.
    QWidget* current = root->currentScreen();
    root->setRoute(PopoverRoute::list());
    EXPECT_EQ(root->currentScreen(), current);
}

TEST_F(PopoverRootTest, ADroppedFileOpensTheAddScreenWithTheFirstFile) {
    QDir().mkpath(home.path() + "/folder");
    // Starts away from the list to show that the drop belongs to the whole popover and not to one
    // screen.
    root->setRoute(PopoverRoute::settings());
    const auto three =
        files({home.path() + "/./one.txt", home.path() + "/two.txt", home.path() + "/three.txt"});
    EXPECT_TRUE(drop(three.get()));
    // The first of the three paths wins, and its "/./" is gone: the route holds the tidied path,
    // as does the log line below.
    EXPECT_EQ(root->route(),
              PopoverRoute::addPrefilled(QUrl::fromLocalFile(home.path() + "/one.txt")));
    auto* add = qobject_cast<AddShortcutInlineView*>(root->currentScreen());
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->prefill(), QUrl::fromLocalFile(home.path() + "/one.txt"));
    EXPECT_TRUE(
        testing::debugLogMessages().contains("popover drop: '" + home.path() + "/one.txt'"));

    const auto folder = files({home.path() + "/folder"});
    // The add screen is already open with a file; the folder has another URL, so the route changes
    // and a new screen replaces it.
    EXPECT_TRUE(drop(folder.get()));
    EXPECT_EQ(*root->route().url(), QUrl::fromLocalFile(home.path() + "/folder"));
}

TEST_F(PopoverRootTest, TextAndWebLinksAreRefused) {
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    QMimeData web;
    // The address ends like a text file, so the refusal rests on the URL not being local and not
    // on the name.
    web.setUrls({QUrl(QStringLiteral("https://example.com/a.txt"))});
    for (const QMimeData* data :
         {static_cast<const QMimeData*>(&text), static_cast<const QMimeData*>(&web)}) {
        EXPECT_FALSE(drop(data));
        EXPECT_FALSE(root->dropDelegate().validateDrop(data));
        // A refused enter event means the helper never sends the drop, so the delegate is also
        // asked directly and has to refuse by itself.
        EXPECT_FALSE(root->dropDelegate().performDrop(data));
        EXPECT_FALSE(root->dropTargeted());
        EXPECT_EQ(root->route(), PopoverRoute::list());
    }
    // Data of the wrong kind is refused without a log line, unlike the pipe in the next test.
    EXPECT_TRUE(testing::debugLogMessages(QStringLiteral("popover drop")).isEmpty());
}

TEST_F(PopoverRootTest, ADroppedPipeIsRefusedWithALine) {
    const QString pipe = home.path() + "/x.desktop";
    // A named pipe has a local path like any file, and its name here ends in an ordinary
    // extension, so only its type on disk can give it away.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const auto data = files({pipe});
    EXPECT_FALSE(root->dropDelegate().performDrop(data.get()));
    EXPECT_EQ(root->route(), PopoverRoute::list());
    EXPECT_EQ(testing::debugLogMessages(QStringLiteral("popover drop")),
              QStringList{"popover drop: '" + pipe + "' refused - not a regular file or folder"});
}

TEST_F(PopoverRootTest, ThemeReachesEveryScreenWithRimAndBlobsOnlyInBrand) {
    // Each call grabs the view again, so a reading shows the theme in force at that moment.
    const auto pixel = [&](int x, int y) { return root->grab().toImage().pixelColor(x, y); };
    EXPECT_EQ(root->theme().mode, AppTheme::brand);
    EXPECT_EQ(themeFor(root->currentScreen()).mode, AppTheme::brand);
    // The rim runs along the edge; the blobs tint the near-black background.
    const QColor rim = pixel(1, 210);
    EXPECT_GT(rim.red(), 150);
    // Close to the middle of the first blob, which lies around (70, 60) at this size.
    const QColor tinted = pixel(40, 60);
    EXPECT_NE(tinted.rgb(), Theme(AppTheme::brand).background.rgb());
    // Brand takes the dark palette: its window colour (40, 40, 46) has a lightness of 43, against
    // 247 for the light one.
    EXPECT_TRUE(root->palette().color(QPalette::Window).lightness() < 128);

    model->setTheme(AppTheme::light);
    EXPECT_EQ(themeFor(root->currentScreen()).mode, AppTheme::light);
    EXPECT_EQ(pixel(1, 210).rgb(), Theme(AppTheme::light).background.rgb());
    EXPECT_EQ(pixel(40, 300).rgb(), Theme(AppTheme::light).background.rgb());
    EXPECT_TRUE(root->palette().color(QPalette::Window).lightness() > 128);

    model->setTheme(AppTheme::dark);
    EXPECT_TRUE(root->palette().color(QPalette::Window).lightness() < 128);
    EXPECT_EQ(pixel(1, 210).rgb(), Theme(AppTheme::dark).background.rgb());

    model->setTheme(AppTheme::brand);
    // Read from disk by a separate StorageService, so this checks what setTheme saved and not what
    // the model remembers.
    EXPECT_EQ(StorageService(Paths::configDirectory()).load().themeRaw, QStringLiteral("brand"));
}

TEST_F(PopoverRootTest, DropHintFollowsTheDrag) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(home.path() + "/x.txt")});
    const QImage before = root->grab().toImage();
    // The delegate is called directly, so this covers the path from its callback to the overlay
    // without a drag event.
    root->dropDelegate().dropEntered();
    EXPECT_TRUE(root->dropTargeted());
    const QImage during = root->grab().toImage();
    EXPECT_NE(before, during);
    root->dropDelegate().dropExited();
    EXPECT_FALSE(root->dropTargeted());
    // An exact match with the first image shows that the hint leaves nothing behind.
    EXPECT_EQ(root->grab().toImage(), before);
}

}  // namespace
}  // namespace skimbolt
