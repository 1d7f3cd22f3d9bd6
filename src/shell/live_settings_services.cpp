/*
 * Binds the settings screen's service table to the running program. Most entries are functions
 * that look up their shared object when called, so they answer with the state of that moment; the
 * application info and the system's name are read once, while the table is filled.
 */
#include "shell/live_settings_services.h"

#include <QApplication>
#include <QSysInfo>

#include "app/challenge_service.h"
#include "app/jump_stats.h"
#include "app/update_checker.h"
#include "app/web_service.h"
#include "core/login_item.h"
#include "platform/audio_inputs.h"
#include "platform/clock.h"
#include "platform/locale_names.h"
#include "platform/permission_probes.h"
#include "platform/recognition_locales.h"
#include "platform/user_alert.h"
#include "platform/workspace.h"

#ifndef SKIMBOLT_SUPPORT_ADDRESS
// Only a default: a build that defines the macro keeps its own value, which must be a string
// literal because `QStringLiteral` takes it below.
#define SKIMBOLT_SUPPORT_ADDRESS "support@skimbolt.app"
#endif

namespace skimbolt {

SettingsInlineView::Services liveSettingsServices() {
    SettingsInlineView::Services s{.alerts = AlertPresenter::shared()};
    // The probes the onboarding asks: one answer for the same permission everywhere.
    s.accessibilityTrusted = [] { return PermissionProbes::system().accessibilityTrusted(); };
    s.screenCaptureAvailable = [] { return PermissionProbes::system().screenCaptureAvailable(); };
    s.requestAccessibility = [] { PermissionProbes::system().requestAccessibility(); };
    s.loginItemEnabled = &LoginItem::isEnabled;
    s.setLaunchAtLogin = &skimbolt::setLaunchAtLogin;
    s.checkForUpdates = [](std::function<void(UpdateChecker::CheckOutcome)> done) {
        UpdateChecker::shared().checkOutcome(std::move(done));
    };
    s.openUrl = [](const QUrl& url) { return Workspace::shared().openURL(url); };
    s.recognitionLocales = [] { return RecognitionLocales::system().supportedLocales(); };
    s.localeName = &localeDisplayName;
    s.inputDevices = &AudioInputDevices::inputDevicesLater;
    s.watchInputDevices = &watchAudioInputs;
    // The pair holds copies of both values, so the caller keeps no reference into the service's
    // state.
    s.challengeStanding = [] {
        const ChallengeService::State& state = ChallengeService::shared().state;
        return std::make_pair(state.joined, state.lastRank);
    };
    s.serviceBase = &WebService::baseAddress;
    // An address, not a copy: what is recorded later shows through it.
    s.stats = &JumpStats::shared();
    s.challenge = &ChallengeService::shared();
    s.pingShare = [] { UpdateChecker::shared().pingShare(); };
    // Asked at each call, since the active window changes; it is null while no window of the
    // program is active.
    s.shareAnchor = [] { return QApplication::activeWindow(); };
    s.app = AppInfo::current();
    s.supportAddress = QStringLiteral(SKIMBOLT_SUPPORT_ADDRESS);
    s.osVersion = QSysInfo::prettyProductName();
    s.clock = &Clock::system();
    return s;
}

}  // namespace skimbolt
