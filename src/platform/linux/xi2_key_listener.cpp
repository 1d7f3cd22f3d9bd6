/*
 * Turns raw XInput2 key events into two signals: the set of modifier keys held, and the press of a
 * key that is no modifier. start() opens the connection, asks for the keyboard mapping and watches
 * the socket; from then on readEvents() runs whenever data arrives. It first takes a mapping reply
 * if one has come, which rebuilds the table from keycode to modifier bit, then looks up each raw
 * event there and updates held_. stop() undoes start() and also runs when the connection breaks.
 */
#include "platform/linux/xi2_key_listener.h"

#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <xcb/xinput.h>

#include <QSocketNotifier>
#include <cstdlib>

#include "platform/linux/xi2_raw_connection.h"

namespace skimbolt {

Xi2KeyListener::Xi2KeyListener(QObject* parent) : GlobalKeyListener(parent) {}

Xi2KeyListener::~Xi2KeyListener() {
    stop();
}

uint32_t Xi2KeyListener::modifierKeyOfKeysym(uint32_t keysym) {
    switch (keysym) {
        case 0xffe3:
            return leftControl;  // Control_L
        case 0xffe4:
            return rightControl;  // Control_R
        case 0xffe1:
            return leftShift;  // Shift_L
        case 0xffe2:
            return rightShift;  // Shift_R
        case 0xffe9:            // Alt_L
        case 0xffe7:
            return leftAlt;  // Meta_L
        case 0xffea:         // Alt_R
        case 0xffe8:         // Meta_R
        case 0xfe03:         // ISO_Level3_Shift: the right Alt key of layouts with AltGr
            return rightAlt;
        case 0xffeb:
            return leftSuper;  // Super_L
        case 0xffec:
            return rightSuper;  // Super_R
        case 0xffe5:
            return capsLock;  // Caps_Lock
        case 0xff7f:
            return numLock;  // Num_Lock
        default:
            return 0;
    }
}

bool Xi2KeyListener::start() {
    if (connection_) return true;
    xcb_connection_t* c = openRawInputConnection(
        XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE,
        &xinputOpcode_);
    if (!c) return false;
    connection_ = c;
    held_ = 0;
    modifierOfKeycode_.clear();
    askKeyboardMapping();
    notifier_ =
        std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
    return true;
}

void Xi2KeyListener::stop() {
    // The notifier watches the connection's descriptor, so it goes before xcb_disconnect() closes
    // it.
    notifier_.reset();
    if (connection_) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
    }
    // The number belongs to the closed connection; kept, it would make the next start() discard a
    // reply on a new one.
    mappingAsked_ = 0;
    held_ = 0;
}

void Xi2KeyListener::askKeyboardMapping() {
    // A newer mapping was announced before the last one's reply came: that reply is stale.
    if (mappingAsked_) xcb_discard_reply(connection_, mappingAsked_);
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    mappingAsked_ =
        xcb_get_keyboard_mapping(connection_, setup->min_keycode, uint8_t(count)).sequence;
    // Nothing here waits for the reply, so without the flush the request could stay in xcb's
    // output buffer.
    xcb_flush(connection_);
}

void Xi2KeyListener::takeKeyboardMapping() {
    void* answer = nullptr;
    xcb_generic_error_t* error = nullptr;
    // A reply still on its way leaves the number set for the next call. An error ends the wait,
    // and the old table stays.
    if (!mappingAsked_ || !xcb_poll_for_reply(connection_, mappingAsked_, &answer, &error)) return;
    mappingAsked_ = 0;
    std::free(error);
    auto* reply = static_cast<xcb_get_keyboard_mapping_reply_t*>(answer);
    if (!reply) return;
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    minKeycode_ = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    modifierOfKeycode_.assign(size_t(count), 0);
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    const int perKey = reply->keysyms_per_keycode;
    const int total = xcb_get_keyboard_mapping_keysyms_length(reply);
    // The keysyms lie in rows of perKey, one row per keycode: with 7 per key, k = 2 reads entries
    // 14 to 20 and needs a total of at least 21. The first modifier keysym in a row decides the
    // key's bit.
    for (int k = 0; k < count && (k + 1) * perKey <= total; ++k) {
        for (int i = 0; i < perKey && !modifierOfKeycode_[size_t(k)]; ++i)
            modifierOfKeycode_[size_t(k)] = modifierKeyOfKeysym(syms[k * perKey + i]);
    }
    std::free(reply);
}

// For example, 10 after 4294967290 is lower by more than 2^31, so it counts as a wrap and becomes
// 4294967306; a time a few milliseconds lower does not.
void Xi2KeyListener::noteEventTime(uint32_t serverTime) {
    // The server's milliseconds wrap every 49.7 days; a time far below the last one wrapped.
    if (eventTime_ && serverTime < lastServerTime_ && lastServerTime_ - serverTime > 0x80000000u)
        serverTimeWraps_ += int64_t(1) << 32;
    lastServerTime_ = serverTime;
    eventTime_ = serverTimeWraps_ + serverTime;
}

void Xi2KeyListener::readEvents() {
    if (!connection_) return;
    // The mapping asked for arrives with the events; until then the one before it holds.
    takeKeyboardMapping();
    // Empties xcb's queue: one read of the socket may bring several events, and the notifier does
    // not fire again for those already read.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        const auto type = event->response_type & 0x7f;
        if (type == XCB_MAPPING_NOTIFY) {
            askKeyboardMapping();
        } else if (type == XCB_GE_GENERIC) {
            auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
            if (generic->extension == xinputOpcode_) {
                auto* raw = reinterpret_cast<xcb_input_raw_key_press_event_t*>(event);
                const uint32_t code = raw->detail;
                // SIZE_MAX fails the size check below, so a code under the minimum counts as no
                // modifier.
                const size_t index = code >= minKeycode_ ? size_t(code - minKeycode_) : SIZE_MAX;
                const uint32_t modifier =
                    index < modifierOfKeycode_.size() ? modifierOfKeycode_[index] : 0;
                // Noted before the signals, so a handler that asks eventTimeMs() gets this event's
                // time.
                noteEventTime(raw->time);
                switch (generic->event_type) {
                    case XCB_INPUT_RAW_KEY_PRESS:
                        if (modifier) {
                            held_ |= modifier;
                            Q_EMIT modifiersChanged(held_);
                        } else {
                            Q_EMIT keyPressed();
                        }
                        break;
                    case XCB_INPUT_RAW_KEY_RELEASE:
                        if (modifier) {
                            held_ &= ~modifier;
                            Q_EMIT modifiersChanged(held_);
                        }
                        break;
                    default:
                        break;
                }
            }
        }
        std::free(event);
        // A handler may have stopped the listener.
        if (!connection_) return;
    }
    // A null event means an empty queue or a broken connection. A closed socket stays readable, so
    // without stop() the notifier would keep firing.
    if (xcb_connection_has_error(connection_)) stop();
}

}  // namespace skimbolt
