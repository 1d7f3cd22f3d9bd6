/*
 * Tests the time-saved section, its share menu and the stats card inside a real settings screen
 * fed with fixed figures. Each test calls open() to build the screen, then reads or clicks widgets
 * through section(). The fields drawnInBackground and anchor steer sharing: the first must be set
 * before open(), while the second is read through a callback and decides between a direct copy and
 * a menu. Sharing ends in the process-wide clipboard or a mail program, and pings counts the
 * shares reported. Label resets and file removal follow the test clock, so they are reached by
 * advancing it.
 */
#include "settings/time_saved_section.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QThreadPool>

#include "platform/locale_names.h"
#include "popover/popover_content_view.h"
#include "settings/challenge_section.h"
#include "settings/collapsible_section.h"
#include "settings/settings_inline_view.h"
#include "settings/stats_card.h"
#include "settings/stats_sharing.h"
#include "support/popover_fixture.h"
#include "ui/gradient_button.h"
#include "ui/themed_label.h"

namespace skimbolt {
namespace {

using Section = SettingsInlineView::Section;
// The first eight characters, in lower case, are the r=3f2504e0 that the share link is expected to
// end with.
const QString kId = QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301");

// Saves a picture for a person to look at when SKIMBOLT_SCREENSHOT_DIR names a folder.
void keep(const QImage& image, const QString& name) {
    // An unset or empty variable means no picture is written. The folder has to exist already,
    // since QImage::save does not create it, and a failed save does not fail the test.
    const QByteArray dir = qgetenv("SKIMBOLT_SCREENSHOT_DIR");
    if (!dir.isEmpty()) image.save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
}

// Holds the screen under test together with the values its service callbacks read back, so those
// callbacks must not outlive the fixture.
class TimeSavedTest : public testing::PopoverFixture {
protected:
    TimeSavedTest() {
        JumpStats::Store figures;
        // The last three days are consecutive and add up to 40 + 30 + 12 = 82, while 2026-02-20
        // lies apart and counts in neither that sum nor the streak. The total is given separately
        // and is far more than the 182 jumps listed by day.
        figures.byDay = {
            {"2026-02-20", 100}, {"2026-03-05", 40}, {"2026-03-06", 30}, {"2026-03-07", 12}};
        figures.total = 12345;
        figures.firstUse = QDateTime(QDate(2026, 2, 20), QTime(9, 30));
        start({}, figures);
        challenge->state.id = kId;
        // Being joined and having a last rank together produce the globe and #42 in the summary
        // line.
        challenge->state.joined = true;
        challenge->state.name = "Bo";
        challenge->state.country = "SE";
        challenge->state.lastRank = 42;
        challenge->state.weekAnchorRank = 45;
    }
    // Members are destroyed in reverse order, which would take anchor and pings before the screen
    // whose callbacks use them. Resetting here drops the screen while all of them still exist.
    ~TimeSavedTest() override { screen.reset(); }

    // Builds and shows a fresh screen. A second call replaces the first screen, so references and
    // widgets taken from the earlier one are dead afterwards.
    SettingsInlineView& open(AppTheme theme = AppTheme::brand) {
        SettingsInlineView::Services s{.alerts = alerts};
        s.stats = stats.get();
        s.challenge = challenge.get();
        s.serviceBase = [] { return std::optional<QUrl>(QUrl("https://skimbolt.app")); };
        s.pingShare = [this] { ++pings; };
        s.shareAnchor = [this] { return anchor; };
        // Running the work inline finishes the card before click() returns, so a test can check
        // the clipboard on the next line. With drawnInBackground set, the default of Services
        // stays in place.
        if (!drawnInBackground) s.runInBackground = [](std::function<void()> work) { work(); };
        s.dateLocale = "en_US";
        s.clock = &clock;
        s.animated = false;
        model->setTheme(theme);
        screen = std::make_unique<SettingsInlineView>(
            model.get(), PopoverRouteBinding{[] { return PopoverRoute::settings(); }, nullptr}, s);
        setEnvironmentTheme(screen.get(), theme);
        screen->resize(360, 700);
        screen->show();
        return *screen;
    }
    // Looked up anew on each call, so it follows the screen of the latest open(). It needs an open
    // screen.
    TimeSavedSection& section() {
        return *qobject_cast<TimeSavedSection*>(screen->section(Section::timeSaved)->content());
    }

