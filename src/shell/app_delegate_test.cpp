/*
 * Drives AppDelegate from its tray and popover step onward, with fakes in place of the tray icon,
 * the mouse monitor and the clock. The fixture builds a view model over a temporary home and hands
 * both to the delegate in build(), which a test calls after arranging the fakes and before using
 * the delegate. Actions go in as direct calls or as posts on the shared AppEvents bus. Results are
 * read back from what the fakes recorded, from the debug log and from the saved configuration.
 * Time moves only through the fake clock, while deferred deletes and queued work wait until a test
 * delivers them.
 */
#include "shell/app_delegate.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>

#include "app/app_events.h"
#include "app/popover_host.h"
#include "app/popover_watchers.h"
#include "app/status_icon.h"
#include "core/hotkey_manager.h"
#include "core/quick_capture_service.h"
#include "core/shortcut_list_view_model.h"
#include "core/storage_service.h"
#include "core/voice_service.h"
#include "diagnostics/debug_hooks.h"
#include "onboarding/onboarding_view.h"
#include "platform/global_mouse_monitor.h"
#include "platform/paths.h"
#include "support/fake_clock.h"
#include "support/fake_hotkey_center.h"
#include "support/fake_mouse.h"
#include "support/fake_opener.h"
#include "support/temp_home.h"
#include "ui/theme.h"

namespace skimbolt {
namespace {

using namespace std::chrono_literals;
using testing::readFile;

// A tray icon that records what it is given and shows nothing. Its public fields are both the
// knobs a test turns and the record it reads afterwards.
class FakeStatusItem final : public StatusItem {
public:
    bool hasButton() const override { return button; }
    void setImage(const QImage& picture, bool isTemplate) override {
        image = picture;
        templated = isTemplate;
        // Counts calls, not differences, so a test can prove that a request was ignored even where
        // the same picture would have been set again.
        ++imageChanges;
    }
    void setToolTip(const QString& text) override { toolTip = text; }
    QRect geometry() const override { return where; }
    void popUpMenu(QMenu* menu) override {
        // The menu is kept by pointer and stays alive until the fixture deletes it, so tests can
        // trigger its actions later. The texts are copied for the latest menu only; a separator
        // becomes a dash.
        menus.push_back(menu);
        menuTexts.clear();
        for (QAction* action : menu->actions())
            menuTexts << (action->isSeparator() ? QStringLiteral("—") : action->text());
    }
    void showMessage(const QString& title, const QString& body) override {
        messages << title + ": " + body;
    }

    // Read afresh on every hasButton() call, so a test can take the tray away before or after
    // build().
    bool button = true;
    // QRect counts inclusively: this icon spans x 600 to 623 and y 0 to 23, so its centre is at x
    // 611 and its bottom at 23.
    QRect where{600, 0, 24, 24};
    QImage image;
    bool templated = false;
    int imageChanges = 0;
    QString toolTip;
    std::vector<QMenu*> menus;
    QStringList menuTexts;
    QStringList messages;
};

using testing::FakeMouse;

// Holds everything the delegate leans on. The fake item and mouse are raw pointers because the
// tests go on reading them after ownership has passed to the delegate.
class AppDelegateTest : public testing::TempHomeTest {
protected:
    AppDelegateTest() : hotkeys(center), storage(Paths::configDirectory()) {
        // Puts a default configuration on disk before the view model is made over the same
        // storage. Its didOnboard is unset, which the onboarding tests rely on.
        storage.save(AppConfiguration{});
        viewModel = std::make_unique<ShortcutListViewModel>(
            ShortcutListViewModel::Services{.storage = storage,
                                            .hotkeys = hotkeys,
                                            .opener = opener.opener,
                                            .jumps = JumpRecorder::shared(),
                                            .voice = VoiceService::shared(),
                                            .clock = &clock});
    }
    ~AppDelegateTest() override {
        // Copied first, because resetting the delegate destroys the item and its list with it.
        const std::vector<QMenu*> menus = item->menus;
        if (delegate) {
            delegate.reset();  // owns the status item and the mouse monitor
        } else {
            // A test that never called build() still owns both fakes here.
            delete item;
            delete mouse;
        }
        // The fake only borrowed the menus, so they are deleted here, once the delegate is gone.
        for (QMenu* menu : menus) delete menu;
    }

