/*
 * Turns key combinations into numbered requests, puts them to the hot-key service as one batch and
 * keeps the action of each granted one under its identifier. Registrations pass through
 * registerHotKeys, which either completes the batch at once or parks it in held_. A press comes
 * back through hotKeyEventHandler, which finds the action by identifier. A parked batch is settled
 * by askHeld() before registrations change, so answers keep the order of the calls. Refusals live
 * in failures_, apart from the registrations, and outlast unregisterAll.
 */
#include "core/hotkey_manager.h"

#include <set>
#include <utility>

#include "core/debug_log.h"

namespace skimbolt {

// Never deleted, so the `this` captured by the installed handler stays valid until the process
// ends.
HotkeyManager& HotkeyManager::shared() {
    static HotkeyManager* manager = new HotkeyManager(HotkeyCenter::shared());
    return *manager;
}

HotkeyManager::HotkeyManager(HotkeyCenter& center) : center_(center) {}

// Called for each batch that is not empty; after a failure eventHandler_ stays unset, so the next
// batch tries again. Registration goes on either way.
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
    std::vector<Wanted> one;
    one.push_back({combo, std::move(action)});
    registerHotKeys(std::move(one));
}

void HotkeyManager::registerHotKeys(std::vector<Wanted> wanted) {
    // Taken before the early return below, so even an empty batch uses up the hold.
    const bool hold = std::exchange(holdNext_, false);
    // An earlier parked batch has to go first, or storing this one in held_ would overwrite it.
    askHeld();
    if (wanted.empty()) return;
    installEventHandler();
    // Registered before the batch, an equal combination gives way; within it, the later one
    // wins (below), as if each came on its own.
    for (const Wanted& w : wanted) unregister(w.combo);
    // requests[i] and wanted[i] describe the same combination, and complete() relies on that. An
    // identifier is spent even if its request is refused: if the first of three fails, 2 and 3
    // remain.
    Asked asked;
    asked.requests.reserve(wanted.size());
    for (const Wanted& w : wanted)
        asked.requests.push_back(
            {w.combo.keyCode, w.combo.modifiers, HotKeyID{signature_, nextHotKeyID_++}});
    asked.wanted = std::move(wanted);
    if (hold) {
        held_ = std::move(asked);
        return;
    }
    complete(std::move(asked));
}

void HotkeyManager::finishHeldRegistration() {
    // A hold nothing used ends here too: later registrations are answered at once.
    holdNext_ = false;
    askHeld();
}

void HotkeyManager::askHeld() {
    if (!held_) return;
    // Moved out and cleared before completing, because complete() calls unregister(), which comes
    // back here; a batch still in held_ would be asked for again.
    Asked asked = std::move(*held_);
    held_.reset();
    complete(std::move(asked));
}

void HotkeyManager::complete(Asked asked) {
    std::vector<Wanted>& wanted = asked.wanted;
    const auto results = center_.registerHotKeys(asked.requests);
    for (size_t i = 0; i < wanted.size(); ++i) {
        const KeyCombo& combo = wanted[i].combo;
        const uint32_t id = asked.requests[i].id.id;
        // If the service returns fewer answers than requests, the rest count as internal errors.
        const auto result = i < results.size()
                                ? results[i]
                                : HotkeyCenter::RegisterResult{HotkeyCenter::kEventInternalErr, {}};
        const QString words = combo.longDisplayString();
        if (result.status == HotkeyCenter::kNoErr && result.ref) {
            // Drops an equal combination granted earlier in this loop: with identifiers 1 and 2
            // for the same keys, 1 is released once 2 has succeeded.
            unregister(combo);
            debugLog(QStringLiteral("hotkey registered ") + words);
            registrations_[id] = Registration{combo, *result.ref, std::move(wanted[i].action)};
            failures_.erase(combo);
            continue;
        }
        // A success without a reference is no registration either.
        const int status = result.status;
        // A stored kNoErr would make failureStatus() report no failure, so an internal error is
        // stored in its place; the messages below show the status as received.
        failures_[combo] =
            status == HotkeyCenter::kNoErr ? HotkeyCenter::kEventInternalErr : status;
        debugLog(QStringLiteral("hotkey REGISTER FAILED %1 mods=%2 key=%3 status=%4")
                     .arg(words, QString::number(KeyCombo::carbonModifiers(combo.modifiers)),
                          QString::number(combo.keyCode), QString::number(status)));
        consoleLog(QStringLiteral("[Skimbolt] Failed to register hotkey %1 (status %2).")
                       .arg(words, QString::number(status)));
    }
}

