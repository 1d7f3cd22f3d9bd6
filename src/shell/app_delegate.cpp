#include "shell/app_delegate.h"

#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>
#include <utility>

#include "app/app_events.h"
#include "app/challenge_service.h"
#include "app/config_backup.h"
#include "app/core_services.h"
#include "app/crash_reporter.h"
#include "app/install_location.h"
#include "app/jump_stats.h"
#include "app/popover_host.h"
#include "app/popover_watchers.h"
#include "app/session_services.h"
#include "app/single_instance.h"
#include "app/sprout_migration.h"
#include "app/status_icon.h"
#include "app/tray_status_item.h"
#include "app/update_checker.h"
#include "app/updater_bridge.h"
#include "capture/capture_sources.h"
#include "capture/quick_capture.h"
#include "core/debug_log.h"
#include "core/focus_tracker.h"
#include "core/hotkey_manager.h"
#include "core/jump_recorder.h"
#include "core/quick_capture_service.h"
#include "core/shortcut_list_view_model.h"
#include "core/storage_service.h"
#include "core/target_opener.h"
#include "core/voice_service.h"
#include "core/voice_trigger.h"
#include "core/window_menu_reader.h"
#include "core/window_switcher_service.h"
#include "diagnostics/capture_self_tests.h"
#include "diagnostics/debug_hooks.h"
#include "diagnostics/voice_self_tests.h"
#include "diagnostics/window_self_tests.h"
#include "onboarding/onboarding_view.h"
#include "platform/application_index.h"
#include "platform/file_name_index.h"
#include "platform/linux/atspi_menu_access.h"
#include "platform/linux/message_box_alert_presenter.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_keyboard_grab.h"
#include "platform/linux/xi2_key_listener.h"
#include "platform/linux/xi2_mouse_monitor.h"
#include "platform/paint_pacing.h"
#include "platform/paths.h"
#include "platform/pointer_location.h"
#include "platform/process_control.h"
#include "platform/tool_window_states.h"
#include "platform/workspace.h"
#include "popover/popover_content_view.h"
#include "settings/feedback_inline_view.h"
#include "settings/settings_inline_view.h"
#include "shell/celebration_window.h"
#include "shell/live_settings_services.h"
#include "switcher/composite_thumbnail_source.h"
#include "switcher/desktop_switcher_input.h"
#include "switcher/platform_switcher_desktop.h"
#include "switcher/switcher_panel.h"
#include "switcher/window_switcher.h"
#include "ui/glyph.h"
#include "ui/theme.h"
#include "voice/session/voice_controller.h"
#include "voice/session/voice_session.h"

