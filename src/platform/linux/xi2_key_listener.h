#pragma once

#include <memory>
#include <vector>

#include "platform/global_key_listener.h"

struct xcb_connection_t;
class QSocketNotifier;

namespace skimbolt {

// XInput2 raw key and button events on the root window, on a connection of its own. Raw
// events carry no modifier state, so the held modifier keys are tracked here by keycode;
// the keyboard mapping is read again when the server announces a new one. The main thread
// never waits for the server here past connecting: the mapping's reply is taken when it comes.
class Xi2KeyListener final : public GlobalKeyListener {
    Q_OBJECT
public:
    explicit Xi2KeyListener(QObject* parent = nullptr);
    ~Xi2KeyListener() override;

    bool start() override;
    void stop() override;
    bool isRunning() const override { return connection_ != nullptr; }
    uint32_t heldModifierKeys() const override { return held_; }
    std::optional<int64_t> eventTimeMs() const override { return eventTime_; }

    // The ModifierKey bit of a keysym; 0 for a key that is no modifier.
    static uint32_t modifierKeyOfKeysym(uint32_t keysym);

private:
    void readEvents();
    void askKeyboardMapping();
    void takeKeyboardMapping();
    void noteEventTime(uint32_t serverTime);

    xcb_connection_t* connection_ = nullptr;
    uint8_t xinputOpcode_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
    uint8_t minKeycode_ = 8;
    std::vector<uint32_t> modifierOfKeycode_;  // by keycode − minKeycode_
    uint32_t held_ = 0;
    unsigned int mappingAsked_ = 0;  // the request's sequence number while its reply is due
    // The server's time of the event being reported, its 32-bit wraps counted.
    std::optional<int64_t> eventTime_;
    uint32_t lastServerTime_ = 0;
    int64_t serverTimeWraps_ = 0;
};

}  // namespace skimbolt