void HotkeyManager::unregister(const KeyCombo& combo) {
    askHeld();
    // The map is keyed by identifier, so finding a combination means walking all of it.
    for (auto it = registrations_.begin(); it != registrations_.end();) {
        if (it->second.combo == combo) {
            center_.unregisterHotKey(it->second.hotKeyRef);
            it = registrations_.erase(it);
        } else {
            ++it;
        }
    }
}

// Leaves failures_ alone: a successful probe does not clear a remembered refusal.
int HotkeyManager::probe(const KeyCombo& combo) {
    askHeld();
    // Identifier 0 is never one of ours: a press in the moment it is held runs nothing.
    const auto result =
        center_.registerHotKey(combo.keyCode, combo.modifiers, HotKeyID{signature_, 0});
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
    askHeld();
    // The references are copied out first, since clearing the map destroys the registrations that
    // hold them.
    std::vector<HotkeyCenter::HotKeyRef> refs;
    refs.reserve(registrations_.size());
    for (const auto& [id, registration] : registrations_) refs.push_back(registration.hotKeyRef);
    registrations_.clear();
    if (!refs.empty()) center_.unregisterHotKeys(refs);
}

void HotkeyManager::registerAll(const AppConfiguration& config, ShortcutAction open,
                                ShortcutAction hide, Action nextWindow, Action previousWindow,
                                Action voice) {
    // This may first complete a parked batch and record its refusals, so failures_ is cleared only
    // afterwards.
    unregisterAll();
    failures_.clear();

    // Explicit combinations of all shortcuts are gathered before anything is requested, so list
    // order does not matter: if one shortcut opens with Ctrl+Shift+1, another on Ctrl+1 gets no
    // derived hide key, even when it comes first.
    std::set<KeyCombo> used;
    for (const auto& item : config.shortcuts) {
        if (item.keyCombo) used.insert(*item.keyCombo);
        if (item.hideKeyCombo) used.insert(*item.hideKeyCombo);
    }

    // All asked for in one go: the desktop answers them together.
    std::vector<Wanted> wanted;
    for (const auto& item : config.shortcuts) {
        if (item.keyCombo) wanted.push_back({*item.keyCombo, [open, item] { open(item); }});
        if (item.hideKeyCombo) {
            wanted.push_back({*item.hideKeyCombo, [hide, item] { hide(item); }});
        } else if (item.keyCombo) {
            const auto derived = config.derivedHideKey(*item.keyCombo);
            if (!derived || used.count(*derived)) continue;
            wanted.push_back({*derived, [hide, item] { hide(item); }});
        }
    }

    // `used` holds no derived hide keys, so a window key equal to one is still requested and,
    // coming later in the batch, replaces it.
    if (config.windowCyclingOn()) {
        const KeyCombo next = config.nextWindow();
        if (!used.count(next)) wanted.push_back({next, std::move(nextWindow)});
        const KeyCombo previous = config.prevWindow();
        if (!used.count(previous)) wanted.push_back({previous, std::move(previousWindow)});
    }

    // Requested last, so the voice key gives way to explicit shortcut keys but replaces an equal
    // derived or window key.
    if (config.voiceSearchOn()) {
        const KeyCombo combo = config.voice();
        if (!used.count(combo)) wanted.push_back({combo, std::move(voice)});
    }
    registerHotKeys(std::move(wanted));
}

int HotkeyManager::hotKeyEventHandler(const HotKeyID& hotKeyID) {
    // The signature is not compared: every identifier the service reports is ours.
    const auto it = registrations_.find(hotKeyID.id);
    if (it == registrations_.end()) return HotkeyCenter::kEventNotHandledErr;
    // A copy, so an action that re-registers everything cannot destroy what is running.
    const Action action = it->second.action;
    // An empty action still counts as handled. The iterator must not be used after the call, as
    // the action may have emptied the map.
    if (action) action();
    return HotkeyCenter::kNoErr;
}

// The map is ordered by identifier, so the result follows the order in which the identifiers were
// given out.
std::vector<std::pair<uint32_t, KeyCombo>> HotkeyManager::registeredCombos() const {
    std::vector<std::pair<uint32_t, KeyCombo>> result;
    for (const auto& [id, registration] : registrations_)
        result.emplace_back(id, registration.combo);
    return result;
}

}  // namespace skimbolt
