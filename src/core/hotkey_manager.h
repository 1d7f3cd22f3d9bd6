#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "core/app_configuration.h"
#include "core/key_combo.h"
#include "core/shortcut_item.h"
#include "platform/hotkey_center.h"

namespace skimbolt {

// Turns the configuration's key combinations into system-wide hot keys and runs the matching
// action when one is pressed. Main thread only.
class HotkeyManager {
public:
    using Action = std::function<void()>;
    using ShortcutAction = std::function<void(const ShortcutItem&)>;

    // "SKBT", the signature of every identifier the program registers.
    static constexpr uint32_t kSignature = 0x534B4254;

    // The manager of the program, on the desktop's hot-key service.
    static HotkeyManager& shared();

    explicit HotkeyManager(HotkeyCenter& center);
    HotkeyManager(const HotkeyManager&) = delete;
    HotkeyManager& operator=(const HotkeyManager&) = delete;

    // Unregisters everything and registers every combination of the configuration.
    void registerAll(const AppConfiguration& config, ShortcutAction open, ShortcutAction hide,
                     Action nextWindow, Action previousWindow, Action voice);
    // Registers one combination, replacing any registration of an equal one.
    void registerHotKey(const KeyCombo& combo, Action action);
    struct Wanted {
        KeyCombo combo;
        Action action;
    };
    // Registers each as registerHotKey would, in order (a later equal combination replaces an
    // earlier one), asking the hot-key service for all of them at once.
    void registerHotKeys(std::vector<Wanted> wanted);
    // The next registerHotKeys (or registerAll) is held until finishHeldRegistration() asks
    // for it: the launch makes its icon before the X server takes a thousand grabs. Any call
    // that changes the registrations asks for it first; until then the batch counts as
    // neither registered nor failed.
    void holdNextRegistration() { holdNext_ = true; }
    // Also ends a hold no registration used.
    void finishHeldRegistration();
    // Forgets every registration of an equal combination.
    void unregister(const KeyCombo& combo);
    void unregisterAll();
    // Whether a combination is one of the registered hot keys.
    bool isRegistered(uint16_t keyCode, KeyCombo::ModifierFlags modifiers) const {
        return center_.isRegistered(keyCode, modifiers);
    }

    // Where the hot-key service delivers a press: runs the registered action.
    int hotKeyEventHandler(const HotKeyID& hotKeyID);

    // Whether the hot-key service would take `combo` now: registers it for a moment and lets it
    // go. kEventHotKeyExistsErr when another program holds it.
    int probe(const KeyCombo& combo);
    // The status of the last failed registration of `combo` since the last registerAll;
    // kNoErr when it did not fail.
    int failureStatus(const KeyCombo& combo) const;

    // The registered combinations by identifier (read-only view for callers and tests).
    std::vector<std::pair<uint32_t, KeyCombo>> registeredCombos() const;
    uint32_t nextHotKeyID() const { return nextHotKeyID_; }
    bool isEventHandlerInstalled() const { return eventHandler_.has_value(); }

private:
    struct Registration {
        KeyCombo combo;
        HotkeyCenter::HotKeyRef hotKeyRef;
        Action action;
    };

    void installEventHandler();
    // A batch of registrations, held or about to be asked for.
    struct Asked {
        std::vector<Wanted> wanted;
        std::vector<HotkeyCenter::Request> requests;
    };
    // Asks for a held batch and completes it.
    void askHeld();
    // Asks for the batch and keeps what the answers say.
    void complete(Asked asked);

    HotkeyCenter& center_;
    std::map<uint32_t, Registration> registrations_;
    uint32_t nextHotKeyID_ = 1;
    std::optional<HotkeyCenter::HandlerRef> eventHandler_;
    std::map<KeyCombo, int> failures_;
    uint32_t signature_ = kSignature;
    bool holdNext_ = false;
    std::optional<Asked> held_;
};

}  // namespace skimbolt
