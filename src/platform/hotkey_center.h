#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/modifier_flags.h"

namespace skimbolt {

// The identifier a registration carries and a press reports back: a four-character
// signature and a number.
struct HotKeyID {
    uint32_t signature = 0;
    uint32_t id = 0;
    bool operator==(const HotKeyID&) const = default;
};

// What stands in for the Carbon hot-key service: system-wide key combinations that report
// their identifier when pressed, whatever window has the focus. Main thread only.
class HotkeyCenter {
public:
    // Status values, numbered as the hot-key traces and messages have always shown them.
    static constexpr int kNoErr = 0;
    static constexpr int kParamErr = -50;                // the key does not exist on this keyboard
    static constexpr int kEventInternalErr = -9868;      // no display, or the server failed
    static constexpr int kEventNotHandledErr = -9874;    // a press nobody registered
    static constexpr int kEventHotKeyExistsErr = -9878;  // another client holds the combination

    using HotKeyRef = uint64_t;
    using HandlerRef = uint64_t;
    // Called on the main thread for every press of a registered combination; returns a status.
    using Handler = std::function<int(const HotKeyID&)>;

    struct InstallResult {
        int status = kNoErr;
        std::optional<HandlerRef> handler;
    };
    struct RegisterResult {
        int status = kNoErr;
        std::optional<HotKeyRef> ref;
    };
    struct Request {
        uint16_t keyCode = 0;
        ModifierFlags modifiers;
        HotKeyID id;
    };

    // The desktop's own service, made by the platform's realisation.
    static HotkeyCenter& shared();

    virtual ~HotkeyCenter() = default;

    // Installs the one handler presses go to; it stays installed for the life of the center.
    virtual InstallResult installHandler(Handler handler) = 0;
    // `keyCode` is the stored (macOS virtual) key code.
    virtual RegisterResult registerHotKey(uint16_t keyCode, ModifierFlags modifiers,
                                          HotKeyID id) = 0;
    virtual int unregisterHotKey(HotKeyRef ref) = 0;
    // Unregisters several at once, each as unregisterHotKey would. A service that can tell the
    // system about all of them in one go does.
    virtual void unregisterHotKeys(const std::vector<HotKeyRef>& refs) {
        for (const HotKeyRef ref : refs) unregisterHotKey(ref);
    }
    // Registers several combinations at once, each as registerHotKey would; the results in the
    // order of the requests. A service that can ask the system once for all of them does.
    virtual std::vector<RegisterResult> registerHotKeys(const std::vector<Request>& requests) {
        std::vector<RegisterResult> results;
        results.reserve(requests.size());
        for (const Request& r : requests)
            results.push_back(registerHotKey(r.keyCode, r.modifiers, r.id));
        return results;
    }
    // Whether the combination is registered and held now.
    virtual bool isRegistered(uint16_t keyCode, ModifierFlags modifiers) const {
        (void)keyCode;
        (void)modifiers;
        return false;
    }
};

}  // namespace skimbolt