    std::unique_ptr<SettingsInlineView> screen;
    QWidget* anchor = nullptr;
    int pings = 0;
    bool drawnInBackground = false;
};

TEST_F(TimeSavedTest, SectionShowsTheFiguresOfTheMoment) {
    open();
    TimeSavedSection& view = section();
    EXPECT_EQ(view.total()->text(), "12345");
    EXPECT_EQ(view.line()->text(), QStringLiteral("total jumps ·\u00a017 h 9 min saved ·\u00a0🌍"
                                                  "\u00a0#42 ·\u00a0since\u00a0Feb\u00a020"));
    const QStringList values{view.tiles()[0].value->text(), view.tiles()[1].value->text(),
                             view.tiles()[2].value->text()};
    // 82 is the sum of the three March days, 12 the count of March 7, and 3d the run from March 5
    // to 7. At five seconds each, 82 jumps make 410 s, which rounds to the 7 min below.
    EXPECT_EQ(values, (QStringList{"82", "12", "3d"}));
    EXPECT_EQ(view.tiles()[0].sub->text(), "7 min saved");
    EXPECT_EQ(view.tiles()[2].sub->text(), "best: 3d");
    EXPECT_EQ(view.shareButton()->text(), "Share");
    // The tooltip names what the Linux share menu holds, no messaging services it lacks.
    for (const char* absent : {"Messages", "WhatsApp", "Mail…"})
        EXPECT_FALSE(view.shareButton()->toolTip().contains(QLatin1String(absent))) << absent;

    // A value too long for its tile shrinks, to 60 % of 19 at the least, never wrapping.
    FittingValue wide(QStringLiteral("123456"));
    wide.resize(200, 30);
    EXPECT_EQ(wide.shownSize(), 19);
    FittingValue narrow(QStringLiteral("1234567890123"));
    narrow.resize(90, 30);
    EXPECT_LT(narrow.shownSize(), 19);
    EXPECT_GE(narrow.shownSize(), 0.6 * 19);
    // Nothing this long fits in 10, so the size stops at its floor of 0.6 × 19 = 11.4.
    narrow.resize(10, 30);
    EXPECT_EQ(narrow.shownSize(), 0.6 * 19);
}

TEST_F(TimeSavedTest, TheSummaryLineFollowsLeavingAndJoiningTheBoard) {
    open();
    const QString ranked = QStringLiteral(
        "total jumps ·\u00a017 h 9 min saved ·\u00a0🌍\u00a0#42 ·\u00a0since\u00a0Feb\u00a020");
    ASSERT_EQ(section().line()->text(), ranked);
    // The label is read straight after the call, so the change has to reach it without the event
    // loop running in between.
    challenge->leave();
    EXPECT_EQ(section().line()->text(),
              QStringLiteral("total jumps ·\u00a017 h 9 min saved ·\u00a0since\u00a0Feb\u00a020"))
        << "no stale rank after Leave";
    challenge->state.joined = true;
    challenge->state.lastRank = 42;
    challenge->saveState();  // as a Join that learned its rank saves it
    EXPECT_EQ(section().line()->text(), ranked);
}

TEST_F(TimeSavedTest, ShownAgainTheSectionHasTheFiguresOfTheNewShowing) {
    open();
    ASSERT_EQ(section().total()->text(), "12345");
    // The jumps are recorded while the screen is hidden, so the new figures must be picked up by
    // showing it: 12345 + 8 = 12353 in total and 12 + 8 = 20 in the second tile.
    screen->hide();
    for (int i = 0; i < 8; ++i) stats->record(JumpStats::Kind::keyboard);
    settle();
    screen->show();  // the popover opened again on its settings
    EXPECT_EQ(section().total()->text(), "12353");
    EXPECT_EQ(section().tiles()[1].value->text(), "20");
}

TEST_F(TimeSavedTest, WithoutAWindowTheCardGoesToTheClipboardAndTheLabelConfirms) {
    open();
    // anchor is still null here, which is what sends the card straight to the clipboard instead of
    // opening a menu.
    GradientButton* share = section().shareButton();
    share->click();
    EXPECT_EQ(pings, 1);
    EXPECT_EQ(share->text(), "Copied!");
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->hasFormat("image/png"));
    EXPECT_FALSE(data->hasText()) << "the image alone";
    const QImage png = QImage::fromData(data->data("image/png"), "PNG");
    // 1260 pixels are 420 points at three pixels a point.
    EXPECT_EQ(png.width(), 1260);

