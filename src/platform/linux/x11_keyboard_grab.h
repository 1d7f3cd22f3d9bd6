#pragma once

#include <memory>

#include "platform/keyboard_grab.h"

struct xcb_connection_t;
class QSocketNotifier;

namespace skimbolt {

// XGrabKeyboard on the root window, from a connection of its own: key presses come to this
// connection and to no window, so the front application keeps its focus.
class X11KeyboardGrab final : public KeyboardGrab {
    Q_OBJECT
public:
    explicit X11KeyboardGrab(QObject* parent = nullptr);
    ~X11KeyboardGrab() override;

    bool grab() override;
    void release() override;
    bool isGrabbed() const override { return grabbed_; }

    // The stored modifier bits of an X modifier mask: Mod4 → command, Mod1 → option.
    static uint32_t modifierFlags(uint16_t xState);

private:
    bool connect();
    void disconnect();
    void readEvents();
    void endLost();
    void discardPendingEvents();

    xcb_connection_t* connection_ = nullptr;
    uint32_t root_ = 0;
    bool grabbed_ = false;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace skimbolt
