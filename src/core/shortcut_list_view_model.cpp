/*
 * Holds the live configuration and, beside it, the list of shortcuts that is shown. A change to
 * the list is made in the shown copy and announced, then copied into the configuration, which is
 * saved and handed to the hot-key manager. That order matters, because both saving and registering
 * read the configuration and not the shown list. Other settings are written straight into the
 * configuration and saved. The result of the latest save is remembered, and an import uses it to
 * decide whether to go back to the old state.
 */
#include "core/shortcut_list_view_model.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <limits>

#include "core/hotkey_manager.h"
#include "core/jump_recorder.h"
#include "core/storage_service.h"
#include "core/target_opener.h"
#include "core/voice_service.h"
#include "platform/clock.h"

namespace skimbolt {

ShortcutListViewModel::ShortcutListViewModel(Services services, QObject* parent)
    : QObject(parent), services_(services) {
    hotkeysSuspended_ = false;
    config_ = storage().load();
    // From here on there are two lists: this sorted one, and the one in config_, which stays as
    // loaded until persistShortcuts overwrites it.
    shortcuts_ = sortedBySortOrder(config_.shortcuts);
    menuBarIconName_ = config_.menuBarIconName;
    theme_ = appThemeFromConfig(config_.themeRaw);
    // These switches are static, so they are shared by the whole program and outlast this object.
    // Only creation copies them from the configuration; replacing the configuration later leaves
    // them alone.
    windowSwitcherEnabled = config_.windowSwitcherOn();
    tabSwitchingEnabled = config_.browserTabSwitchingOn();
    // The configuration's own order still: the sorted one reaches it at the first save.
    registerHotkeys();
}

// Always in UTC, whichever clock is used, because createdAt is kept in UTC.
QDateTime ShortcutListViewModel::now() const {
    const QDateTime moment =
        services_.clock ? services_.clock->now() : QDateTime::currentDateTimeUtc();
    return moment.toUTC();
}

// Looks at the last item, not at the largest value: a list ending 9, 7 gives 8. An empty list
// starts at 0.
int64_t ShortcutListViewModel::nextSortOrder(const std::vector<ShortcutItem>& shortcuts) {
    if (shortcuts.empty()) return 0;
    const int64_t last = shortcuts.back().sortOrder;
    // An imported list may already hold the largest value; adding one would overflow.
    return last == std::numeric_limits<int64_t>::max() ? last : last + 1;
}

// The sort has to be stable: items may share a sortOrder, above all at the largest value, and must
// not change places at each sort.
std::vector<ShortcutItem> ShortcutListViewModel::sortedBySortOrder(
    std::vector<ShortcutItem> shortcuts) {
    std::stable_sort(
        shortcuts.begin(), shortcuts.end(),
        [](const ShortcutItem& a, const ShortcutItem& b) { return a.sortOrder < b.sortOrder; });
    return shortcuts;
}

// Changes the shown list only. The configuration, the file and the hot keys keep the old list
// until persistShortcuts is called, and the given order is taken without sorting.
void ShortcutListViewModel::setShortcuts(std::vector<ShortcutItem> shortcuts) {
    shortcuts_ = std::move(shortcuts);
    Q_EMIT shortcutsChanged();
}

// Leaves config_ as it is and saves nothing; the stored name is config_.menuBarIconName.
void ShortcutListViewModel::setMenuBarIconName(const QString& name) {
    if (menuBarIconName_ == name) return;
    menuBarIconName_ = name;
    Q_EMIT menuBarIconNameChanged();
}

// A failed save leaves config_ changed in memory, so the next one that succeeds writes that change
// as well.
void ShortcutListViewModel::save() {
    lastSaveSucceeded_ = storage().save(config_);
}

// The flag makes registerHotkeys return early, so a save during the suspension cannot bring the
// keys back.
void ShortcutListViewModel::suspendHotkeys() {
    hotkeysSuspended_ = true;
    hotkeys().unregisterAll();
}

void ShortcutListViewModel::resumeHotkeys() {
    hotkeysSuspended_ = false;
    registerHotkeys();
}

int ShortcutListViewModel::hotkeyFailure(const KeyCombo& combo) const {
    return hotkeys().failureStatus(combo);
}

int ShortcutListViewModel::probeHotkey(const KeyCombo& combo) {
    return hotkeys().probe(combo);
}

void ShortcutListViewModel::saveConfiguration() {
    save();
}

void ShortcutListViewModel::applyVoiceGesture() {
    if (!config_.voiceSearchOn()) {
        voice().armGesture(VoiceTrigger::off);
        return;
    }
    // A stored name that matches no trigger arms the command key instead of leaving the gesture
    // unarmed.
    voice().armGesture(
        voiceTriggerFromRaw(config_.voiceTriggerName()).value_or(VoiceTrigger::command));
}

// Hands over the whole of config_, so changes to the shown list must be copied there first. While
// suspended it does nothing and emits no signal; resumeHotkeys makes up for it.
void ShortcutListViewModel::registerHotkeys() {
    if (hotkeysSuspended_) return;
    // The actions outlive nothing: once the view model is gone, a press does nothing.
    QPointer<ShortcutListViewModel> self(this);
    hotkeys().registerAll(
        config_,
        [self](const ShortcutItem& item) {
            if (self) self->opener().openShortcut(item);
        },
        [self](const ShortcutItem& item) {
            if (!self) return;
            // Counted before the hiding is tried, so the use is recorded whatever the opener does
            // with the target.
            self->jumps().markUsed(QStringLiteral("hide"));
            self->opener().hideTarget(item);
        },
        [self] {
            if (self) self->opener().cycleWindows(false);
        },
        [self] {
            if (self) self->opener().cycleWindows(true);
        },
        [self] {
            if (self) self->voice().toggle();
        });
    Q_EMIT hotkeysRegistered();
}

void ShortcutListViewModel::finishHeldHotkeys() {
    hotkeys().finishHeldRegistration();
    Q_EMIT hotkeysRegistered();
}

// The theme and the two static switches are not taken over: an imported "light" is stored but the
// published theme stays until the next start. Hot keys are left to the caller as well.
void ShortcutListViewModel::adopt(const AppConfiguration& config,
                                  std::vector<ShortcutItem> shortcuts) {
    config_ = config;
    shortcuts_ = std::move(shortcuts);
    Q_EMIT shortcutsChanged();
    setMenuBarIconName(config.menuBarIconName);
}

void ShortcutListViewModel::replaceConfiguration(const AppConfiguration& config) {
    // The list is sorted for showing, and persistShortcuts then writes that order back, so B(2),
    // A(1) is saved as A, B.
    adopt(config, sortedBySortOrder(config.shortcuts));
    persistShortcuts();
}

void ShortcutListViewModel::importConfiguration(const AppConfiguration& config,
                                                const std::function<void(bool)>& completion) {
    // Both are copied before anything is replaced. The shown list needs its own copy because
    // setShortcuts can have made it differ from config_.shortcuts.
    const AppConfiguration previous = config_;
    std::vector<ShortcutItem> previousShortcuts = shortcuts_;
    replaceConfiguration(config);
    if (!lastSaveSucceeded_) {
        // An import that did not reach the disk must not stay live either: the next save of
        // any change would write it and lose the old set the user was told is still there.
        adopt(previous, std::move(previousShortcuts));
        // The storage holds the rejected import as its current configuration as well, so it is put
        // back too.
        storage().setCurrent(previous);
        // replaceConfiguration has already registered the imported keys; this call puts the old
        // ones in their place.
        registerHotkeys();
    }
    // A record that did not reach the disk would be gone at the next start: say so.
    if (completion) completion(lastSaveSucceeded_);
}

// Call this after any change to the shown list. The copy comes first because save and
// registerHotkeys both read config_; the other way round they would use the old list.
void ShortcutListViewModel::persistShortcuts() {
    config_.shortcuts = shortcuts_;
    save();
    registerHotkeys();
}

ShortcutItem ShortcutListViewModel::addShortcut(
    const QString& path, const std::function<void(ShortcutItem&)>& complete) {
    // Cleaning drops a trailing slash, so "/home/x/Projects/" is still named "Projects" and not
    // left without a name. The path stored below is the one given.
    const QFileInfo info(QDir::cleanPath(path));
    ShortcutItem item;
    item.id = QUuid::createUuid();
    // "notes.final.txt" is named "notes.final"; ".profile" keeps its whole name.
    item.name = info.completeBaseName().isEmpty() ? info.fileName() : info.completeBaseName();
    item.targetPath = path;
    item.targetType = ShortcutItem::detect(path);
    item.sortOrder = nextSortOrder(shortcuts_);
    item.createdAt = now();
    // Runs after the defaults are set and before the item joins the list, so whatever it changes
    // is what gets shown, saved and returned.
    if (complete) complete(item);
    shortcuts_.push_back(item);
    Q_EMIT shortcutsChanged();
    persistShortcuts();
    return item;
}

ShortcutItem ShortcutListViewModel::addBrowserTabShortcut(
    const QUrl& url, const QString& title, const std::optional<QString>& browserBundleID,
    const std::function<void(ShortcutItem&)>& complete) {
    ShortcutItem item;
    item.id = QUuid::createUuid();
    // The encoded form is stored, and shortcutForPath later compares it character by character.
    const QString address = url.toString(QUrl::FullyEncoded);
    if (!title.isEmpty())
        item.name = title;
    else if (!url.host().isEmpty())
        item.name = url.host();
    else
        item.name = address;
    item.targetPath = address;
    item.targetType = ShortcutItem::TargetType::browserTab;
    item.sortOrder = nextSortOrder(shortcuts_);
    item.createdAt = now();
    item.browserBundleID = browserBundleID;
    if (complete) complete(item);
    shortcuts_.push_back(item);
    Q_EMIT shortcutsChanged();
    persistShortcuts();
    return item;
}

// Replaces the whole item in its place; a changed sortOrder does not move it in the shown list. An
// unknown id returns before any signal, save or registration.
void ShortcutListViewModel::updateShortcut(const ShortcutItem& item) {
    const auto it = std::find_if(shortcuts_.begin(), shortcuts_.end(),
                                 [&](const ShortcutItem& s) { return s.id == item.id; });
    if (it == shortcuts_.end()) return;
    *it = item;
    Q_EMIT shortcutsChanged();
    persistShortcuts();
}

void ShortcutListViewModel::setKeyCombo(const std::optional<KeyCombo>& combo, const QUuid& id) {
    const auto it = std::find_if(shortcuts_.begin(), shortcuts_.end(),
                                 [&](const ShortcutItem& s) { return s.id == id; });
    if (it == shortcuts_.end()) return;
    // A copy is changed and sent through updateShortcut, so announcing, saving and registering
    // happen in one place.
    ShortcutItem changed = *it;
    changed.keyCombo = combo;
    updateShortcut(changed);
}

// Returns a copy of the first match, and case counts. File paths are compared in cleaned form, so
// "/Applications/./Safari.app" finds "/Applications/Safari.app". Addresses are compared as they
// stand, because cleaning would treat "//" and ".." in them as parts of a path.
std::optional<ShortcutItem> ShortcutListViewModel::shortcutForPath(const QString& path) const {
    const QString key = QDir::cleanPath(path);
    for (const ShortcutItem& item : shortcuts_) {
        const bool same = item.targetType == ShortcutItem::TargetType::browserTab
                              ? item.targetPath == path
                              : QDir::cleanPath(item.targetPath) == key;
        if (same) return item;
    }
    return std::nullopt;
}

// Views are told before the configuration is written, so a themeChanged handler must read theme()
// and not config().themeRaw, which still holds the old value.
void ShortcutListViewModel::setTheme(AppTheme theme) {
    theme_ = theme;
    Q_EMIT themeChanged();
    config_.themeRaw = rawValue(theme);
    save();
}

void ShortcutListViewModel::setHideModifier(uint32_t raw) {
    config_.hideModifierRaw = raw;
    save();
    // Shown in no published property: views that show it re-read.
    Q_EMIT announced();
}

// Empty text means no choice and is stored as absent, not as an empty string.
void ShortcutListViewModel::setVoiceLanguage(const QString& language) {
    config_.voiceLanguage = language.isEmpty() ? std::nullopt : std::optional<QString>(language);
    save();
}

void ShortcutListViewModel::setVoiceInputDevice(const QString& uid) {
    config_.voiceInputDeviceUID = uid.isEmpty() ? std::nullopt : std::optional<QString>(uid);
    save();
}

void ShortcutListViewModel::setVoiceTrigger(const QString& trigger) {
    // Kept exactly as given, even when it names no trigger; only the arming below falls back to
    // the command key.
    config_.voiceTrigger = trigger;
    save();
    voice().armGesture(voiceTriggerFromRaw(trigger).value_or(VoiceTrigger::command));
}

void ShortcutListViewModel::addVocabularyTerm(const QString& term) {
    const QString trimmed = term.trimmed();
    if (trimmed.isEmpty()) return;
    QStringList terms = config_.vocabularyTerms.value_or(QStringList());
    // Case is ignored when looking for a duplicate: with "Skimbolt" stored, " SKIMBOLT " returns
    // here and neither saves nor announces.
    for (const QString& stored : terms)
        if (stored.compare(trimmed, Qt::CaseInsensitive) == 0) return;
    terms << trimmed;
    config_.vocabularyTerms = terms;
    save();
    Q_EMIT announced();
}

// Unlike adding, removal compares exactly, so "skimbolt" does not remove "Skimbolt". It saves and
// announces even when nothing matched, and leaves an empty list rather than an absent one.
void ShortcutListViewModel::removeVocabularyTerm(const QString& term) {
    QStringList kept;
    for (const QString& stored : config_.vocabularyTerms.value_or(QStringList()))
        if (stored != term) kept << stored;
    config_.vocabularyTerms = kept;
    save();
    Q_EMIT announced();
}

void ShortcutListViewModel::addVocabularyAlias(const QString& heard, const QString& canonical) {
    const QString trimmedHeard = heard.trimmed();
    const QString trimmedCanonical = canonical.trimmed();
    if (trimmedHeard.isEmpty() || trimmedCanonical.isEmpty()) return;
    std::vector<VocabAlias> aliases = config_.vocabularyAliases.value_or(std::vector<VocabAlias>{});
    // At most one alias remains for a heard phrase, whatever its case. A new one replaces the old
    // and goes to the end: "Sky Bolt" added after "sky bolt" and "cube control" leaves "cube
    // control", "Sky Bolt".
    std::erase_if(aliases, [&](const VocabAlias& alias) {
        return alias.heard.compare(trimmedHeard, Qt::CaseInsensitive) == 0;
    });
    aliases.push_back(VocabAlias{trimmedHeard, trimmedCanonical});
    config_.vocabularyAliases = aliases;
    save();
    Q_EMIT announced();
}

void ShortcutListViewModel::removeVocabularyAlias(const QString& heard) {
    std::vector<VocabAlias> aliases = config_.vocabularyAliases.value_or(std::vector<VocabAlias>{});
    // The text is not trimmed here, only compared without case, whereas stored phrases were
    // trimmed when added through addVocabularyAlias.
    const QString key = heard.toLower();
    std::erase_if(aliases, [&](const VocabAlias& alias) { return alias.heard.toLower() == key; });
    config_.vocabularyAliases = aliases;
    save();
    Q_EMIT announced();
}

}  // namespace skimbolt
