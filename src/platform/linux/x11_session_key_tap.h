#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/session_key_tap.h"

struct xcb_connection_t;
class QSocketNotifier;

namespace skimbolt {

class X11KeyboardGrab;

// Escape, Return and keypad Enter through XGrabKey on the root window (alone and with Caps Lock
// and Num Lock), or the whole keyboard through X11KeyboardGrab; each on a connection of its own.
class X11SessionKeyTap final : public SessionKeyTap {
    Q_OBJECT
public:
    explicit X11SessionKeyTap(QObject* parent = nullptr);
    ~X11SessionKeyTap() override;

    QStringList takeSessionKeys() override;
    bool takeKeyboard() override;
    void release() override;
    bool isHeld() const override { return keysHeld_ || keyboardHeld_; }

private:
    void readEvents();
    void ungrabKeys();
    void emitKey(uint32_t nativeCode);

    std::unique_ptr<X11KeyboardGrab> keyboard_;
    xcb_connection_t* connection_ = nullptr;
    uint32_t root_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
    // The key codes and modifier masks held by takeSessionKeys, given back one by one.
    std::vector<std::pair<uint8_t, uint16_t>> grabbed_;
    bool keysHeld_ = false;
    bool keyboardHeld_ = false;
};

}  // namespace skimbolt
