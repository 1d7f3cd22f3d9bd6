#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/key_combo.h"
#include "core/shortcut_item.h"
#include "core/vocab_alias.h"

namespace skimbolt {

// Every user setting and the shortcut list. Optional fields are absent unless set;
// the accessors below give the readers' value for an absent field.
struct AppConfiguration {
    int64_t version = 1;
    std::vector<ShortcutItem> shortcuts;
    bool launchAtLogin = false;
    QString menuBarIconName = QStringLiteral("skimbolt");
    std::optional<bool> shiftToHide;
    std::optional<uint32_t> hideModifierRaw;
    std::optional<bool> windowCycling;
    std::optional<KeyCombo> nextWindowCombo;
    std::optional<KeyCombo> prevWindowCombo;
    std::optional<QString> themeRaw;
    std::optional<bool> didOnboard;
    std::optional<int64_t> seenOnboardingVersion;
    std::optional<bool> crashReports;
    std::optional<bool> preciseWindowSwitching;
    std::optional<bool> windowSwitcher;
    std::optional<bool> quickCapture;
    std::optional<bool> browserTabSwitching;
    std::optional<bool> voiceSearch;
    std::optional<KeyCombo> voiceCombo;
    std::optional<QString> voiceLanguage;
    std::optional<QString> voiceInputDeviceUID;
    std::optional<QStringList> vocabularyTerms;
    std::optional<std::vector<VocabAlias>> vocabularyAliases;
    std::optional<bool> voiceCleanup;
    std::optional<QString> voiceTrigger;
    // The user's one-time answer whether quick capture may copy the file manager's selection
    // (Ctrl+C) when its accessible tree gives none; absent = not asked yet.
    std::optional<bool> fileManagerCopy;

    bool operator==(const AppConfiguration&) const = default;

    // Readers' values for absent fields.
    bool shiftToHideOn() const { return shiftToHide.value_or(true); }
    KeyCombo::ModifierFlags hideModifier() const {
        return KeyCombo::ModifierFlags(hideModifierRaw.value_or(KeyCombo::ModifierFlags::kShift));
    }
    // The hide key a shortcut with this open key and no hide key of its own gets: the open key
    // with the hide modifier added; none when hiding is off or the modifier is in it already.
    std::optional<KeyCombo> derivedHideKey(const KeyCombo& open) const {
        if (!shiftToHideOn() || open.modifiers.contains(hideModifier())) return std::nullopt;
        return KeyCombo{open.keyCode, open.modifiers.united(hideModifier())};
    }
    bool windowCyclingOn() const { return windowCycling.value_or(false); }
    // Ctrl+Super with the arrows when none is stored: Ctrl+Alt with them switches desktops
    // under the stock window managers, which hold those keys.
    KeyCombo nextWindow() const {
        return nextWindowCombo.value_or(
            KeyCombo{124, KeyCombo::ModifierFlags::of({KeyCombo::ModifierFlags::control(),
                                                       KeyCombo::ModifierFlags::command()})});
    }
    KeyCombo prevWindow() const {
        return prevWindowCombo.value_or(
            KeyCombo{123, KeyCombo::ModifierFlags::of({KeyCombo::ModifierFlags::control(),
                                                       KeyCombo::ModifierFlags::command()})});
    }
    bool crashReportsOn() const { return crashReports.value_or(true); }
    bool windowSwitcherOn() const { return windowSwitcher.value_or(true); }
    bool quickCaptureOn() const { return quickCapture.value_or(true); }
    bool browserTabSwitchingOn() const { return browserTabSwitching.value_or(true); }
    bool voiceSearchOn() const { return voiceSearch.value_or(true); }
    KeyCombo voice() const {
        return voiceCombo.value_or(
            KeyCombo{9, KeyCombo::ModifierFlags::of({KeyCombo::ModifierFlags::control(),
                                                     KeyCombo::ModifierFlags::option()})});
    }
    QString voiceTriggerName() const { return voiceTrigger.value_or(QStringLiteral("command")); }
};

}  // namespace skimbolt
