#include "core/hotkey_manager.h"

#include <set>

#include "core/debug_log.h"
#include "platform/linux/x11_hotkey_center.h"

namespace skimbolt {

HotkeyManager& HotkeyManager::shared() {
    static HotkeyManager* manager = new HotkeyManager(X11HotkeyCenter::shared());
    return *manager;
}

HotkeyManager::HotkeyManager(HotkeyCenter& center) : center_(center) {}

void HotkeyManager::installEventHandler() {
    if (eventHandler_) return;
    const auto result =
        center_.installHandler([this](const HotKeyID& id) { return hotKeyEventHandler(id); });
    if (result.status == HotkeyCenter::kNoErr && result.handler) {
        eventHandler_ = result.handler;
        return;
    }
    consoleLog(QStringLiteral("[Skimbolt] Failed to install hotkey event handler (status %1).")
                   .arg(result.status));
}

void HotkeyManager::registerHotKey(const KeyCombo& combo, Action action) {
    installEventHandler();
    unregister(combo);
    const uint32_t id = nextHotKeyID_++;
    const uint32_t carbon = KeyCombo::carbonModifiers(combo.modifiers);
    const auto result =
        center_.registerHotKey(combo.keyCode, combo.modifiers.rawValue, HotKeyID{signature_, id});
    const QString words = combo.longDisplayString();
    if (result.status == HotkeyCenter::kNoErr && result.ref) {
        debugLog(QStringLiteral("hotkey registered ") + words);
        registrations_[id] = Registration{combo, *result.ref, std::move(action)};
        failures_.erase(combo);
        return;
    }
    // A success without a reference is no registration either.
    const int status = result.status;
    failures_[combo] = status == HotkeyCenter::kNoErr ? HotkeyCenter::kEventInternalErr : status;
    debugLog(QStringLiteral("hotkey REGISTER FAILED %1 mods=%2 key=%3 status=%4")
                 .arg(words, QString::number(carbon), QString::number(combo.keyCode),
                      QString::number(status)));
    consoleLog(QStringLiteral("[Skimbolt] Failed to register hotkey %1 (status %2).")
                   .arg(words, QString::number(status)));
}

void HotkeyManager::unregister(const KeyCombo& combo) {
    for (auto it = registrations_.begin(); it != registrations_.end();) {
        if (it->second.combo == combo) {
            center_.unregisterHotKey(it->second.hotKeyRef);
            it = registrations_.erase(it);
        } else {
            ++it;
        }
    }
}

int HotkeyManager::probe(const KeyCombo& combo) {
    // Identifier 0 is never one of ours: a press in the moment it is held runs nothing.
    const auto result =
        center_.registerHotKey(combo.keyCode, combo.modifiers.rawValue, HotKeyID{signature_, 0});
    if (result.ref) center_.unregisterHotKey(*result.ref);
    if (result.status == HotkeyCenter::kNoErr && !result.ref)
        return HotkeyCenter::kEventInternalErr;
    return result.status;
}

int HotkeyManager::failureStatus(const KeyCombo& combo) const {
    const auto it = failures_.find(combo);
    return it == failures_.end() ? HotkeyCenter::kNoErr : it->second;
}

void HotkeyManager::unregisterAll() {
    for (const auto& [id, registration] : registrations_)
        center_.unregisterHotKey(registration.hotKeyRef);
    registrations_.clear();
}

void HotkeyManager::registerAll(const AppConfiguration& config, ShortcutAction open,
                                ShortcutAction hide, Action nextWindow, Action previousWindow,
                                Action voice) {
    unregisterAll();
    failures_.clear();

    std::set<KeyCombo> used;
    for (const auto& item : config.shortcuts) {
        if (item.keyCombo) used.insert(*item.keyCombo);
        if (item.hideKeyCombo) used.insert(*item.hideKeyCombo);
    }

    for (const auto& item : config.shortcuts) {
        if (item.keyCombo) registerHotKey(*item.keyCombo, [open, item] { open(item); });
        if (item.hideKeyCombo) {
            registerHotKey(*item.hideKeyCombo, [hide, item] { hide(item); });
        } else if (item.keyCombo && config.shiftToHideOn()) {
            const KeyCombo::ModifierFlags hideModifier = config.hideModifier();
            if (item.keyCombo->modifiers.contains(hideModifier)) continue;
            const KeyCombo derived{item.keyCombo->keyCode,
                                   item.keyCombo->modifiers.united(hideModifier)};
            if (used.count(derived)) continue;
            registerHotKey(derived, [hide, item] { hide(item); });
        }
    }

    if (config.windowCyclingOn()) {
        const KeyCombo next = config.nextWindow();
        if (!used.count(next)) registerHotKey(next, std::move(nextWindow));
        const KeyCombo previous = config.prevWindow();
        if (!used.count(previous)) registerHotKey(previous, std::move(previousWindow));
    }

    if (config.voiceSearchOn()) {
        const KeyCombo combo = config.voice();
        if (!used.count(combo)) registerHotKey(combo, std::move(voice));
    }
}

int HotkeyManager::hotKeyEventHandler(const HotKeyID& hotKeyID) {
    // The signature is not compared: every identifier the service reports is ours.
    const auto it = registrations_.find(hotKeyID.id);
    if (it == registrations_.end()) return HotkeyCenter::kEventNotHandledErr;
    // A copy, so an action that re-registers everything cannot destroy what is running.
    const Action action = it->second.action;
    if (action) action();
    return HotkeyCenter::kNoErr;
}

std::vector<std::pair<uint32_t, KeyCombo>> HotkeyManager::registeredCombos() const {
    std::vector<std::pair<uint32_t, KeyCombo>> result;
    for (const auto& [id, registration] : registrations_)
        result.emplace_back(id, registration.combo);
    return result;
}

}  // namespace skimbolt