    // Call at most once per test: the factories wrap the same raw pointers each time, so a second
    // delegate would become a second owner of them. The key listener, keyboard grab and voice
    // factories stay empty.
    void build() {
        AppDelegate::Services s;
        s.makeStatusItem = [this] { return std::unique_ptr<StatusItem>(item); };
        s.makeMouseMonitor = [this] { return std::unique_ptr<GlobalMouseMonitor>(mouse); };
        // Captures the fixture, not the value, so a test can flip `update` after building and the
        // next icon change sees it.
        s.updateAvailable = [this] { return update; };
        s.checkForUpdates = [this] { ++updateChecks; };
        s.reportStage = [this](const QString& stage) { stages << stage; };
        s.symbol = [](const QString& name, int pixels) {
            // One name has a picture and any other gives a null image, which lets a test ask for
            // an icon that does not exist.
            if (name != "bolt.fill") return QImage();
            QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::black);
            return image;
        };
        s.makePopoverContent = [](ShortcutListViewModel*) -> QWidget* {
            return new QLabel("list");
        };
        s.alert = [this](const UserAlert& alert) { alerts.push_back(alert); };
        s.clock = &clock;
        delegate = std::make_unique<AppDelegate>(s);
        // Enters at the tray and popover steps instead of running the whole launch, so there is no
        // single-instance check and no onboarding unless a test asks for it.
        delegate->buildStatusItemAndPopover(viewModel.get());
    }

    // Reads the file again on each call, so every check sees the lines written up to that moment.
    QString log() const { return QString::fromUtf8(readFile(Paths::debugLogFile())); }
    bool shown() const { return delegate->popover()->isShown(); }

