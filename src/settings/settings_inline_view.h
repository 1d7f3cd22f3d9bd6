#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "app/app_info.h"
#include "app/update_checker.h"
#include "core/audio_input_devices.h"
#include "core/shortcut_list_view_model.h"
#include "platform/background_reading.h"
#include "platform/recognition_locales.h"
#include "popover/popover_route.h"
#include "settings/settings_state.h"
#include "settings/stats_text.h"

class QScrollArea;
class QVBoxLayout;

namespace skimbolt {

class AlertPresenter;
class ChallengeService;
class Clock;
class CollapsibleSection;
class JumpStats;
class LeaderboardFlow;
class ThemedLabel;
class Timer;

// The settings screen of the popover: the header, the sections in a scroll area and the
// version footer. It holds the working copy every section reads and the one write path every
// control saves through: a field of the view model's configuration, the whole configuration
// saved, and the hot keys registered again only for the settings that change key bindings.
class SettingsInlineView : public QWidget {
    Q_OBJECT
public:
    // What the screen reaches outside the view model; tests replace these.
    struct Services {
        // Tells the user what failed.
        AlertPresenter& alerts;
        std::function<bool()> accessibilityTrusted;
        std::function<bool()> screenCaptureAvailable;
        // Switches on what the program may switch on itself for window control.
        std::function<void()> requestAccessibility;
        std::function<bool()> loginItemEnabled;
        std::function<void(bool)> setLaunchAtLogin;
        std::function<void(std::function<void(UpdateChecker::CheckOutcome)>)> checkForUpdates;
        // Whether an application took the address.
        std::function<bool(const QUrl&)> openUrl;
        std::function<std::vector<RecognitionLocale>()> recognitionLocales;
        std::function<QString(const QString&)> localeName;
        // Lists the microphones away from the screen (the sound system may be slow to
        // answer) and hands them over on the main thread.
        std::function<void(std::function<void(std::vector<AudioInputDevices::Device>)>)>
            inputDevices;
        // Calls back, while the context lives, when a microphone is attached or removed.
        std::function<void(QObject*, std::function<void()>)> watchInputDevices;
        // Whether the user is on the leaderboard, and at which rank (0 for none yet).
        std::function<std::pair<bool, qint64>()> challengeStanding;
        std::function<std::optional<QUrl>()> serviceBase;
        // The statistics and the leaderboard client the first two sections show and change.
        JumpStats* stats = nullptr;
        ChallengeService* challenge = nullptr;
        // Reports a shared card to the product web service.
        std::function<void()> pingShare;
        // The window the share menu opens over; none puts the card on the clipboard.
        std::function<QWidget*()> shareAnchor;
        // Asks the permission probes and draws the shared card away from the screen; null is
        // the thread pool.
        std::function<void(std::function<void()>)> runInBackground;
        // The ICU locale dates are written in; empty for the user's.
        QString dateLocale;
        AppInfo app;
        QString supportAddress;
        QString osVersion;
        Clock* clock = nullptr;
        // Sections open and close, and parts of them show and hide, gliding; off, at once.
        bool animated = true;
    };

    // The sections in display order.
    enum class Section {
        timeSaved,
        challenge,
        appearance,
        menuBarIcon,
        behavior,
        windowSwitching,
        voiceSearch,
        vocabulary,
        updates,
        backup,
        help,
    };
    static constexpr int kSectionCount = 11;
    static constexpr int kMaxScrollHeight = 460;
    static constexpr std::chrono::milliseconds kPermissionPeriod{1200};

    SettingsInlineView(ShortcutListViewModel* viewModel, PopoverRouteBinding route,
                       Services services, QWidget* parent = nullptr);
    ~SettingsInlineView() override;

    ShortcutListViewModel* viewModel() const { return viewModel_; }
    const PopoverRouteBinding& route() const { return route_; }
    const Services& services() const { return services_; }
    SettingsState& state() { return state_; }
    CollapsibleSection* section(Section which) const;
    QString footerText() const;
    QScrollArea* scrollArea() const { return scroll_; }

    // Fills the working copy from the configuration and the system; saves nothing.
    void loadFromConfiguration();
    // How long the screen, as it shows, waits for the permissions' first answer: long enough
    // for a desktop that answers at once to show the right rows from the first frame.
    static constexpr std::chrono::milliseconds kFirstAnswerWait{60};
    // Reads both permissions again away from the screen (every 1.2 s while shown).
    void refreshPermissions();
    void takePermissions(const SettingsState::Permissions& permissions);

    // The write path's last two steps: save, then register the hot keys when `rebinds` and
    // not suspended.
    void saveSettings(bool rebinds);

    // Appearance and menu-bar icon.
    void setMenuBarIcon(const QString& name);
    // Behavior.
    void applyLaunchAtLogin(bool enabled);
    void askToTurnOffLogin();
    void keepLoginOn();
    void setShiftToHide(bool on);
    void setHideModifier(uint32_t raw);
    void setQuickCapture(bool on);
    // The answer to quick capture's question whether it may copy a file manager's selection,
    // given or taken back here.
    void setFileManagerCopy(bool on);
    // Window switching.
    void setWindowSwitcher(bool on);
    void setBrowserTabSwitching(bool on);
    void requestAccessibility();
    void requestScreenRecording();
    // Updates.
    void checkUpdates();
    void showUpdateResult(const UpdateChecker::CheckOutcome& outcome);
    // Voice search.
    void setVoiceEnabled(bool on);
    // Time saved: the figures of this moment, and the card made from them.
    StatsSummary statsSummary() const;
    StatsCardModel statsCard() const;
    // Shares the card; "Copied!" shows for 2.0 s when the card went to the clipboard (at once,
    // without a window, or through the menu's "Copy").
    void shareStats();
    void confirmCopied();
    // The leaderboard section's working state (null without a leaderboard client).
    LeaderboardFlow* challengeFlow() const { return challengeFlow_.get(); }
    // The web leaderboard in the default browser.
    void openWebLeaderboard();
    // Help.
    void openHelpCenter();
    void openSupportMail();

    QSize sizeHint() const override;

Q_SIGNALS:
    // The working copy changed; open sections show it again (without saving anything).
    void stateChanged();
    // The working copy was loaded again (the screen is shown): lists asked of the system are
    // asked again. Sent just before the stateChanged() that follows it.
    void reloaded();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Opens `url`, or tells the user that no application took it.
    void openOrExplain(const QUrl& url);

    QWidget* makeBody(Section which);
    StatsFigures statsFigures() const;
    QString serviceHost() const;

    QPointer<ShortcutListViewModel> viewModel_;
    PopoverRouteBinding route_;
    Services services_;
    SettingsState state_;
    QScrollArea* scroll_ = nullptr;
    std::vector<CollapsibleSection*> sections_;
    ThemedLabel* footer_ = nullptr;
    std::unique_ptr<Timer> permissionTimer_;
    std::unique_ptr<BackgroundReading<SettingsState::Permissions>> permissions_;
    // An Enable asks for its answer to be logged.
    bool logAccessibility_ = false;
    bool logScreen_ = false;
    std::shared_ptr<LeaderboardFlow> challengeFlow_;
};

}  // namespace skimbolt
