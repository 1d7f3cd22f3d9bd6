/*
 * Copies configuration, the login-item state and permission flags into the settings state, and
 * turns settings values into display text, links and choice lists. Apart from the load step, the
 * code consists of free functions that work from their arguments; the only data kept between calls
 * is two constant option lists. The hide modifier travels as raw flag bits, which are reduced to
 * one modifier before being shown. Links come back as empty optionals when no usable URL can be
 * built, so callers must check them before opening anything.
 */
#include "settings/settings_state.h"

#include <QUrlQuery>

#include "app/web_service.h"
#include "core/shortcut_list_view_model.h"
#include "platform/hotkey_center.h"

namespace skimbolt {

void SettingsState::load(const AppConfiguration& config, bool loginEnabled,
                         Permissions permissions) {
    launchAtLogin = loginEnabled;
    shiftToHide = config.shiftToHideOn();
    // The raw bits are stored unreduced; an unset value becomes Shift, the same modifier
    // hideModifierShown falls back to.
    hideModifierRaw = config.hideModifierRaw.value_or(KeyCombo::ModifierFlags::kShift);
    windowSwitcher = config.windowSwitcherOn();
    browserTabs = config.browserTabSwitchingOn();
    quickCapture = config.quickCaptureOn();
    fileManagerCopy = config.fileManagerCopy.value_or(false);
    voiceEnabled = config.voiceSearchOn();
    // An unset language or microphone becomes an empty string, which is also the key of the first
    // row in languageOptions and microphoneOptions, so those rows stand for "no explicit choice".
    voiceLang = config.voiceLanguage.value_or(QString());
    voiceMic = config.voiceInputDeviceUID.value_or(QString());
    voiceTrig = config.voiceTriggerName();
    accessibilityOK = permissions.accessibility;
    screenRecordingOK = permissions.screenRecording;
}

const std::vector<HideOption>& hideOptions() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<HideOption> options{
        {QStringLiteral("Shift"), KeyCombo::ModifierFlags::kShift},
        {QStringLiteral("Alt"), KeyCombo::ModifierFlags::kOption},
        {QStringLiteral("Super"), KeyCombo::ModifierFlags::kCommand},
    };
    return options;
}

const QStringList& iconOptions() {
    static const QStringList options{QStringLiteral("skimbolt"), QStringLiteral("bolt.fill"),
                                     QStringLiteral("command"), QStringLiteral("link"),
                                     QStringLiteral("square.grid.2x2")};
    return options;
}

// The rank appears only for a joined user with a positive rank: 12 adds " · #12 worldwide", while
// 0 or a negative rank leaves the bare title.
QString challengeTitle(bool joined, qint64 rank) {
    QString title = QStringLiteral("🌍 Global Voza Vidirudav");
    if (joined && rank > 0)
        title += QStringLiteral(" · #") + QString::number(rank) + QStringLiteral(" worldwide");
    return title;
}

QString versionFooter(const AppInfo& app) {
    const auto orUnknown = [](const QString& part) {
        return part.isEmpty() ? QStringLiteral("?") : part;
    };
    // Passing both values to one arg call substitutes them in a single pass, so a "%2" inside the
    // version text is not mistaken for a placeholder.
    return QStringLiteral("Skimbolt Summit %1 (%2)")
        .arg(orUnknown(app.version), orUnknown(app.build));
}

// Reduces the bits to one modifier, testing Command, then Option. Command and Shift together give
// Command; zero or unrelated bits give Shift.
KeyCombo::ModifierFlags hideModifierShown(uint32_t raw) {
    if (raw & KeyCombo::ModifierFlags::kCommand) return KeyCombo::ModifierFlags::command();
    if (raw & KeyCombo::ModifierFlags::kOption) return KeyCombo::ModifierFlags::option();
    return KeyCombo::ModifierFlags::shift();
}

QString voiceKeyCaption(const KeyCombo& combo, bool taken) {
    return taken ? QStringLiteral("%1 in use - the double-tap still starts voice search.")
                       .arg(combo.displayString())
                 : QStringLiteral("Or press %1 to start or stop a voice search.")
                       .arg(combo.displayString());
}

bool voiceKeyTaken(const ShortcutListViewModel& model) {
    const KeyCombo combo = model.config().voice();
    // A clash with either the opening or the hiding combo of a listed shortcut settles the answer
    // before the registration result is consulted.
    for (const ShortcutItem& item : model.shortcuts())
        if (item.keyCombo == combo || item.hideKeyCombo == combo) return true;
    // Only the "already exists" error counts as taken; a registration that failed for another
    // reason returns false.
    return model.hotkeyFailure(combo) == HotkeyCenter::kEventHotKeyExistsErr;
}

