#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "core/app_configuration.h"
#include "core/app_theme.h"
#include "platform/clock.h"
#include "platform/status_item.h"
#include "platform/user_alert.h"
#include "shell/celebration_window.h"

class QMenu;

namespace skimbolt {

class DebugHooks;
class PlatformSwitcherDesktop;
class SwitcherPanel;
class WindowSwitcher;
class WindowMenuReader;
class GlobalKeyListener;
class GlobalMouseMonitor;
class KeyboardGrab;
class DesktopSwitcherInput;
class CompositeThumbnailSource;
class QuickCapture;
class VoiceSession;
class InstallLocation;
class PopoverHost;
class PopoverWatchers;
class SessionServices;
class ShortcutListViewModel;
class StorageService;
class SingleInstance;

// The application's delegate: starts every subsystem in a fixed order, keeps the tray icon,
// its menu and the popover, hands offered files to quick capture, opens and completes the
// onboarding, and releases the global hot keys at the end. Main thread only.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    // What the delegate reaches outside itself; tests replace these.
    struct Services {
        std::function<std::unique_ptr<StatusItem>()> makeStatusItem;
        std::function<std::unique_ptr<GlobalMouseMonitor>()> makeMouseMonitor;
        // Quick capture's global key listener and keyboard grab; none: no gestures, no grab.
        std::function<std::unique_ptr<GlobalKeyListener>()> makeKeyListener;
        std::function<std::unique_ptr<KeyboardGrab>()> makeKeyboardGrab;
        // The voice session, listening for its double tap on the key listener; none: the voice
        // hot key and trigger reach nothing.
        std::function<std::unique_ptr<VoiceSession>(Clock&, GlobalKeyListener*)> makeVoiceSession;
        std::function<bool()> updateAvailable;
        std::function<void()> checkForUpdates;
        std::function<void(const QString&)> reportStage;
        std::function<QImage(const QString& name, int pixels)> symbol;
        // The popover's content: the popover root showing the shortcut list.
        std::function<QWidget*(ShortcutListViewModel*)> makePopoverContent;
        // Shows a message to the user (a message box in the program).
        std::function<void(const UserAlert&)> alert;
        Clock* clock = nullptr;

        // The desktop's tray, XInput2, the update checker, our glyphs, the wall clock.
        static Services live();
    };

    // A request given on the command line while no copy was running: done after the launch.
    enum class PendingRequest { none, togglePopover, capture };

    explicit AppDelegate(Services services = Services::live(), QObject* parent = nullptr);
    ~AppDelegate() override;

    // The whole launch, in order; every step runs whatever the earlier ones gave. False, with
    // nothing started, when another copy runs and could not be replaced (said on the console).
    bool applicationDidFinishLaunching();
    // Releases every global hot key; nothing else is saved or closed.
    void applicationWillTerminate();
    void setPendingRequest(PendingRequest request, const QString& path = {});

    // Launch steps that stand alone.
    // False when another copy runs and could not be replaced.
    bool enforceSingleInstance();
    void checkInstallLocation();
    // When config.json could not be read: keeps it aside and tells the user where, once.
    void tellAboutUnreadableConfig(StorageService& storage);
    // Readies the window switcher's bar a step at a time while nothing else waits.
    // Runs `step` when nothing else waits, again and again while it says one is left.
    void prepareInSteps(std::function<bool()> step);
    void installDebugHooks();
    // The launch's update check, once the icon is shown (or without one).
    void startUpdateChecksOnceShown();
    // Runs `work` once the tray shows the icon, or at the latest kUpdateCheckLatestMs after
    // the launch (at once without an icon).
    void onceIconShown(std::function<void()> work);
    // The latest the check waits for a tray that never says the icon is shown.
    static constexpr int kUpdateCheckLatestMs = 1000;

    // Builds the popover and the tray icon around an existing view model (launch steps 8 to
    // 10). Tests start here with a view model of their own.
    void buildStatusItemAndPopover(ShortcutListViewModel* viewModel);

