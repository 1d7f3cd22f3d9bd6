#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <functional>
#include <optional>
#include <vector>

#include "core/app_configuration.h"
#include "core/app_theme.h"
#include "core/key_combo.h"
#include "core/shortcut_item.h"

namespace skimbolt {

class Clock;
class HotkeyManager;
class JumpRecorder;
class StorageService;
class TargetOpener;
class VoiceService;

// The owner of the configuration while the program runs: publishes the shortcut list, the
// menu-bar icon name and the theme, saves the whole configuration after every change and
// registers the global hot keys with the five actions they run. Main thread only.
class ShortcutListViewModel : public QObject {
    Q_OBJECT
public:
    // What the view model works with.
    struct Services {
        StorageService& storage;
        HotkeyManager& hotkeys;
        TargetOpener& opener;
        JumpRecorder& jumps;
        VoiceService& voice;
        Clock* clock = nullptr;  // none: the system's time
    };

    // Program-wide switches the opener reads; set from the configuration at creation and by
    // the settings screen.
    static inline bool windowSwitcherEnabled = true;
    static inline bool tabSwitchingEnabled = true;

    // Loads the configuration, publishes it, sets the two switches and registers the hot keys.
    explicit ShortcutListViewModel(Services services, QObject* parent = nullptr);

    const std::vector<ShortcutItem>& shortcuts() const { return shortcuts_; }
    // Screens delete a shortcut by setting the list without it, then persistShortcuts().
    void setShortcuts(std::vector<ShortcutItem> shortcuts);
    const QString& menuBarIconName() const { return menuBarIconName_; }
    void setMenuBarIconName(const QString& name);
    AppTheme theme() const { return theme_; }
    // The in-memory master copy; the settings screen writes single fields of it directly.
    AppConfiguration& config() { return config_; }
    const AppConfiguration& config() const { return config_; }
    bool hotkeysSuspended() const { return hotkeysSuspended_; }
    void setHotkeysSuspended(bool suspended) { hotkeysSuspended_ = suspended; }
    // While a key is being recorded: no global hot key fires and no save registers them.
    void suspendHotkeys();
    // Ends a suspension and registers every hot key again.
    void resumeHotkeys();
    // Why the last registration of `combo` failed (HotkeyCenter's status); kNoErr otherwise.
    int hotkeyFailure(const KeyCombo& combo) const;
    // Whether the desktop would take `combo` as a global hot key now (HotkeyCenter's status).
    int probeHotkey(const KeyCombo& combo);

    void replaceConfiguration(const AppConfiguration& config);
    // replaceConfiguration, then `completion` with whether the configuration file was written.
    // When it was not, the previous configuration and its hot keys are back in force.
    void importConfiguration(const AppConfiguration& config,
                             const std::function<void(bool)>& completion);
    void persistShortcuts();
    // Whether the last save of the configuration reached the file.
    bool lastSaveSucceeded() const { return lastSaveSucceeded_; }
    // A file, folder or application shortcut for the file at `path`. `complete` fills in what
    // the caller already knows (its name, its keys) before the shortcut is shown and saved.
    ShortcutItem addShortcut(const QString& path,
                             const std::function<void(ShortcutItem&)>& complete = {});
    // A browser tab shortcut; `complete` as for addShortcut.
    ShortcutItem addBrowserTabShortcut(const QUrl& url, const QString& title,
                                       const std::optional<QString>& browserBundleID,
                                       const std::function<void(ShortcutItem&)>& complete = {});
    void updateShortcut(const ShortcutItem& item);
    void setKeyCombo(const std::optional<KeyCombo>& combo, const QUuid& id);
    std::optional<ShortcutItem> shortcutForPath(const QString& path) const;

    void setTheme(AppTheme theme);
    // Saves the modifier that hides an opened window, and announces it.
    void setHideModifier(uint32_t raw);
    void setVoiceLanguage(const QString& language);
    void setVoiceInputDevice(const QString& uid);
    void setVoiceTrigger(const QString& trigger);
    void addVocabularyTerm(const QString& term);
    void removeVocabularyTerm(const QString& term);
    void addVocabularyAlias(const QString& heard, const QString& canonical);
    void removeVocabularyAlias(const QString& heard);

    // Saves the whole configuration as it stands; for the settings screen, which writes single
    // fields of `config` first. Announces nothing.
    void saveConfiguration();
    // Arms the voice double tap for the stored trigger while voice search is on; removes it
    // while voice search is off.
    void applyVoiceGesture();

    // Registers every hot key of `config` with the five actions, unless suspended. Also for
    // components that change key-binding settings in `config` directly.
    void registerHotkeys();
    // Finishes a registration that was held (the launch's first:
    // HotkeyManager::holdNextRegistration) and says which combinations failed.
    void finishHeldHotkeys();

    // The order for a shortcut added after `last`: one more, kept at the largest value.
    static int64_t nextSortOrder(const std::vector<ShortcutItem>& shortcuts);
    // A list ordered by sortOrder, equal values in their given order.
    static std::vector<ShortcutItem> sortedBySortOrder(std::vector<ShortcutItem> shortcuts);

Q_SIGNALS:
    void shortcutsChanged();
    void menuBarIconNameChanged();
    void themeChanged();
    // The configuration changed in a way the published properties do not show.
    void announced();
    // The hot keys were registered again: which combinations failed may have changed.
    void hotkeysRegistered();

private:
    void save();
    // Makes `config` the live configuration with `shortcuts` as the list shown; saves nothing.
    void adopt(const AppConfiguration& config, std::vector<ShortcutItem> shortcuts);
    StorageService& storage() const { return services_.storage; }
    HotkeyManager& hotkeys() const { return services_.hotkeys; }
    TargetOpener& opener() const { return services_.opener; }
    JumpRecorder& jumps() const { return services_.jumps; }
    VoiceService& voice() const { return services_.voice; }
    QDateTime now() const;

    Services services_;
    std::vector<ShortcutItem> shortcuts_;
    QString menuBarIconName_;
    AppTheme theme_ = AppTheme::brand;
    AppConfiguration config_;
    bool hotkeysSuspended_ = false;
    bool lastSaveSucceeded_ = true;
};

}  // namespace skimbolt
