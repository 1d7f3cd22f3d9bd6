#pragma once

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "platform/hotkey_center.h"

namespace skimbolt::testing {

// A hot-key service without a display: remembers what is registered, refuses what it is told
// to refuse, and delivers presses of registered combinations to the installed handler.
class FakeHotkeyCenter : public HotkeyCenter {
public:
    struct Entry {
        uint16_t keyCode;
        uint32_t modifiers;
        HotKeyID id;
    };

    InstallResult installHandler(Handler handler) override {
        ++installCalls;
        if (installStatus != kNoErr) return {installStatus, std::nullopt};
        handler_ = std::move(handler);
        return {kNoErr, HandlerRef(7)};
    }

    RegisterResult registerHotKey(uint16_t keyCode, ModifierFlags flags, HotKeyID id) override {
        const uint32_t modifiers = flags.rawValue;
        attempts.push_back(Entry{keyCode, modifiers, id});
        const auto refused = refusals.find({keyCode, modifiers});
        if (refused != refusals.end()) return {refused->second, std::nullopt};
        const HotKeyRef ref = nextRef_++;
        registered[ref] = Entry{keyCode, modifiers, id};
        return {kNoErr, ref};
    }

    // Counts the batches (their sizes), then registers one by one.
    std::vector<RegisterResult> registerHotKeys(const std::vector<Request>& requests) override {
        batches.push_back(requests.size());
        return HotkeyCenter::registerHotKeys(requests);
    }

    int unregisterHotKey(HotKeyRef ref) override {
        ++unregisterCalls;
        return registered.erase(ref) ? kNoErr : kParamErr;
    }

    // Presses a combination; the handler's status, or nothing when it is not registered here.
    std::optional<int> press(uint16_t keyCode, uint32_t modifiers) {
        for (const auto& [ref, entry] : registered)
            if (entry.keyCode == keyCode && entry.modifiers == modifiers) return deliver(entry.id);
        return std::nullopt;
    }
    int deliver(const HotKeyID& id) { return handler_ ? handler_(id) : kEventNotHandledErr; }

    std::vector<std::pair<uint16_t, uint32_t>> combos() const {
        std::vector<std::pair<uint16_t, uint32_t>> result;
        for (const auto& [ref, entry] : registered)
            result.emplace_back(entry.keyCode, entry.modifiers);
        return result;
    }

    std::map<std::pair<uint16_t, uint32_t>, int> refusals;  // combination → status to answer
    int installStatus = kNoErr;
    int installCalls = 0;
    int unregisterCalls = 0;
    std::vector<Entry> attempts;
    std::vector<size_t> batches;
    std::map<HotKeyRef, Entry> registered;

private:
    Handler handler_;
    HotKeyRef nextRef_ = 100;
};

}  // namespace skimbolt::testing
