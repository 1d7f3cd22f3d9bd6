#pragma once

#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "app/app_info.h"
#include "app/update_checker.h"
#include "core/app_configuration.h"
#include "core/audio_input_devices.h"
#include "core/key_combo.h"
#include "platform/recognition_locales.h"
#include "settings/settings_controls.h"

namespace skimbolt {

class ShortcutListViewModel;

// The settings screen's working copy of the settings and its short-lived inputs. Filled from
// the configuration each time the screen comes on display; the configuration stays the truth.
struct SettingsState {
    bool launchAtLogin = false;
    bool confirmLoginOff = false;
    bool shiftToHide = true;
    uint32_t hideModifierRaw = KeyCombo::ModifierFlags::kShift;
    bool windowSwitcher = true;
    bool browserTabs = true;
    bool quickCapture = true;
    // Quick capture may copy a file manager's selection (asked at its first use).
    bool fileManagerCopy = false;
    bool accessibilityOK = false;
    bool screenRecordingOK = false;
    // Set once an "Enable" was pressed, so the row explains what this desktop needs.
    bool accessibilityRequested = false;
    bool screenRecordingRequested = false;
    std::optional<QString> updateStatus;
    bool checkingUpdate = false;
    bool voiceEnabled = true;
    QString voiceLang;
    QString voiceMic;
    QString voiceTrig = QStringLiteral("command");
    QString newTerm;
    QString aliasHeard;
    QString aliasCanonical;
    // True while the Share pill confirms that the card went to the clipboard.
    bool statsShared = false;

    struct Permissions {
        bool accessibility = false;
        bool screenRecording = false;
    };
    // Everything the screen loads on display: the login status comes from the system, the
    // rest from the configuration (absent fields as their defaults), the permissions as read.
    void load(const AppConfiguration& config, bool loginEnabled, Permissions permissions);
};

// The hide choices in order: Shift, Alt, Super, with their modifier bits.
struct HideOption {
    QString label;
    uint32_t flags;
};
const std::vector<HideOption>& hideOptions();
// The icon choices in order.
const QStringList& iconOptions();

// "🌍 Global Voza Vidirudav", and " · #N worldwide" while joined at a known rank.
QString challengeTitle(bool joined, qint64 rank);
// "Skimbolt Summit 2.4 (118)", "?" for a missing part.
QString versionFooter(const AppInfo& app);
// The modifier the hide combination adds: Super when bit 1 is set, else Alt for bit 2, else
// Shift.
KeyCombo::ModifierFlags hideModifierShown(uint32_t raw);
// "If Ctrl+Alt+G opens an app, Ctrl+Alt+Shift+G hides it again." for the modifier above.
QString hideModifierHint(uint32_t raw);
// The line that names the voice key under the voice trigger: what it does, or, when another
// program or a shortcut holds it, that it is in use.
QString voiceKeyCaption(const KeyCombo& combo, bool taken);
// Whether the voice key reaches voice search: not when a shortcut has it or another program
// holds it.
bool voiceKeyTaken(const ShortcutListViewModel& model);
// The outcome line of an update check.
QString updateStatusText(const UpdateChecker::CheckOutcome& outcome);
// A page of the product web service (no query); nothing without a valid base address.
std::optional<QUrl> servicePageUrl(const std::optional<QUrl>& base, const QString& page);
// The help page of the product web service.
std::optional<QUrl> helpCenterUrl(const std::optional<QUrl>& base);
// The support mail with its subject and body, every value percent-encoded.
std::optional<QUrl> supportMailUrl(const QString& address, const AppInfo& app,
                                   const QString& osVersion);

// The trigger rows (label, stored value) in order.
DisplayPairs triggerOptions();
// "Automatic (your language + English)" first, then the locales by display name; a locale
// without a name shows its identifier.
DisplayPairs languageOptions(const std::vector<RecognitionLocale>& locales,
                             const std::function<QString(const QString&)>& displayName);
// "System default" first, then every device in the order given.
DisplayPairs microphoneOptions(const std::vector<AudioInputDevices::Device>& devices);

}  // namespace skimbolt