    testing::FakeClock clock;
    testing::FakeOpener opener;
    testing::FakeHotkeyCenter center;
    HotkeyManager hotkeys;
    StorageService storage;
    std::unique_ptr<ShortcutListViewModel> viewModel;
    FakeStatusItem* item = new FakeStatusItem;  // owned by the delegate once built
    FakeMouse* mouse = new FakeMouse;
    bool update = false;
    int updateChecks = 0;
    QStringList stages;
    std::vector<UserAlert> alerts;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(AppDelegateTest, TheIconShowsTheChosenPictureAndTheUpdateDot) {
    build();
    EXPECT_EQ(item->image.width(), 36);
    // Without an update the picture is a template; once the coloured dot is drawn on it, it no
    // longer is.
    EXPECT_TRUE(item->templated);
    EXPECT_TRUE(item->toolTip.isEmpty());

    update = true;
    delegate->handleIconChanged(QVariant(QStringLiteral("bolt.fill")));
    EXPECT_FALSE(item->templated);
    EXPECT_EQ(item->toolTip, "Skimbolt update available");
    // The symbol itself is solid black, so the badge colour at this point near the top right
    // corner of the 36 pixel picture can only come from the dot.
    EXPECT_EQ(item->image.pixelColor(33, 2).rgb(), StatusIcon::badgeColor().rgb());

    // Anything but a name changes nothing.
    const int changes = item->imageChanges;
    delegate->handleIconChanged(QVariant(42));
    delegate->handleIconChanged(QVariant());
    EXPECT_EQ(item->imageChanges, changes);

    // Posted on the bus this time, which also proves that building connected the delegate to it.
    // The update is still pending, yet an icon without a picture gets no tool tip.
    AppEvents::shared().post(AppEvents::menuBarIconChangedName(), QStringLiteral("no.such"));
    EXPECT_TRUE(item->image.isNull());
    EXPECT_TRUE(item->toolTip.isEmpty());
}

TEST_F(AppDelegateTest, AClickTogglesThePopoverAndTheRightButtonOrControlOpensTheMenu) {
    build();
    delegate->togglePopover(StatusItem::Click::primary, Qt::NoModifier);
    EXPECT_TRUE(shown());
    // The watchers and the global mouse monitor run just while the popover is open; the second
    // click must stop both.
    EXPECT_TRUE(delegate->popoverWatchers()->installed());
    EXPECT_TRUE(mouse->running);
    delegate->togglePopover(StatusItem::Click::primary, Qt::NoModifier);
    EXPECT_FALSE(shown());
    EXPECT_FALSE(delegate->popoverWatchers()->installed());
    EXPECT_FALSE(mouse->running);

    delegate->togglePopover(StatusItem::Click::secondary, Qt::NoModifier);
    // Control with the primary button counts as a secondary click: it opens the menu and leaves
    // the popover closed.
    delegate->togglePopover(StatusItem::Click::primary, Qt::ControlModifier);
    EXPECT_FALSE(shown());
    ASSERT_EQ(item->menus.size(), 2u);
    EXPECT_NE(item->menus[0], item->menus[1]);  // a new menu for every click
    EXPECT_EQ(item->menuTexts, (QStringList{"Check for Updates…", "—", "Quit Skimbolt"}));
    // The first action is the update check; triggering it must reach the injected callback.
    item->menus[1]->actions().at(0)->trigger();
    EXPECT_EQ(updateChecks, 1);
}

// The tray menu is drawn in the chosen theme, light included: its ground is the theme's, not
// the desktop's, also when the desktop gives every Qt program a style sheet (qt6ct's own
// "fusion-fixes" names QMenu), under which Qt draws a menu's ground from the desktop's palette.
TEST_F(AppDelegateTest, TheTrayMenuIsDrawnInTheChosenTheme) {
    // Palette and style sheet belong to the whole application, so both are put back at the end or
    // they would leak into later tests.
    const QPalette ownPalette = QApplication::palette();
    // A dark desktop.
    QApplication::setPalette(QPalette(QColor(30, 30, 30), QColor(20, 20, 20)));
    build();
    for (const char* sheet : {"", "QMenuBar, QMenu, QFrame { border: none; }"}) {
        qApp->setStyleSheet(QString::fromLatin1(sheet));
        for (const AppTheme mode : allAppThemes) {
            SCOPED_TRACE(rawValue(mode).toStdString() + " with style sheet '" + sheet + "'");
            // Set before the click, since each click builds its menu anew and the theme has to be
            // in place by then.
            viewModel->setTheme(mode);
            delegate->togglePopover(StatusItem::Click::secondary, Qt::NoModifier);
            QMenu* menu = item->menus.back();
            menu->adjustSize();
            const QImage drawn = menu->grab().toImage();
            // Sampled close to the right edge, away from the labels, to read the ground and not
            // the text.
            const QColor ground = drawn.pixelColor(drawn.width() - 4, drawn.height() / 2);
            // The desktop's window colour (20, 20, 20) has a grey value of 20, far below 160, so a
            // light theme drawn from the desktop palette would fail here.
            const bool light = qGray(ground.rgb()) > 160;
            EXPECT_EQ(light, !Theme(mode).isDark) << ground.name().toStdString();
        }
    }
    qApp->setStyleSheet(QString());
    QApplication::setPalette(ownPalette);
}

TEST_F(AppDelegateTest, WithoutATrayOnlyTheCommandLineReachesThePopover) {
    // Cleared before build(), so the delegate is also constructed without a tray.
    item->button = false;
    build();
    // The picture is ready for a tray that may still come up; clicks cannot arrive before.
    EXPECT_FALSE(item->image.isNull());
    delegate->togglePopover(StatusItem::Click::primary, Qt::NoModifier);
    // The gesture is dropped entirely: no popover and no log line either.
    delegate->handleToggleMainPopover();
    EXPECT_FALSE(shown());
    EXPECT_FALSE(log().contains("popover toggled via Ctrl+Alt"));
    delegate->togglePopoverFromCommandLine();
    EXPECT_TRUE(shown());
    EXPECT_TRUE(log().contains("popover toggled via --toggle-popover (shown=true)\n"));
}

TEST_F(AppDelegateTest, TrayMessagesNeedATrayToShowThem) {
    build();
    delegate->showTrayMessage("No microphone found", "Plug one in");
    // Taken away after the first message: the delegate has to ask for the button at each message,
    // not remember the answer from when it was built.
    item->button = false;  // the tray went away
    delegate->showTrayMessage("Speech model missing", "Install it");
    EXPECT_EQ(item->messages, QStringList{"No microphone found: Plug one in"});
}

TEST_F(AppDelegateTest, TheGestureAndTheNotificationsToggleAndClose) {
    build();
    AppEvents::shared().post(AppEvents::toggleMainPopoverName());
    EXPECT_TRUE(shown());
    EXPECT_TRUE(log().contains("popover toggled via Ctrl+Alt (shown=true)\n"));
    AppEvents::shared().post(AppEvents::closePopoverName());
    EXPECT_FALSE(shown());
    delegate->handleToggleMainPopover();
    // The popover is closed before this pair, so the first call opens it and the second closes it,
    // which gives the shown=false line.
    delegate->handleToggleMainPopover();
    EXPECT_TRUE(log().contains("popover toggled via Ctrl+Alt (shown=false)\n"));
}

TEST_F(AppDelegateTest, OnlyTheFirstOfSeveralOfferedFilesGoesToQuickCapture) {
    struct Recorder final : QuickCaptureService {
        void present(const QString& path) override { presented << path; }
        bool isShowing() const override { return false; }
        QStringList presented;
    } capture;
    // The shared service is a plain global pointer to a local object, so it is cleared again
    // before the recorder goes out of scope.
    QuickCaptureService::setShared(&capture);
    build();
    QStringList files;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        files << home.path() + "/" + name;
        testing::writeFile(files.back(), "x");
    }
    delegate->addToSkimbolt(files);
    delegate->addToSkimbolt({});
    // One entry that is not an existing absolute path rejects the whole offer, so the valid b.txt
    // is neither presented nor logged.
    delegate->addToSkimbolt({files[1], "relative.txt"});
    // Three offers were made, but the empty one and the mixed one leave no line.
    EXPECT_EQ(log().count("services: add '"), 1);
    EXPECT_TRUE(log().contains("services: add '" + files[0] + "'\n"));
    QuickCaptureService::setShared(nullptr);
    EXPECT_EQ(capture.presented, QStringList{files[0]});
    EXPECT_FALSE(log().contains("b.txt"));
}

// Before the launch installs quick capture an offered file is only noted.
TEST_F(AppDelegateTest, WithoutAnInstalledCaptureAnOfferedFileShowsNothing) {
    // Precondition: the pointer is global, so this holds only while every test that sets it also
    // clears it.
    ASSERT_EQ(QuickCaptureService::shared(), nullptr);
    build();
    const QString file = home.path() + "/q3.final.pdf";
    testing::writeFile(file, "x");
    delegate->addToSkimbolt({file});
    EXPECT_TRUE(log().contains("services: add '" + file + "'\n"));
}

TEST(AppDelegateOnboardingDueTest, OnlyADoneOnboardingOfVersionTwoOrLaterIsSkipped) {
    const struct {
        std::optional<bool> didOnboard;
        std::optional<int64_t> seen;
        bool due;
    } cases[] = {
        {true, 2, false},
        {true, 3, false},
        {true, 1, true},
        {true, std::nullopt, true},
        {false, 2, true},
        {std::nullopt, 2, true},
        {std::nullopt, std::nullopt, true},
    };
    // Absent values count as not done: {true, none} is due because no version was seen, and {true,
    // 1} is due because 1 is not above 1.
    for (const auto& c : cases) {
        AppConfiguration config;
        config.didOnboard = c.didOnboard;
        config.seenOnboardingVersion = c.seen;
        EXPECT_EQ(AppDelegate::onboardingDue(config), c.due);
    }
}

TEST_F(AppDelegateTest, AClosedOnboardingWindowCanBeOpenedAgain) {
    build();
    delegate->showOnboarding();
    QPointer<QWidget> first = delegate->onboardingWindow();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->windowTitle(), "Welcome to Skimbolt");
    EXPECT_EQ(first->size(), QSize(OnboardingView::kWidth, OnboardingView::kMinimumHeight));
    EXPECT_TRUE(first->isVisible());
    // While a window is open a second request reuses it, and the stage list below shows that it
    // reports nothing new.
    delegate->showOnboarding();
    EXPECT_EQ(delegate->onboardingWindow(), first.data());

