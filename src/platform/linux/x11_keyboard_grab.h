#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "platform/keyboard_grab.h"
#include "platform/lifetime_guard.h"

namespace skimbolt {

class X11Connection;

// XGrabKeyboard on the root window: key presses come to the grabbing connection and to no
// window, so the front application keeps its focus.
class X11KeyboardGrab final : public KeyboardGrab {
    Q_OBJECT
public:
    // On a connection of its own, opened at once on a worker; a grab asked for before it is
    // open goes out when it is.
    explicit X11KeyboardGrab(QObject* parent = nullptr);
    // On a shared connection, the one that holds the hot keys: the press of a hot key grabs
    // the keyboard for its connection until the key goes up, and only that connection can
    // take it over then. The hot keys see every press of the grab themselves.
    explicit X11KeyboardGrab(X11Connection* shared, QObject* parent = nullptr);
    ~X11KeyboardGrab() override;

    // The request goes out at once; the server's answer is taken when it comes, never waited
    // for.
    void grab() override;
    void release() override;
    bool isGrabbed() const override { return grabbed_; }
    void passOn() override;

    // The stored modifier bits of an X modifier mask: Mod4 → command, Mod1 → option.
    static ModifierFlags modifierFlags(uint16_t xState);
    // Writes an UngrabKeyboard request straight to the socket of a connection (nothing for a
    // negative one): all a crash handler may do. Async-signal-safe.
    static void writeUngrabRequest(int fd);

private:
    void releaseOnQuit();
    void opened(std::unique_ptr<X11Connection> own);
    void listen();
    // Sends the grab request; a refusal of a retake (after passOn) is a loss.
    void ask(bool retake);
    void answered(bool granted, bool retake);
    void refuse();
    void handleEvent(const xcb_generic_event_t* event);
    void endLost();

    X11Connection* x_ = nullptr;  // the shared connection, or own_ once it is open
    std::unique_ptr<X11Connection> own_;
    bool opening_ = false;
    int listener_ = -1;

    bool grabbed_ = false;
    // The grab request whose answer counts, 0 when none is awaited: a release or a newer
    // request makes an earlier answer stale.
    uint32_t asked_ = 0;
    // Focus changes reported before this request were caused by our own grabs and releases.
    uint32_t grabSequence_ = 0;
    // On a connection of its own, presses reported before this request are an earlier
    // grab's, read late.
    uint32_t startSequence_ = 0;
    // Keys down now, and when each went up last: a press of a key already down, or one at
    // the very instant of its release, is the key's auto-repeat.
    std::set<uint8_t> down_;
    std::map<uint8_t, uint32_t> lastRelease_;
    std::optional<uint8_t> reporting_;  // the X keycode of the press being reported
    LifetimeGuard lifetime_;
};

}  // namespace skimbolt
