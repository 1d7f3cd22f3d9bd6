#include "switcher/platform_switcher_desktop.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "app/jump_stats.h"
#include "core/browser_tabs.h"
#include "core/debug_log.h"
#include "core/shortcut_item.h"
#include "core/theme_icons.h"
#include "core/window_menu_reader.h"
#include "platform/activation_monitor.h"
#include "platform/known_windows.h"
#include "platform/main_thread.h"
#include "platform/modifier_state.h"
#include "platform/workspace.h"
#include "switcher/window_card.h"
#include "switcher/window_gathering.h"
#include "switcher/window_switcher.h"

namespace skimbolt {

namespace {
// The desktop's windows as kept from X events, once they list the window named active: a press
// then finds the application's windows and the focused one without asking the X server.
const KnownWindows* caughtUpWindows() {
    const KnownWindows& windows = KnownWindows::shared();
    return windows.caughtUp() ? &windows : nullptr;
}

constexpr int kIconPixels = 104;  // the card's 52-point icon at twice the density
// How often the tabs of the browser in front are listed again (each listing is logged).
constexpr std::chrono::milliseconds kFrontBrowserRefresh{10000};
}  // namespace

PlatformSwitcherDesktop::PlatformSwitcherDesktop()
    : PlatformSwitcherDesktop(ModifierState::system()) {}

PlatformSwitcherDesktop::PlatformSwitcherDesktop(ModifierState& modifiers) : modifiers_(modifiers) {
    // A browser's tabs are listed ahead of the press, while it is in front, so that the press
    // never waits for the browser.
    frontTimer_.setInterval(kFrontBrowserRefresh);
    QObject::connect(&frontTimer_, &QTimer::timeout, [this] {
        if (!frontBrowser_) return;
        listTabs(*frontBrowser_, false);
        // The browser's events may be within reach again (its debugging port came up later).
        watchTabs(*frontBrowser_);
    });
    ActivationMonitor& monitor = ActivationMonitor::shared();
    QObject::connect(&monitor, &ActivationMonitor::didActivateApplication, &frontTimer_,
                     [this](const std::optional<RunningApp>& app) {
                         followFrontBrowser(app);
                         // Its Window menu too, ahead of a press that should not wait for it.
                         if (app) WindowMenuReader::shared().read(*app);
                     });
    followFrontBrowser(monitor.frontmostApplication());
    // Once the launch is done, not on the first press.
    QTimer::singleShot(0, &frontTimer_, [this] { warmUp(); });
}

PlatformSwitcherDesktop::~PlatformSwitcherDesktop() {
    // The watcher's thread is joined with the members: its watch ends at once.
    if (watch_) watch_->stop.request();
}

void PlatformSwitcherDesktop::warmUp() {
    // The first reach for an application's menus connects to the accessibility bus; the
    // application in front has its Window menu read.
    RunningApp own;
    own.pid = ::getpid();
    WindowMenuReader::shared().read(own);
    if (const auto front = Workspace::shared().frontmostApplication())
        WindowMenuReader::shared().read(*front);
    // The modifiers are followed from now on: a press then reads them without a round trip.
    modifiers_.follow();
    // The application in front has its picture looked up ahead of a press.
    if (const auto front = Workspace::shared().frontmostApplication()) appIcon(*front, {});
    // The browsers' scripting stack loads the TLS library (4 MiB resident) with its socket: it
    // starts now only for a browser already running. One that starts later is listed, and so
    // the stack started, when it first comes to the front.
    const std::vector<RunningApp> running = Workspace::shared().runningApplications();
    if (std::any_of(running.begin(), running.end(),
                    [this](const RunningApp& app) { return isKnownBrowser(app); }))
        BrowserTabs::shared().warmUp();
}

void PlatformSwitcherDesktop::followFrontBrowser(const std::optional<RunningApp>& front) {
    if (!front || !isKnownBrowser(*front)) {
        frontBrowser_.reset();
        frontTimer_.stop();
        // Its tabs are listed again when it comes back: nothing of it is followed meanwhile.
        if (watch_) watch_->stop.request();
        watch_.reset();
        return;
    }
    frontBrowser_ = front;
    listTabs(*front, false);
    watchTabs(*front);
    // Only while the browser's events cannot be followed: listing it now and then instead.
    if (watch_->live)
        frontTimer_.stop();
    else
        frontTimer_.start();
}

void PlatformSwitcherDesktop::watchTabs(const RunningApp& app) {
    const QString browser = BrowserTabs::bundleIdentifier(app);
    if (watch_ && watch_->browser == browser && watch_->pid == app.pid && !watch_->ended) return;
    if (watch_) watch_->stop.request();
    auto watch = std::make_shared<Watch>();
    watch->browser = browser;
    watch->pid = app.pid;
    watch_ = watch;
    const LifetimeGuard::Watch alive = lifetime_.watch();
    watcher_.post([this, alive, watch, app] {
        bool on = false;
        const WorkerStop::Scope endable(watch->stop);
        BrowserTabs::shared().watchTabs(
            app,
            [&] {
                onMain([this, alive, watch, app] {
                    if (!!alive.alive() && watch_ == watch) listTabs(app, false);
                });
            },
            [&] {
                if (!on) {
                    on = true;
                    onMain([this, alive, watch] {
                        if (!alive.alive() || watch_ != watch) return;
                        watch->live = true;
                        frontTimer_.stop();
                        debugLog("switcher: following the tabs of " + watch->browser);
                    });
                }
                return !watch->stop.requested();
            });
        onMain([this, alive, watch] {
            if (!alive.alive() || watch_ != watch) return;
            watch->ended = true;
            debugLog("switcher: cannot follow the tabs of " + watch->browser +
                     " — listing them every 10 s while in front");
            if (frontBrowser_ && BrowserTabs::bundleIdentifier(*frontBrowser_) == watch->browser)
                frontTimer_.start();
        });
    });
}

std::optional<std::vector<BrowserTab>> PlatformSwitcherDesktop::listedBrowserTabs(
    const RunningApp& app) {
    const auto found = listed_.find(BrowserTabs::bundleIdentifier(app));
    if (found == listed_.end()) return std::nullopt;
    return found->second;
}

void PlatformSwitcherDesktop::refreshBrowserTabs(
    const RunningApp& app, std::function<void(std::vector<BrowserTab>)> done) {
    const QString browser = BrowserTabs::bundleIdentifier(app);
    listTabs(app, true);
    if (done) underWay_[browser].waiting.push_back(std::move(done));
}

void PlatformSwitcherDesktop::listTabs(const RunningApp& app, bool prompt) {
    const QString browser = BrowserTabs::bundleIdentifier(app);
    if (browser.isEmpty()) return;
    const auto running = underWay_.find(browser);
    if (running != underWay_.end()) {
        running->second.app = app;
        running->second.again = true;
        return;
    }
    underWay_[browser].app = app;
    // On a thread of its own: the browser may take its whole budget to answer.
    lister_.post([this, alive = lifetime_.watch(), app, browser, prompt] {
        std::vector<BrowserTab> rows = BrowserTabs::shared().tabs(app, prompt);
        onMain([this, alive, browser, rows = std::move(rows)]() mutable {
            if (!!alive.alive()) tabsListed(browser, std::move(rows));
        });
    });
}

void PlatformSwitcherDesktop::tabsListed(const QString& browser, std::vector<BrowserTab> rows) {
    const auto found = underWay_.find(browser);
    if (found == underWay_.end()) return;
    Listing listing = std::move(found->second);
    underWay_.erase(found);
    listed_[browser] = rows;
    // A browser that does not answer is asked again only when it next comes to the front.
    if (rows.empty() && frontBrowser_ && BrowserTabs::bundleIdentifier(*frontBrowser_) == browser)
        frontTimer_.stop();
    if (listing.again) {
        // The answer may predate what was asked: the ones waiting get the next.
        listTabs(listing.app, false);
        underWay_[browser].waiting = std::move(listing.waiting);
        return;
    }
    for (auto& done : listing.waiting) done(rows);
}

bool PlatformSwitcherDesktop::isTrusted() {
    return AppWindows::services().windows->isTrusted();
}

bool PlatformSwitcherDesktop::isKnownBrowser(const RunningApp& app) {
    return BrowserTabs::dialects(BrowserTabs::bundleIdentifier(app)).has_value();
}

void PlatformSwitcherDesktop::activateTab(const BrowserTab& tab, const RunningApp& app) {
    // Raises the window showing the tab too; finding the tab again waits on the browser.
    BrowserTabs::shared().activateLater(tab, app);
}

std::vector<AppWindows::Info> PlatformSwitcherDesktop::standardWindows(const RunningApp& app) {
    // The desktop's window access answers from the window model while it has caught up: a
    // press does not wait for a busy server.
    return AppWindows::standardWindows(app);
}

std::optional<std::vector<AppWindows::MenuWindow>> PlatformSwitcherDesktop::listedMenuWindows(
    const RunningApp& app) {
    return WindowMenuReader::shared().listed(app);
}

void PlatformSwitcherDesktop::refreshMenuWindows(
    const RunningApp& app, std::function<void(std::vector<AppWindows::MenuWindow>)> done) {
    WindowMenuReader::shared().read(app, std::move(done));
}

std::optional<size_t> PlatformSwitcherDesktop::focusedIndex(
    const RunningApp& app, const std::vector<AppWindows::Info>& windows) {
    // The active window when it is the application's; otherwise its main window, as asked.
    if (const KnownWindows* known = caughtUpWindows()) {
        const std::optional<KnownWindows::Active> active = known->active();
        if (active && active->app && active->app->isSameApplication(app)) {
            const auto found = std::find_if(
                windows.begin(), windows.end(),
                [&](const AppWindows::Info& window) { return window.element == active->id; });
            if (found == windows.end()) return std::nullopt;
            return size_t(found - windows.begin());
        }
    }
    return AppWindows::isFocused(app, windows);
}

void PlatformSwitcherDesktop::raise(WindowId element, const QString& title, const RunningApp& app) {
    AppWindows::raise(element, title, app);
}

bool PlatformSwitcherDesktop::windowExists(WindowId element) {
    // The model follows every window's destruction: no round trip.
    const KnownWindows* known = caughtUpWindows();
    return !known || known->exists(element);
}

bool PlatformSwitcherDesktop::isRunning(const RunningApp& app) {
    return !Workspace::shared().isTerminated(app);
}

void PlatformSwitcherDesktop::menuRaise(const RunningApp& app, const QString& title,
                                        std::function<void(bool)> done) {
    WindowMenuReader::shared().raise(app, title, std::move(done));
}

void PlatformSwitcherDesktop::activateApp(const RunningApp& app) {
    Workspace::shared().activate(app, false);
}

uint64_t PlatformSwitcherDesktop::heldFlags() {
    const uint32_t held = modifiers_.held();
    uint64_t flags = 0;
    if (held & ModifierState::kSuper) flags |= WindowSwitcher::kCommandFlag;
    if (held & ModifierState::kAlt) flags |= WindowSwitcher::kOptionFlag;
    if (held & ModifierState::kControl) flags |= WindowSwitcher::kControlFlag;
    if (held & ModifierState::kShift) flags |= WindowSwitcher::kShiftFlag;
    return flags;
}

QString PlatformSwitcherDesktop::appName(const RunningApp& app) {
    return app.name;
}

QImage PlatformSwitcherDesktop::appIcon(const RunningApp& app,
                                        std::function<void(const QImage&)> arrived) {
    const QString key = QStringLiteral("app|") + app.desktopFile + QLatin1Char('|') + app.appId;
    const auto resolve = [desktopFile = app.desktopFile, appId = app.appId](IconThemeFinder& finder,
                                                                            int pixels) {
        QString file;
        if (!desktopFile.isEmpty()) {
            ShortcutItem item;
            item.targetPath = desktopFile;
            item.targetType = ShortcutItem::TargetType::application;
            file = ShortcutItem::iconFile(item, finder, pixels);
        }
        if (file.isEmpty() && !appId.isEmpty()) file = finder.find(appId.toLower(), pixels);
        if (file.isEmpty()) file = finder.find(QStringLiteral("application-x-executable"), pixels);
        return file;
    };
    const std::optional<QImage> known = ThemeIcons::shared().picture(
        key, kIconPixels, resolve, QCoreApplication::instance(),
        [alive = lifetime_.watch(), arrived = std::move(arrived)](const QImage& image) {
            if (!alive.alive() || !arrived) return;
            arrived(image.isNull() ? switcher::WindowCard::genericAppIcon() : image);
        });
    return known && !known->isNull() ? *known : switcher::WindowCard::genericAppIcon();
}

std::optional<double> PlatformSwitcherDesktop::visibleWidth() {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry().width();
    return std::nullopt;
}

void PlatformSwitcherDesktop::recordJump() {
    JumpStats::shared().record(JumpStats::Kind::switcher);
}

}  // namespace skimbolt