    first->close();  // the window's close button
    // Closing only schedules the deletion. No event loop runs in a test, so the deferred delete is
    // delivered by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    EXPECT_EQ(delegate->onboardingWindow(), nullptr);
    delegate->showOnboarding();
    EXPECT_NE(delegate->onboardingWindow(), nullptr);
    // Closing completed nothing; each window reported the step it opened on.
    EXPECT_FALSE(storage.load().didOnboard.has_value());
    EXPECT_EQ(stages, (QStringList{"onb_s0", "onb_s0"}));
}

TEST_F(AppDelegateTest, CompletingTheOnboardingSavesReportsAndCelebratesUnderTheIcon) {
    build();
    delegate->showOnboarding();
    delegate->completeOnboarding();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(delegate->onboardingWindow(), nullptr);
    // Reads the raw file instead of loading it, so the checks below pin the text on disk, spacing
    // included.
    const QByteArray saved = readFile(Paths::configFile());
    EXPECT_TRUE(saved.contains("\"didOnboard\" : true"));
    EXPECT_TRUE(saved.contains("\"seenOnboardingVersion\" : 2"));
    EXPECT_EQ(stages, (QStringList{"onb_s0", "onboarded"}));

    QPointer<CelebrationWindow> confetti = delegate->celebrationWindow();
    ASSERT_TRUE(confetti);
    EXPECT_EQ(confetti->size(), QSize(320, 300));
    // The icon's centre is x 611 and the window is 320 wide, so its left edge has to be at 451.
    EXPECT_EQ(confetti->x() + 160, item->where.center().x());  // centred under the icon
    EXPECT_GE(confetti->y(), item->where.bottom());
    EXPECT_TRUE(confetti->windowFlags().testFlag(Qt::WindowTransparentForInput));
    // Each deadline is tested one millisecond early and then exactly: the confetti at 350 ms, the
    // popover at 1100 (350 + 749 + 1) and the window's end at 4200 (1100 + 3099 + 1).
    clock.advance(349ms);
    EXPECT_EQ(confetti->findChildren<QWidget*>().size(), 0);
    clock.advance(1ms);
    EXPECT_EQ(confetti->findChildren<QWidget*>().size(), 1);
    clock.advance(749ms);
    EXPECT_FALSE(shown());
    clock.advance(1ms);  // 1.1 s
    EXPECT_TRUE(shown());
    clock.advance(3099ms);
    // Delivered before the check, so a window already scheduled for deletion at 4199 ms would be
    // caught here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(confetti);
    clock.advance(1ms);  // 4.2 s
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(confetti);
}

