#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "platform/hotkey_center.h"
#include "platform/lifetime_guard.h"

struct xkb_context;
struct xkb_keymap;

namespace skimbolt {

class X11Connection;

// Hot keys as passive key grabs on the root window. Each combination is grabbed once for every
// combination of the lock modifiers (Caps Lock, Num Lock, Scroll Lock), so a lit lock does not
// stop it. Grabs follow the keyboard when its mapping changes: the new keymap is read on a worker
// with a connection of its own (many round trips), and the grabs move once it is there; until
// then the previous keymap serves. Main thread only.
class X11HotkeyCenter : public HotkeyCenter {
public:
    // The center on the main thread's connection; every call fails without a display.
    static X11HotkeyCenter& shared();

    explicit X11HotkeyCenter(X11Connection* connection);
    ~X11HotkeyCenter() override;

    InstallResult installHandler(Handler handler) override;
    RegisterResult registerHotKey(uint16_t keyCode, ModifierFlags modifiers, HotKeyID id) override;
    std::vector<RegisterResult> registerHotKeys(const std::vector<Request>& requests) override;
    int unregisterHotKey(HotKeyRef ref) override;
    void unregisterHotKeys(const std::vector<HotKeyRef>& refs) override;
    bool isRegistered(uint16_t keyCode, ModifierFlags modifiers) const override;

    // X modifier mask of the stored modifier bits: command → Mod4, option → Mod1.
    static uint16_t xModifiers(ModifierFlags modifiers);
    // Every mask to grab a combination with: `base` with each subset of the lock masks
    // that are set and not already part of `base`.
    static std::vector<uint16_t> grabMasks(uint16_t base, const std::vector<uint16_t>& locks);

    // The X keycode a stored key code reaches on the current keyboard; 0 when none.
    xcb_keycode_t keycodeFor(uint16_t keyCode) const;
    // The lock masks in effect: Lock, and Num Lock's and Scroll Lock's modifiers when bound.
    std::vector<uint16_t> lockMasks() const;

private:
    struct Grab {
        uint16_t keyCode = 0;
        ModifierFlags modifiers;
        HotKeyID id;
        xcb_keycode_t keycode = 0;  // 0 while the key is missing from the keyboard
        uint16_t mask = 0;
        std::vector<uint16_t> grabbed;  // the masks currently held
        unsigned round = 0;             // counts the grabs sent, so a late answer is known
    };

    // A keymap read from the server, with the modifiers the lock keys set.
    struct Keymap {
        xkb_keymap* keymap = nullptr;
        uint16_t numLockMask = 0;
        uint16_t scrollLockMask = 0;
    };
    // Reads the keymap and the modifier map: round trips on `connection`, on any thread.
    static Keymap readKeymap(xkb_context* context, xcb_connection_t* connection, int32_t device);
    // The same on a connection of its own to the default display, for a worker.
    static Keymap readDisplayKeymap();

    // The grab requests of one combination, sent and not yet answered.
    struct SentGrab {
        std::vector<uint16_t> masks;
        std::vector<xcb_void_cookie_t> cookies;
    };
    // Sends the grabs of every lock variant without waiting (nothing for an unknown key).
    SentGrab sendGrab(Grab& grab);
    // Reads the answers to sendGrab: the variants taken go into `grab`; the status.
    int readGrab(Grab& grab, const SentGrab& sent);
    int grab(Grab& grab);
    void ungrab(const Grab& grab, HotKeyRef self);
    bool heldByOther(xcb_keycode_t keycode, uint16_t mask, HotKeyRef self) const;
    void useKeymap(const Keymap& keymap);
    // Starts reading the changed keyboard on a worker; applyKeymap() takes the result.
    void keyboardChanged();
    void applyKeymap(const Keymap& keymap);
    // Reads the answers to regrabs sent by applyKeymap(), once they have come.
    void readRegrabs(const std::vector<std::pair<HotKeyRef, SentGrab>>& sent,
                     const std::vector<unsigned>& rounds);
    void handleEvent(const xcb_generic_event_t* event);

    X11Connection* x_ = nullptr;
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    uint16_t numLockMask_ = 0;
    uint16_t scrollLockMask_ = 0;
    bool detectableRepeat_ = false;
    bool reading_ = false;    // a worker reads the keyboard
    bool readAgain_ = false;  // it changed again meanwhile
    LifetimeGuard lifetime_;
    Handler handler_;
    int listener_ = 0;
    std::map<HotKeyRef, Grab> grabs_;
    HotKeyRef nextRef_ = 1;
    std::set<xcb_keycode_t> down_;
    std::map<xcb_keycode_t, xcb_timestamp_t> lastRelease_;
};

}  // namespace skimbolt
