#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/lifetime_guard.h"
#include "platform/session_key_tap.h"

namespace skimbolt {

class X11Connection;
class X11KeyboardGrab;

// Escape, Return and keypad Enter through XGrabKey on the root window (alone and with Caps Lock
// and Num Lock), or the whole keyboard through X11KeyboardGrab; each on a connection of its own,
// opened on a worker when the tap is made. No call waits for the server.
class X11SessionKeyTap final : public SessionKeyTap {
    Q_OBJECT
public:
    explicit X11SessionKeyTap(QObject* parent = nullptr);
    ~X11SessionKeyTap() override;

    void takeSessionKeys() override;
    void takeKeyboard() override;
    void release() override;
    bool isHeld() const override { return keysHeld_ || keyboardHeld_; }

private:
    void opened(std::unique_ptr<X11Connection> x);
    // Learns which modifier Num Lock is, then sends the grabs; their answers are read when
    // they have come.
    void askKeys();
    void grabKeys(uint16_t numLock);
    void refuseEveryKey();
    void ungrabKeys();
    void handleEvent(const xcb_generic_event_t* event);

    std::unique_ptr<X11KeyboardGrab> keyboard_;
    std::unique_ptr<X11Connection> x_;
    bool opening_ = false;
    int listener_ = -1;
    // The key codes and modifier masks asked for since the last release, given back one by one.
    std::vector<std::pair<uint8_t, uint16_t>> grabbed_;
    bool keysHeld_ = false;  // asked for or held
    bool keyboardHeld_ = false;
    // Counts releases: answers to an earlier request no longer count.
    unsigned round_ = 0;
    LifetimeGuard lifetime_;
};

}  // namespace skimbolt