    // Tray icon, menu and popover.
    void updateStatusIcon(const QString& name, bool updateAvailable);
    void togglePopover(StatusItem::Click click, Qt::KeyboardModifiers modifiers);
    // The status menu as built for one click: "Check for Updates…", a separator, "Quit Skimbolt".
    QMenu* buildStatusMenu();
    void checkForUpdatesClicked();
    void showPopover();
    void handleClosePopover();
    void handleToggleMainPopover();
    void handleIconChanged(const QVariant& object);
    // `skimbolt --toggle-popover`: works without a tray too, at the pointer.
    void togglePopoverFromCommandLine();
    // A passing message at the tray icon; without a tray nothing is shown.
    void showTrayMessage(const QString& title, const QString& body);
    void popoverDidShow();
    void popoverDidClose();
    void removePopoverMonitors();

    // The Services request and `skimbolt --capture`: the first offered file goes to quick
    // capture; nothing happens unless every entry is an existing local file or folder.
    void addToSkimbolt(const QStringList& pathsOrUrls);

    // Onboarding.
    void showOnboarding();
    void completeOnboarding();
    void celebrateOnboarding();
    // Open unless `didOnboard` is true and `seenOnboardingVersion` is above 1.
    static bool onboardingDue(const AppConfiguration& config);

    ShortcutListViewModel* viewModel() const { return viewModel_; }
    PopoverHost* popover() const { return popover_.get(); }
    StatusItem* statusItem() const { return statusItem_.get(); }
    PopoverWatchers* popoverWatchers() const { return watchers_.get(); }
    QWidget* onboardingWindow() const { return onboardingWindow_; }
    CelebrationWindow* celebrationWindow() const { return celebration_; }
    DebugHooks* debugHooks() const { return debugHooks_.get(); }
    WindowSwitcher* windowSwitcher() const { return switcher_.get(); }

private:
    bool hasStatusButton() const;
    void showPopoverAt(const QRect& anchor);
    bool isOurs(const QPoint& globalPoint) const;
    void performPendingRequest();
    void installWindowSwitcher(const std::function<AppTheme()>& theme);

    Services services_;
    Clock& clock_;
    ShortcutListViewModel* viewModel_ = nullptr;
    std::unique_ptr<SingleInstance> instance_;
    // Before what uses it: ends after the switcher and voice.
    std::unique_ptr<WindowMenuReader> menuReader_;
    std::unique_ptr<InstallLocation> installLocation_;
    std::unique_ptr<PopoverHost> popover_;
    std::unique_ptr<StatusItem> statusItem_;
    std::unique_ptr<GlobalMouseMonitor> mouse_;
    std::unique_ptr<GlobalKeyListener> keyListener_;
    std::unique_ptr<GlobalMouseMonitor> captureMouse_;  // the card's own, started while it shows
    std::unique_ptr<KeyboardGrab> keyboardGrab_;
    std::unique_ptr<QuickCapture> capture_;
    std::unique_ptr<VoiceSession> voice_;
    std::unique_ptr<PopoverWatchers> watchers_;
    std::unique_ptr<SessionServices> sessionServices_;
    std::unique_ptr<DebugHooks> debugHooks_;
    std::unique_ptr<PlatformSwitcherDesktop> switcherDesktop_;
    std::unique_ptr<DesktopSwitcherInput> switcherInput_;
    std::unique_ptr<CompositeThumbnailSource> thumbnails_;
    std::unique_ptr<WindowSwitcher> switcher_;
    std::unique_ptr<SwitcherPanel> switcherPanel_;
    QPointer<QWidget> onboardingWindow_;
    QPointer<CelebrationWindow> celebration_;
    std::vector<std::unique_ptr<Timer>> celebrationSteps_;
    PendingRequest pending_ = PendingRequest::none;
    QString pendingPath_;
    bool built_ = false;
};

}  // namespace skimbolt