    // Each share resets the label 2.0 s after itself.
    clock.advance(std::chrono::milliseconds(1500));
    share->click();
    clock.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(share->text(), "Share");
    clock.advance(std::chrono::milliseconds(1500));
    EXPECT_EQ(share->text(), "Share");
    EXPECT_EQ(pings, 2);
}

// The card's blur and PNG are made away from the screen: Share returns at once, and the card
// reaches the clipboard (and the label confirms) when it is ready.
TEST_F(TimeSavedTest, TheCardIsDrawnAwayFromTheScreen) {
    // Set before open(), which reads it while putting the services together.
    drawnInBackground = true;
    // The clipboard is shared by the whole process, so a card left by another test could otherwise
    // pass for this one.
    QGuiApplication::clipboard()->clear();
    open();
    GradientButton* share = section().shareButton();
    share->click();
    EXPECT_EQ(pings, 0) << "drawn on the main thread";
    EXPECT_EQ(share->text(), "Share");
    // The result comes back through the event loop, so the test has to keep it turning until the
    // ping arrives.
    ASSERT_TRUE(testing::processEventsUntil([&] { return pings == 1; }));
    EXPECT_EQ(share->text(), "Copied!");
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(QImage::fromData(data->data("image/png"), "PNG").width(), 1260);
    // The screen goes first, then the global pool is drained, so that no job queued there runs on
    // into the next test.
    screen.reset();
    QThreadPool::globalInstance()->waitForDone();
}

TEST_F(TimeSavedTest, WithAWindowTheMenuOffersTheDesktopWaysAndTheTwoCopies) {
    QWidget window;
    window.show();
    anchor = &window;
    open();
    section().shareButton()->click();
    // Opening the menu copies nothing yet, so the label must not confirm.
    EXPECT_EQ(section().shareButton()->text(), "Share");
    QMenu* menu = openShareMenu();
    ASSERT_NE(menu, nullptr);
    QStringList titles;
    for (QAction* action : menu->actions()) titles << action->text();
    // At least four entries are needed for the first two and the last two to be different ones.
    // What lies between them is left open.
    ASSERT_GE(titles.size(), 4);
    EXPECT_EQ(titles.mid(0, 2), (QStringList{"Copy", "Save Image…"}));
    EXPECT_EQ(titles.mid(titles.size() - 2), (QStringList{"Copy image + link", "Copy link"}));
    const QString message = "My Skimbolt stats 🚀 One key - and I'm there. skimbolt.app/?r=3f2504e0";

    // The TIFF is made with the card, away from the screen; the copy only hands it on.
    SharePickerDelegate& delegate = SharePickerDelegate::shared();
    // The TIFF may be empty only where Qt has no plugin that writes the format.
    EXPECT_EQ(delegate.tiff.isEmpty(), !QImageWriter::supportedImageFormats().contains("tiff"));
    // Marker bytes replace the real TIFF. Finding them on the clipboard proves that the copy
    // passes the stored data along and does not encode again.
    delegate.tiff = "the card as made";
    // titles was filled in the order of the actions, so an index in one is valid in the other.
    // indexOf compares whole strings, so "Copy" does not match "Copy link".
    menu->actions()[titles.indexOf("Copy image + link")]->trigger();
    const QMimeData* both = QGuiApplication::clipboard()->mimeData();
    EXPECT_TRUE(both->hasFormat("image/png"));
    EXPECT_EQ(both->data("image/tiff"), "the card as made");
    EXPECT_EQ(both->text(), message);
    menu->actions()[titles.indexOf("Copy link")]->trigger();
    // Fetched again after each copy, because the clipboard owns the data and replaces it when new
    // content is set.
    const QMimeData* link = QGuiApplication::clipboard()->mimeData();
    EXPECT_FALSE(link->hasFormat("image/png"));
    EXPECT_EQ(link->text(), message);
    EXPECT_EQ(section().shareButton()->text(), "Share") << "the link entries do not confirm";

    // Without a card "Copy image + link" leaves the clipboard alone.
    SharePickerDelegate::shared().image = QImage();
    SharePickerDelegate::shared().copyImageAndLink();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), message) << "no card: the clipboard stays";

    // "Copy" puts the card alone on the clipboard and confirms it.
    menu->actions()[titles.indexOf("Copy")]->trigger();
    const QMimeData* card = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(card->hasFormat("image/png"));
    EXPECT_EQ(QImage::fromData(card->data("image/png"), "PNG").width(), 1260);
    EXPECT_FALSE(card->hasText());
    EXPECT_EQ(section().shareButton()->text(), "Copied!");
    clock.advance(std::chrono::milliseconds(2000));
    EXPECT_EQ(section().shareButton()->text(), "Share");
    menu->close();
}