TEST_F(AppDelegateTest, WithoutTheIconsPlaceTheCelebrationOpensThePopoverAtOnce) {
    // An empty rectangle means the icon's position is unknown, so there is nowhere to centre the
    // confetti. The popover then opens without the clock moving at all.
    item->where = QRect();
    build();
    delegate->completeOnboarding();
    EXPECT_TRUE(shown());
    EXPECT_EQ(delegate->celebrationWindow(), nullptr);
}

TEST_F(AppDelegateTest, TheOnboardingSelfTestOpensTheWindowOnce) {
    build();
    delegate->installDebugHooks();  // no marker here: the test is set up but not on the bus
    ASSERT_TRUE(delegate->debugHooks());
    EXPECT_FALSE(log().contains("debug hooks enabled"));
    delegate->debugHooks()->run("onboarding");
    QWidget* window = delegate->onboardingWindow();
    EXPECT_NE(window, nullptr);
    delegate->debugHooks()->run("onboarding");
    EXPECT_EQ(delegate->onboardingWindow(), window);
    // Both requests are logged, although the second one only finds the window already open.
    EXPECT_EQ(log().count("ONBOARDING: show requested\n"), 2);
}

TEST(CelebrationWindowTest, TheWindowIsCutToThePiecesInTheAir) {
    const QSize size(320, 300);
    // The mask is empty before the start, at argument 0, and again at 10.0, when nothing is left
    // in the air.
    EXPECT_TRUE(CelebrationWindow::confettiMask(-0.1, size, 5).isEmpty());
    EXPECT_TRUE(CelebrationWindow::confettiMask(1.0, size, 0).isEmpty());
    const QRegion flying = CelebrationWindow::confettiMask(1.0, size, 5);
    EXPECT_FALSE(flying.isEmpty());
    // A few small pieces, never the whole window.
    qint64 area = 0;
    // The rectangles of a QRegion never overlap, so their sum is the exact area. The limit is 9600
    // of the window's 96000 pixels.
    for (const QRect& r : flying) area += qint64(r.width()) * r.height();
    EXPECT_LT(area, 320 * 300 / 10);
    EXPECT_TRUE(CelebrationWindow::confettiMask(10.0, size, 5).isEmpty());
}

