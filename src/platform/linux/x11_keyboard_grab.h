#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "platform/keyboard_grab.h"

class QSocketNotifier;

namespace skimbolt {

class X11Connection;

// XGrabKeyboard on the root window: key presses come to the grabbing connection and to no
// window, so the front application keeps its focus.
class X11KeyboardGrab final : public KeyboardGrab {
    Q_OBJECT
public:
    // On a connection of its own.
    explicit X11KeyboardGrab(QObject* parent = nullptr);
    // On a shared connection, the one that holds the hot keys: the press of a hot key grabs
    // the keyboard for its connection until the key goes up, and only that connection can
    // take it over then. The hot keys see every press of the grab themselves.
    explicit X11KeyboardGrab(X11Connection* shared, QObject* parent = nullptr);
    ~X11KeyboardGrab() override;

    bool grab() override;
    void release() override;
    bool isGrabbed() const override { return grabbed_; }
    void passOn() override;

    // The stored modifier bits of an X modifier mask: Mod4 → command, Mod1 → option.
    static uint32_t modifierFlags(uint16_t xState);
    // Writes an UngrabKeyboard request straight to the socket of a connection (nothing for a
    // negative one): all a crash handler may do. Async-signal-safe.
    static void writeUngrabRequest(int fd);

private:
    bool connect();
    void disconnect();
    void readEvents();
    // False when the handling ended the connection.
    bool handleEvent(const xcb_generic_event_t* event);
    void endLost();
    void discardPendingEvents();

    X11Connection* shared_ = nullptr;
    int listener_ = -1;
    xcb_connection_t* connection_ = nullptr;
    uint32_t root_ = 0;
    bool takeKeyboard();

    bool grabbed_ = false;
    // Focus changes reported before this request were caused by our own grabs and releases.
    uint32_t grabSequence_ = 0;
    // Keys down now, and when each went up last: a press of a key already down, or one at
    // the very instant of its release, is the key's auto-repeat.
    std::set<uint8_t> down_;
    std::map<uint8_t, uint32_t> lastRelease_;
    std::optional<uint8_t> reporting_;  // the X keycode of the press being reported
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace skimbolt