namespace skimbolt {

namespace {

// Tray icons are drawn at twice the mark's 18 points and scaled down by the tray.
constexpr int kIconPixels = 2 * StatusIcon::kSize;

constexpr std::chrono::milliseconds kConfettiDelay{350};
constexpr std::chrono::milliseconds kPopoverDelay{1100};
constexpr std::chrono::milliseconds kConfettiEnd{4200};

QImage glyphImage(const QString& name, int pixels) {
    if (!Glyph::exists(name)) return {};
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    Glyph::paint(painter, QRectF(0, 0, pixels, pixels), name, QBrush(Qt::black));
    return image;
}

// Runs its work once, from the event loop, after every posted event of normal priority that
// is waiting: work that may wait for whatever the user asked meanwhile.
class WhenIdle final : public QObject {
public:
    static void post(QObject* context, std::function<void()> work) {
        auto* call = new WhenIdle(std::move(work));
        QObject::connect(context, &QObject::destroyed, call, &QObject::deleteLater);
        QCoreApplication::postEvent(call, new QEvent(QEvent::User), Qt::LowEventPriority);
    }
    bool event(QEvent* event) override {
        if (event->type() != QEvent::User) return QObject::event(event);
        if (work_) std::exchange(work_, nullptr)();
        deleteLater();
        return true;
    }

private:
    explicit WhenIdle(std::function<void()> work) : work_(std::move(work)) {}
    std::function<void()> work_;
};

}  // namespace

AppDelegate::Services AppDelegate::Services::live() {
    Services s;
    s.makeStatusItem = [] { return std::make_unique<TrayStatusItem>(); };
    s.makeMouseMonitor = [] { return std::make_unique<Xi2MouseMonitor>(); };
    s.makeKeyListener = []() -> std::unique_ptr<GlobalKeyListener> {
        return std::make_unique<Xi2KeyListener>();
    };
    s.makeKeyboardGrab = []() -> std::unique_ptr<KeyboardGrab> {
        return std::make_unique<X11KeyboardGrab>();
    };
    s.makeVoiceSession = [](Clock& clock, GlobalKeyListener* listener) {
        return std::make_unique<VoiceSession>(clock, listener);
    };
    s.updateAvailable = [] { return UpdateChecker::shared().available().has_value(); };
    s.checkForUpdates = [] { UpdaterBridge::shared().checkForUpdates(); };
    s.reportStage = [](const QString& stage) { UpdateChecker::shared().reportStage(stage); };
    s.symbol = &glyphImage;
    s.makePopoverContent = [](ShortcutListViewModel* viewModel) -> QWidget* {
        PopoverContentView::setSettingsScreenFactory(
            [](ShortcutListViewModel* model, PopoverRouteBinding route, QWidget* parent) {
                return new SettingsInlineView(model, std::move(route), liveSettingsServices(),
                                              parent);
            });
        PopoverContentView::setFeedbackScreenFactory(
            [](ShortcutListViewModel*, PopoverRouteBinding route, QWidget* parent) {
                return new FeedbackInlineView(std::move(route), parent);
            });
        return new PopoverContentView(
            viewModel, PopoverRoute::list(), false,
            ShortcutListView::Services{.stats = JumpStats::shared(),
                                       .updates = UpdateChecker::shared(),
                                       .challenge = ChallengeService::shared(),
                                       .clock = Clock::system()});
    };
    s.alert = [](const UserAlert& alert) { MessageBoxAlertPresenter().present(alert); };
    s.clock = &Clock::system();
    return s;
}

AppDelegate::AppDelegate(Services services, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      clock_(services_.clock ? *services_.clock : Clock::system()) {}

AppDelegate::~AppDelegate() {
    if (capture_) {
        capture_->dismiss();
        QuickCaptureService::setShared(nullptr);
    }
    removePopoverMonitors();
    if (switcher_) {
        switcher_->cancel();
        WindowSwitcherService::setShared(nullptr);
    }
    if (voice_) VoiceService::setShared(nullptr);
    if (onboardingWindow_) delete onboardingWindow_.data();
    if (celebration_) delete celebration_.data();
}

bool AppDelegate::onboardingDue(const AppConfiguration& config) {
    const bool done =
        config.didOnboard.value_or(false) && config.seenOnboardingVersion.value_or(0) > 1;
    return !done;
}

void AppDelegate::setPendingRequest(PendingRequest request, const QString& path) {
    pending_ = request;
    pendingPath_ = path;
}

bool AppDelegate::applicationDidFinishLaunching() {
    // 1. The newest copy wins; hot keys are registered only once the older one has gone. A
    // copy that cannot take over stops here: a second tray icon would only refuse every key.
    if (!enforceSingleInstance()) return false;
    // Whenever the program ends from here on, its hot keys are released.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
    // 2. Crash capture.
    CrashReporter::install();
    // The pill, the card and the popover never wait for Qt to read back their window state.
    ignoreToolWindowStateChanges();
    paceWindowPaints();
    // The installed applications and the home folder's names are read off the main thread
    // while the rest starts.
    ApplicationIndex::shared();
    FileNameIndex::shared();
    // 3. A misplaced copy offers to move itself.
    checkInstallLocation();
    // 4. The view model loads the configuration and registers every global hot key. The X
    // server takes a thousand grabs in tens of milliseconds, and the icon's requests would
    // wait behind them: they are asked for once the icon and the popover's rows are made
    // (steps 8 and 9).
    installCoreServices();
    HotkeyManager::shared().holdNextRegistration();
    auto* viewModel = new ShortcutListViewModel(
        ShortcutListViewModel::Services{.storage = StorageService::shared(),
                                        .hotkeys = HotkeyManager::shared(),
                                        .opener = TargetOpener::shared(),
                                        .jumps = JumpRecorder::shared(),
                                        .voice = VoiceService::installed()},
        this);
    tellAboutUnreadableConfig(StorageService::shared());
    // 5. Last run's crash report, unless the user turned reports off.
    CrashReporter::sendPendingReport(viewModel->config().crashReportsOn());
    // 6. The day's backup.
    snapshotConfig(clock_);
    // 7. The sandboxed edition's shortcuts on a first start.
    SproutMigration::adoptOnFirstStart(
        viewModel->shortcuts().empty(),
        [viewModel](const AppConfiguration& config) { viewModel->replaceConfiguration(config); });
    // 8 to 10. Popover, tray icon, notification observers.
    buildStatusItemAndPopover(viewModel);
    // 11. Focus history.
    FocusTracker::shared();
    // 12 and 13. Quick capture and the window switcher, with one theme source.
    QPointer<AppDelegate> self(this);
    const auto themeProvider = [self] {
        return self && self->viewModel_ ? self->viewModel_->theme() : AppTheme::brand;
    };
    if (!menuReader_) {
        menuReader_ = std::make_unique<WindowMenuReader>(
            std::make_unique<AtspiMenuAccess>(QStringLiteral("skimbolt-window-menus")));
        WindowMenuReader::setShared(menuReader_.get());
    }
    installWindowSwitcher(themeProvider);
    if (services_.makeKeyListener) keyListener_ = services_.makeKeyListener();
    if (services_.makeKeyboardGrab) keyboardGrab_ = services_.makeKeyboardGrab();
    if (services_.makeMouseMonitor) captureMouse_ = services_.makeMouseMonitor();
    capture_ =
        std::make_unique<QuickCapture>(QuickCapture::Services{.clock = clock_,
                                                              .workspace = Workspace::shared(),
                                                              .jumps = JumpRecorder::shared(),
                                                              .sources = CaptureSources::desktop(),
                                                              .alerts = AlertPresenter::shared(),
                                                              .listener = keyListener_.get(),
                                                              .grab = keyboardGrab_.get(),
                                                              .pointer = &PointerLocation::system(),
                                                              .mouse = captureMouse_.get()});
    QuickCaptureService::setShared(capture_.get());
    QuickCaptureService& capture = *capture_;
    capture.setViewModel(viewModel);
    capture.installDoubleTapListener();
    if (WindowSwitcherService* switcher = WindowSwitcherService::shared())
        switcher->setThemeProvider(themeProvider);
    capture.setThemeProvider(themeProvider);
    // 14. Voice, unless switched off.
    if (services_.makeVoiceSession) {
        voice_ = services_.makeVoiceSession(clock_, keyListener_.get());
        voice_->setViewModel(viewModel);
        voice_->setTrayMessage(
            [this](const QString& title, const QString& body) { showTrayMessage(title, body); });
        VoiceService::setShared(&voice_->controller());
    }
    if (viewModel->config().voiceSearchOn()) viewModel->applyVoiceGesture();
    // 15. The session-bus method that takes offered files.
    sessionServices_ =
        std::make_unique<SessionServices>([this](const QString& path) { addToSkimbolt({path}); });
    sessionServices_->stayOn(QDBusConnection::sessionBus(), [](const QString& connectionName) {
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
    });
    // 16. (Tray icons take no file drops on Linux: files arrive through step 15 and the
    // popover's own drop area.)
    // 17. Onboarding.
    if (onboardingDue(viewModel->config())) showOnboarding();
    // 18. Leaderboard: a submission when due, now and every 10800 s.
    ChallengeService::shared().startScheduledSubmissions();
    // 19. Updates. The check starts a helper process, which would compete with the icon's
    // first appearance: it waits for the icon to be shown, or a moment where no tray says so.
    UpdaterBridge::shared().start();
    startUpdateChecksOnceShown();
    // 20. The update dot follows the published release, starting with the current one.
    connect(&UpdateChecker::shared(), &UpdateChecker::availableChanged, this, [this] {
        if (viewModel_)
            updateStatusIcon(viewModel_->menuBarIconName(), services_.updateAvailable());
    });
    updateStatusIcon(viewModel->menuBarIconName(), services_.updateAvailable());
    // 21. Self-test triggers, only with their marker.
    installDebugHooks();

    performPendingRequest();
    return true;
}

void AppDelegate::startUpdateChecksOnceShown() {
    onceIconShown([] { UpdateChecker::shared().start(); });
}

void AppDelegate::onceIconShown(std::function<void()> work) {
    auto once = std::make_shared<std::function<void()>>(std::move(work));
    const auto start = [once] {
        if (*once) std::exchange(*once, nullptr)();
    };
    if (!hasStatusButton()) {
        QTimer::singleShot(0, this, start);
        return;
    }
    connect(statusItem_.get(), &StatusItem::shown, this, start, Qt::SingleShotConnection);
    QTimer::singleShot(kUpdateCheckLatestMs, this, start);
}

void AppDelegate::installWindowSwitcher(const std::function<AppTheme()>& theme) {
    if (switcher_) return;
    switcherDesktop_ = std::make_unique<PlatformSwitcherDesktop>();
    // The keyboard grab on the hot keys' own connection: that is the one holding the keyboard
    // while the shortcut that opens the bar is still down, and its hot keys then see every
    // press of the grab and run themselves. A mouse watch of its own. Neither touches the
    // display before a session starts.
    std::unique_ptr<KeyboardGrab> grab;
    if (X11Connection* main = X11Connection::main()) grab = std::make_unique<X11KeyboardGrab>(main);
    switcherInput_ = std::make_unique<DesktopSwitcherInput>(
        std::move(grab), std::make_unique<Xi2MouseMonitor>(),
        [](uint16_t keyCode, KeyCombo::ModifierFlags modifiers) {
            return HotkeyManager::shared().isRegistered(keyCode, modifiers);
        });
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        // Keeping the windows' pictures costs the X server memory and drawing for every
        // window: only while the switcher is on.
        thumbnails_ = std::make_unique<CompositeThumbnailSource>(
            ShortcutListViewModel::windowSwitcherEnabled);
        connect(&AppEvents::shared(), &AppEvents::windowSwitcherChanged, thumbnails_.get(),
                [source = thumbnails_.get()](bool on) { source->setKeeping(on); });
    }
    switcher_ = std::make_unique<WindowSwitcher>(WindowSwitcher::Services{
        switcherDesktop_.get(), &clock_, switcherInput_.get(), thumbnails_.get()});
    switcherPanel_ = std::make_unique<SwitcherPanel>(&switcher_->model());
    // Making a window asks the X server several things and waits for each answer: done during
    // the launch, as the capture card's, not among the readying's steps once events flow.
    switcherPanel_->winId();
    switcher_->setPanel(switcherPanel_.get());
    // Readied in the theme the first press shows, so that its pieces are ready too. Painting
    // the bar ahead costs a few milliseconds the icon need not wait for: it is done once the
    // icon shows, when nothing else waits (a press before then readies the panel itself).
    switcher_->model().theme = Theme(theme());
    onceIconShown([this] {
        prepareInSteps([this] { return switcherPanel_ && switcherPanel_->prepare(); });
    });
    switcherInput_->attach(switcher_.get(), switcherPanel_.get());
    WindowSwitcherService::setShared(switcher_.get());
}

void AppDelegate::prepareInSteps(std::function<bool()> step) {
    // Each step may wait for the X server under Qt: taken while the server answers at once.
    WhenIdle::post(this, [this, step = std::move(step)]() mutable {
        whenServerAnswers(this, [this, step = std::move(step)]() mutable {
            if (step()) prepareInSteps(std::move(step));
        });
    });
}

void AppDelegate::tellAboutUnreadableConfig(StorageService& storage) {
    // The list would just look empty: say once why, and where the old file is.
    const auto kept = storage.keepUnreadable();
    if (!kept || !services_.alert) return;
    UserAlert alert;
    alert.messageText = tr("Skimbolt couldn't read its shortcuts");
    alert.informativeText =
        tr("The file %1 could not be read, so Skimbolt started with an empty list. The old file "
           "was kept as %2.")
            .arg(storage.fileURL(), *kept);
    alert.buttons = {tr("OK")};
    alert.style = UserAlert::Style::warning;
    // After the launch: a modal message must not hold up the tray icon or the hot keys.
    QTimer::singleShot(0, this, [this, alert] {
        if (services_.alert) services_.alert(alert);
    });
}

void AppDelegate::applicationWillTerminate() {
    HotkeyManager::shared().unregisterAll();
}

bool AppDelegate::enforceSingleInstance() {
    instance_ =
        std::make_unique<SingleInstance>(SingleInstance::defaultFolder(), ProcessControl::system());
    const SingleInstance::Outcome outcome = instance_->takeOver();
    if (outcome == SingleInstance::Outcome::stillThere) {
        SingleInstance::reportNotReplaced(instance_->otherPid());
        return false;
    }
    if (outcome == SingleInstance::Outcome::forced)
        debugLog(QStringLiteral("instance: the previous copy did not quit in time and was ended"));
    connect(instance_.get(), &SingleInstance::quitRequested, qApp, &QCoreApplication::quit,
            Qt::QueuedConnection);
    connect(instance_.get(), &SingleInstance::captureRequested, this,
            [this](const QString& path) { addToSkimbolt({path}); });
    connect(instance_.get(), &SingleInstance::togglePopoverRequested, this,
            &AppDelegate::togglePopoverFromCommandLine);
    return true;
}

void AppDelegate::checkInstallLocation() {
    installLocation_ = std::make_unique<InstallLocation>(QCoreApplication::applicationFilePath(),
                                                         InstallLocation::kDestination,
                                                         InstallLocation::systemServices(), clock_);
    installLocation_->checkInstallLocation();
}

void AppDelegate::buildStatusItemAndPopover(ShortcutListViewModel* viewModel) {
    if (built_) return;
    built_ = true;
    viewModel_ = viewModel;

    // The icon first: the popover's content (every shortcut's row) is not needed to show it,
    // and no click reaches the icon before the launch is over.
    statusItem_ = services_.makeStatusItem();
    updateStatusIcon(viewModel->menuBarIconName(), false);
    connect(statusItem_.get(), &StatusItem::clicked, this, &AppDelegate::togglePopover);

    popover_ = std::make_unique<PopoverHost>();
    QWidget* content =
        services_.makePopoverContent ? services_.makePopoverContent(viewModel) : nullptr;
    popover_->setContent(content);
    if (auto* root = qobject_cast<PopoverContentView*>(content))
        connect(root, &PopoverContentView::preferredSizeChanged, popover_.get(),
                &PopoverHost::fitContent);
    // A large configuration's thousand grabs would hold up the tray's embedding of the icon:
    // they wait until the rows are built, which needs nothing of the server. The rows show
    // which combinations another program holds once the answers are in.
    viewModel->finishHeldHotkeys();
    debugLog(QStringLiteral("launch: %1 shortcut(s) loaded, hot keys registered")
                 .arg(viewModel->shortcuts().size()));
    connect(popover_.get(), &PopoverHost::didShow, this, &AppDelegate::popoverDidShow);
    connect(popover_.get(), &PopoverHost::didClose, this, &AppDelegate::popoverDidClose);
    // Its first opening would otherwise make and paint it all at once (over 250 ms at twice
    // the scale on a busy machine): readied once the icon shows, as the switcher's bar.
    onceIconShown([this] { prepareInSteps([this] { return popover_ && popover_->prepare(); }); });
    mouse_ = services_.makeMouseMonitor ? services_.makeMouseMonitor() : nullptr;
    if (!mouse_) mouse_ = std::make_unique<Xi2MouseMonitor>();
    QPointer<AppDelegate> self(this);
    watchers_ = std::make_unique<PopoverWatchers>(
        *mouse_,
        PopoverWatchers::Hooks{
            [self] { return self && self->popover_ && self->popover_->isShown(); },
            [self] { return self && self->popover_ ? self->popover_->frameGeometry() : QRect(); },
            [self](const QPoint& p) { return self && self->isOurs(p); },
            [] {
                const QuickCaptureService* capture = QuickCaptureService::shared();
                return capture && capture->isShowing();
            },
            [self] {
                if (self) self->handleClosePopover();
            }},
        clock_);

    AppEvents& events = AppEvents::shared();
    connect(&events, &AppEvents::closePopover, this, &AppDelegate::handleClosePopover);
    connect(&events, &AppEvents::toggleMainPopover, this, &AppDelegate::handleToggleMainPopover);
    connect(&events, &AppEvents::menuBarIconChanged, this, &AppDelegate::handleIconChanged);
}

bool AppDelegate::hasStatusButton() const {
    return statusItem_ && statusItem_->hasButton();
}

void AppDelegate::showTrayMessage(const QString& title, const QString& body) {
    if (hasStatusButton()) statusItem_->showMessage(title, body);
}

bool AppDelegate::isOurs(const QPoint& globalPoint) const {
    if (QApplication::topLevelAt(globalPoint)) return true;
    return hasStatusButton() && statusItem_->geometry().contains(globalPoint);
}

void AppDelegate::updateStatusIcon(const QString& name, bool updateAvailable) {
    // Drawn even while no tray shows the icon: a tray that starts later (a panel that comes up
    // after the program at login) then shows it at once.
    if (!statusItem_) return;
    const auto picture = StatusIcon::render(name, updateAvailable, services_.symbol, kIconPixels);
    if (!picture) {
        statusItem_->setImage(QImage(), true);
        statusItem_->setToolTip(QString());
        return;
    }
    statusItem_->setImage(picture->image, picture->isTemplate);
    statusItem_->setToolTip(picture->toolTip);
}

QMenu* AppDelegate::buildStatusMenu() {
    auto* menu = new QMenu;
    if (viewModel_) setMenuTheme(menu, Theme(viewModel_->theme()));
    // The one English wording of the whole interface.
    menu->addAction(QStringLiteral("Check for Updates…"), this,
                    &AppDelegate::checkForUpdatesClicked);
    menu->addSeparator();
    menu->addAction(QStringLiteral("Quit Skimbolt"), qApp, &QCoreApplication::quit);
    return menu;
}

void AppDelegate::togglePopover(StatusItem::Click click, Qt::KeyboardModifiers modifiers) {
    if (!hasStatusButton()) return;
    if (click == StatusItem::Click::secondary || modifiers.testFlag(Qt::ControlModifier)) {
        statusItem_->popUpMenu(buildStatusMenu());
        return;
    }
    if (popover_->isShown()) {
        popover_->performClose();
    } else {
        showPopover();
    }
}

void AppDelegate::checkForUpdatesClicked() {
    if (services_.checkForUpdates) services_.checkForUpdates();
}

void AppDelegate::showPopover() {
    if (!hasStatusButton()) return;
    showPopoverAt(statusItem_->geometry());
}

void AppDelegate::showPopoverAt(const QRect& anchor) {
    if (popover_) popover_->showRelativeTo(anchor);
}

void AppDelegate::handleClosePopover() {
    if (popover_) popover_->performClose();
}

void AppDelegate::handleToggleMainPopover() {
    if (!hasStatusButton()) return;
    if (popover_->isShown()) {
        popover_->performClose();
    } else {
        showPopover();
    }
    debugLog(QStringLiteral("popover toggled via Ctrl+Alt (shown=%1)")
                 .arg(popover_->isShown() ? "true" : "false"));
}

void AppDelegate::togglePopoverFromCommandLine() {
    if (!popover_) return;
    if (popover_->isShown()) {
        popover_->performClose();
    } else {
        showPopoverAt(hasStatusButton() ? statusItem_->geometry() : QRect());
    }
    debugLog(QStringLiteral("popover toggled via --toggle-popover (shown=%1)")
                 .arg(popover_->isShown() ? "true" : "false"));
}

void AppDelegate::handleIconChanged(const QVariant& object) {
    if (object.typeId() != QMetaType::QString) return;
    updateStatusIcon(object.toString(), services_.updateAvailable && services_.updateAvailable());
}

void AppDelegate::popoverDidShow() {
    if (watchers_) watchers_->install();
}

void AppDelegate::popoverDidClose() {
    removePopoverMonitors();
}

void AppDelegate::removePopoverMonitors() {
    if (watchers_) watchers_->remove();
}

void AppDelegate::addToSkimbolt(const QStringList& pathsOrUrls) {
    const auto path = firstCapturable(pathsOrUrls);
    if (!path) return;
    debugLog("services: add '" + *path + "'");
    if (QuickCaptureService* capture = QuickCaptureService::shared()) capture->present(*path);
}

void AppDelegate::showOnboarding() {
    if (onboardingWindow_ || !viewModel_) return;
    QPointer<AppDelegate> self(this);
    auto* window = new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                            Qt::WindowCloseButtonHint);
    window->setObjectName(QStringLiteral("SkimboltOnboarding"));
    window->setWindowTitle(QStringLiteral("Welcome to Skimbolt"));
    // Closed by its button, the window is gone and can be opened again in this run.
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    OnboardingServices onboarding = OnboardingServices::system();
    if (services_.reportStage) onboarding.reportStage = services_.reportStage;
    if (services_.clock) onboarding.clock = services_.clock;
    layout->addWidget(new OnboardingView(
        viewModel_,
        [self] {
            if (self) self->completeOnboarding();
        },
        std::move(onboarding)));
    // As wide as the content, and as high as the user likes beyond its minimum, which the
    // layout takes from the content (taller than usual on a step that needs it).
    window->setFixedWidth(OnboardingView::kWidth);
    window->resize(OnboardingView::kWidth, OnboardingView::kMinimumHeight);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
    onboardingWindow_ = window;
    window->show();
    window->raise();
    window->activateWindow();
}