QString hideModifierHint(uint32_t raw) {
    using Flags = KeyCombo::ModifierFlags;
    constexpr uint16_t kKeyG = 5;
    // The example is a global key as the desktops make them, Ctrl+Alt; with Alt as the hide
    // modifier that would hide nothing, so Super takes Alt's place there.
    const Flags shown = hideModifierShown(raw);
    // With Shift, the pair is Ctrl+Alt+G and Ctrl+Alt+Shift+G; with Alt, it is Ctrl+Super+G and
    // Ctrl+Alt+Super+G.
    const Flags second = shown == Flags::option() ? Flags::command() : Flags::option();
    const KeyCombo opens{kKeyG, Flags::of({Flags::control(), second})};
    const KeyCombo hides{kKeyG, opens.modifiers | shown};
    return QStringLiteral("If %1 opens an app, %2 hides it again.")
        .arg(opens.displayString(), hides.displayString());
}

QString updateStatusText(const UpdateChecker::CheckOutcome& outcome) {
    // A newer version takes precedence over the failure flag, so an outcome carrying both still
    // announces the update.
    if (outcome.newer)
        return QStringLiteral("Update available - v") + outcome.newer->version +
               QStringLiteral(". Open the popover to download.");
    if (outcome.failed)
        return QStringLiteral("Couldn't check just now - check your connection and try again.");
    return QStringLiteral("You're up to date.");
}

std::optional<QUrl> servicePageUrl(const std::optional<QUrl>& base, const QString& page) {
    // QUrl accepts relative references as valid, so the scheme needs its own test.
    if (!base || !base->isValid() || base->scheme().isEmpty()) return std::nullopt;
    QUrl url = *base;
    // Trailing slashes are dropped because the page is expected to bring its own leading one:
    // "/app/" with "/help.html" gives "/app/help.html". A page without that slash would run into
    // the last path segment.
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/'))) path.chop(1);
    url.setPath(path + page);
    // A null string removes the query altogether, so parameters on the base do not reach the page
    // link.
    url.setQuery(QString());
    if (!url.isValid()) return std::nullopt;
    return url;
}

std::optional<QUrl> helpCenterUrl(const std::optional<QUrl>& base) {
    return servicePageUrl(base, QStringLiteral("/help.html"));
}

std::optional<QUrl> supportMailUrl(const QString& address, const AppInfo& app,
                                   const QString& osVersion) {
    const auto orUnknown = [](const QString& part) {
        return part.isEmpty() ? QStringLiteral("?") : part;
    };
    const QString body = QStringLiteral("Hi Skimbolt team,\n\nI need help with:\n\n\n---\n") +
                         QStringLiteral("Skimbolt %1 (%2) · %3")
                             .arg(orUnknown(app.version), orUnknown(app.build), osVersion);
    // The fields are encoded before joining, so line breaks or "&" in the body cannot split the
    // query. The address gets its "@" back afterwards to keep the usual mailto form.
    const QString text = QStringLiteral("mailto:") +
                         percentEncodeFormText(address).replace("%40", "@") + QStringLiteral("?") +
                         formField(QStringLiteral("subject"), QStringLiteral("Skimbolt Support")) +
                         QStringLiteral("&") + formField(QStringLiteral("body"), body);
    const QUrl url(text, QUrl::StrictMode);
    // A mailto URL without a recipient can still parse, so a blank address is rejected separately
    // from the validity test.
    if (address.trimmed().isEmpty() || !url.isValid()) return std::nullopt;
    return url;
}

DisplayPairs triggerOptions() {
    return {{QStringLiteral("command"), QStringLiteral("Double-tap Super")},
            {QStringLiteral("option"), QStringLiteral("Double-tap Alt")},
            {QStringLiteral("shift"), QStringLiteral("Double-tap Shift")},
            {QStringLiteral("off"), QStringLiteral("Off")}};
}

DisplayPairs languageOptions(const std::vector<RecognitionLocale>& locales,
                             const std::function<QString(const QString&)>& displayName) {
    DisplayPairs rows;
    for (const QString& identifier : localeIdentifiers(locales)) {
        // The name lookup is optional; when it is absent or returns nothing, the identifier serves
        // as the label.
        const QString name = displayName ? displayName(identifier) : QString();
        rows.emplace_back(identifier, name.isEmpty() ? identifier : name);
    }
    sortByDisplayName(rows);
    // Inserted after sorting so that the automatic choice stays first whatever the language names
    // are.
    rows.insert(rows.begin(), {QString(), QStringLiteral("Automatic (your language + English)")});
    return rows;
}

DisplayPairs microphoneOptions(const std::vector<AudioInputDevices::Device>& devices) {
    // The default row is present even with no devices; the others follow in the order given,
    // unsorted.
    DisplayPairs rows{{QString(), QStringLiteral("System default")}};
    for (const AudioInputDevices::Device& device : devices)
        rows.emplace_back(device.uid, device.name);
    return rows;
}

}  // namespace skimbolt