TEST_F(AppDelegateTest, AnUnreadableConfigIsKeptAsideAndTheUserIsToldWhereOnce) {
    const QString path = Paths::configDirectory() + "/config.json";
    {
        // The inner scope closes the file, and so flushes it, before anything loads it. Truncate
        // replaces the configuration that the fixture saved.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Well-formed JSON that still cannot be loaded as a configuration: the shortcut's name is
        // a number.
        file.write("{\"version\": 1, \"shortcuts\": [{\"name\": 3}]}");
    }
    StorageService fresh(Paths::configDirectory());
    ::testing::internal::CaptureStdout();
    fresh.load();
    build();
    delegate->tellAboutUnreadableConfig(fresh);
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(alerts.empty()) << "told after the launch, not in its middle";
    // The alert was queued, so it arrives only once events are processed.
    QCoreApplication::processEvents();
    ASSERT_EQ(alerts.size(), 1u);
    const QStringList kept =
        QDir(Paths::configDirectory()).entryList({"config.json.unreadable-*"}, QDir::Files);
    // The kept file's name ends in a varying part, so it is looked up by pattern; exactly one copy
    // may exist, and the message must give its full path.
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(alerts[0].informativeText.contains(Paths::configDirectory() + "/" + kept[0]))
        << alerts[0].informativeText.toStdString();
    EXPECT_EQ(alerts[0].style, UserAlert::Style::warning);
    EXPECT_FALSE(QFileInfo::exists(path)) << "a later save cannot overwrite the old file";
    // Same storage, same failed load: asking again must not repeat the message, even after events
    // have run.
    delegate->tellAboutUnreadableConfig(fresh);
    QCoreApplication::processEvents();
    EXPECT_EQ(alerts.size(), 1u);

    // A readable file: nothing to tell.
    StorageService readable(Paths::configDirectory());
    readable.load();
    delegate->tellAboutUnreadableConfig(readable);
    QCoreApplication::processEvents();
    EXPECT_EQ(alerts.size(), 1u);
}

}  // namespace
}  // namespace skimbolt