void AppDelegate::completeOnboarding() {
    if (viewModel_) {
        viewModel_->config().didOnboard = true;
        viewModel_->config().seenOnboardingVersion = 2;
        StorageService::shared().save(viewModel_->config());
    }
    if (services_.reportStage) services_.reportStage(QStringLiteral("onboarded"));
    if (onboardingWindow_) {
        QWidget* window = onboardingWindow_;
        onboardingWindow_ = nullptr;
        window->close();
    }
    celebrateOnboarding();
}

void AppDelegate::celebrateOnboarding() {
    const QRect icon = hasStatusButton() ? statusItem_->geometry() : QRect();
    if (!icon.isValid()) {
        showPopover();
        return;
    }
    QScreen* screen = QGuiApplication::screenAt(icon.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : icon;
    auto* window = new CelebrationWindow(clock_);
    window->move(popoverOrigin(icon, icon.center(), area, CelebrationWindow::kSize));
    celebration_ = window;

    QPointer<AppDelegate> self(this);
    QPointer<CelebrationWindow> held(window);
    celebrationSteps_.clear();
    const auto after = [this](std::chrono::milliseconds delay, std::function<void()> step) {
        auto timer = clock_.createTimer();
        timer->start(delay, false, std::move(step));
        celebrationSteps_.push_back(std::move(timer));
    };
    after(kConfettiDelay, [this, held] {
        if (held)
            held->play(clock_.now(),
                       {brandAccent(), orangeAccent(), brandAccent(), goldAccent(), brandAccent()});
    });
    after(kPopoverDelay, [self] {
        if (self) self->showPopover();
    });
    after(kConfettiEnd, [held] {
        if (held) held->deleteLater();
    });
}

void AppDelegate::installDebugHooks() {
    debugHooks_ = std::make_unique<DebugHooks>();
    QPointer<AppDelegate> self(this);
    debugHooks_->setTest(QStringLiteral("onboarding"), [self] {
        debugLog(QStringLiteral("ONBOARDING: show requested"));
        if (self) self->showOnboarding();
    });
    selftest::registerVoiceSelfTests(*debugHooks_);
    selftest::registerWindowSelfTests(*debugHooks_);
    selftest::CaptureTestServices delegate;
    delegate.alive = [self] { return !self.isNull(); };
    delegate.comboForPath = [self](const QString& path) {
        std::optional<std::optional<KeyCombo>> found;
        if (!self || !self->viewModel()) return found;
        if (const auto item = self->viewModel()->shortcutForPath(path)) found = item->keyCombo;
        return found;
    };
    delegate.popoverShown = [self] {
        return self && self->popover() && self->popover()->isShown();
    };
    delegate.closePopover = [self] {
        if (self && self->popover()) self->popover()->performClose();
    };
    selftest::registerCaptureSelfTests(*debugHooks_, std::move(delegate), capture_.get());
    selftest::registerAccessibilityDump(*debugHooks_);
    debugHooks_->install(QDBusConnection::sessionBus(), Paths::debugHooksMarker());
}

void AppDelegate::performPendingRequest() {
    switch (pending_) {
        case PendingRequest::togglePopover:
            togglePopoverFromCommandLine();
            break;
        case PendingRequest::capture:
            addToSkimbolt({pendingPath_});
            break;
        case PendingRequest::none:
            break;
    }
    pending_ = PendingRequest::none;
}

}  // namespace skimbolt