TEST_F(TimeSavedTest, TheShareMenuTakesTheThemeOfTheSettings) {
    // The window the menu opens over carries no theme of its own, as the popover's does not.
    QWidget window;
    window.show();
    anchor = &window;
    // Each round builds a new screen over the same window. A menu that took its palette from the
    // window would look alike in every round and fail for some theme.
    for (const AppTheme mode : allAppThemes) {
        SCOPED_TRACE(rawValue(mode).toStdString());
        open(mode);
        section().shareButton()->click();
        QMenu* menu = openShareMenu();
        ASSERT_NE(menu, nullptr);
        const QPalette expected = menuPalette(Theme(mode));
        EXPECT_EQ(menu->palette().color(QPalette::Window), expected.color(QPalette::Window));
        EXPECT_EQ(menu->palette().color(QPalette::Text), expected.color(QPalette::Text));
        menu->close();
    }
}

TEST_F(TimeSavedTest, EmailHandsThePngToTheMailerAndThenRemovesIt) {
    // A stand-in xdg-email that notes the attachment it was given while it exists.
    QTemporaryDir bin;
    // The script writes the path of the attachment into this file, which tells the test both that
    // the mailer ran and which PNG to watch.
    const QString noted = bin.filePath("attached");
    QFile script(bin.filePath("xdg-email"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The loop leaves the last argument in $last. Its path is noted only if that file exists at
    // that moment, so a PNG removed too early leaves no note and the wait below fails.
    script.write(
        "#!/bin/sh\nfor a in \"$@\"; do last=\"$a\"; done\n"
        "[ -f \"$last\" ] && printf '%s' \"$last\" > \"$0.part\" &&\n"
        // Moved into place whole: the test reads the name as soon as the file exists.
        "mv \"$0.part\" \"$(dirname \"$0\")/attached\"\n");
    // Closed before use, so that the text is flushed and the system does not refuse to run a file
    // still open for writing.
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // Put in front, so this script is found before any installed xdg-email.
    qputenv("PATH", bin.path().toLocal8Bit() + ":" + path);

    QWidget window;
    window.show();
    anchor = &window;
    open();
    section().shareButton()->click();
    QMenu* menu = openShareMenu();
    ASSERT_NE(menu, nullptr);
    QAction* email = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == "Email…") email = action;
    // Restored before the assertion, so a failure cannot leave the changed PATH to other tests. It
    // also precedes the trigger, so the program must have been located by the time the menu was
    // open.
    qputenv("PATH", path);
    ASSERT_NE(email, nullptr);
    email->trigger();
    ASSERT_TRUE(testing::processEventsUntil([&] { return QFile::exists(noted); }));
    const QString attachment = QString::fromUtf8(testing::readFile(noted));
    EXPECT_TRUE(attachment.endsWith(".png")) << attachment.toStdString();
    // The removal may be scheduled only after the mailer has been started, so a single advance
    // could come too soon. Advancing by the full grace period on every poll works whenever the
    // timer is set.
    EXPECT_TRUE(testing::processEventsUntil([&] {
        clock.advance(kEmailAttachmentGrace);
        return !QFile::exists(attachment);
    })) << "the PNG stays in the cache folder";
}

TEST_F(TimeSavedTest, CardIsPaintedAtThreePixelsAPointAndGrowsWithItsRows) {
    const auto day = [](const QDate& d) { return formatDateSkeleton(d, "yMMMd", "en_US"); };
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const StatsBragCard full(StatsCardModel::make(12345, "17 h 9 min", 12, QDate(2026, 2, 20), 42,
                                                  "skimbolt.app", english, day));
    // Without a first day and a rank this card has fewer rows, so it must come out lower than the
    // full one.
    const StatsBragCard bare(StatsCardModel::make(3, "<1 min", 1, std::nullopt, std::nullopt,
                                                  "skimbolt.app", english, day));
    const QImage image = full.render();
    EXPECT_EQ(image.width(), 1260);
    EXPECT_EQ(image.devicePixelRatio(), 3);
    EXPECT_EQ(image.height(), int(full.size().height() * 3));
    EXPECT_LT(bare.size().height(), full.size().height());
    // Rounded corners are cut away; the ground inside is the card's own near-black.
    EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);
    const QColor inside = image.pixelColor(60, image.height() - 40);
    EXPECT_LT(inside.lightness(), 40);
    EXPECT_EQ(inside.alpha(), 255);
    keep(image, "stats-card");
    keep(bare.render(), "stats-card-bare");

    // The card keeps its palette in every theme.
    open(AppTheme::light);
    // Rendered before the next open() destroys the screen that supplied the card. The comparison
    // below is pixel by pixel.
    const QImage light = StatsBragCard(screen->statsCard()).render();
    open(AppTheme::dark);
    EXPECT_EQ(StatsBragCard(screen->statsCard()).render(), light);
}

// Pictures of the first two sections as the user sees them in the popover.
TEST_F(TimeSavedTest, ScreenshotsOfTheSections) {
    // Set before any screen shows, since showing triggers the fetch. The five entries are the five
    // rows awaited below.
    service.setReply(
        "/leaderboard.php",
        {.status = 200,
         .body = R"({"top":[{"n":"Ana","j":4321,"c":"PT"},{"n":"Bo","j":1234,"c":"SE"},)"
                 R"({"n":"Chen","j":987,"c":"CN"},{"n":"Dee","j":600,"c":"IE"},)"
                 R"({"n":"Eli","j":12,"c":"US"}]})"});
    const std::pair<AppTheme, bool> looks[] = {{AppTheme::brand, true},
                                               {AppTheme::light, true},
                                               {AppTheme::dark, true},
                                               {AppTheme::brand, false}};
    for (const auto& look : looks) {
        const AppTheme theme = look.first;
        const bool joined = look.second;  // a lambda below needs a variable, not a binding
        challenge->state.joined = joined;
        open(theme);
        // Copied, because the screen that holds them is destroyed on the next line. The factory
        // then builds the popover's own settings screen with the same services.
        const SettingsInlineView::Services services = screen->services();
        screen.reset();
        PopoverContentView::setSettingsScreenFactory(
            [services](ShortcutListViewModel* m, PopoverRouteBinding route, QWidget* parent) {
                return new SettingsInlineView(m, std::move(route), services, parent);
            });
        // The qualified name is needed because the local variable services hides the fixture's
        // function.
        PopoverContentView root(model.get(), PopoverRoute::settings(), false,
                                testing::PopoverFixture::services());
        root.setAnimated(false);
        root.show();  // the board is fetched when the screen shows
        auto* view = qobject_cast<SettingsInlineView*>(root.currentScreen());
        ASSERT_NE(view, nullptr);
        view->section(Section::challenge)->toggle();
        // Toggling the section does not mean its content is ready. A member waits for the five
        // board rows, anyone else for the join button, so the picture never shows a half-loaded
        // state.
        ASSERT_TRUE(testing::processEventsUntil([&] {
            auto* body =
                qobject_cast<ChallengeSection*>(view->section(Section::challenge)->content());
            return body && (joined ? body->boardRows().size() == 5 : body->joinButton() != nullptr);
        }));
        // Sized only now, because the rows that arrived change the size hint. The event pass then
        // lets the layout settle before the grab.
        root.resize(root.sizeHint());
        QCoreApplication::processEvents();
        const QImage shot = root.grab().toImage();
        EXPECT_EQ(shot.width(), 360 * int(shot.devicePixelRatio()));
        keep(shot, QStringLiteral("settings-top-") + rawValue(theme) + (joined ? "" : "-form"));
    }
    // The factory is static and would otherwise go on serving popovers in later tests.
    PopoverContentView::setSettingsScreenFactory({});
}

}  // namespace
}  // namespace skimbolt
