#include <xcb/xcb.h>
// xcb/xkb.h names a field "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>
#include <optional>

#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_modifier_state.h"

namespace skimbolt {

namespace {

uint32_t heldOfMask(uint16_t mask) {
    uint32_t held = 0;
    if (mask & XCB_MOD_MASK_SHIFT) held |= ModifierState::kShift;
    if (mask & XCB_MOD_MASK_CONTROL) held |= ModifierState::kControl;
    if (mask & XCB_MOD_MASK_1) held |= ModifierState::kAlt;
    if (mask & XCB_MOD_MASK_4) held |= ModifierState::kSuper;
    return held;
}

// The modifier state as the server's keyboard events report it, kept from XKB's state
// notifications on the main connection: reading it costs no round trip, so the switcher may
// look every few milliseconds while a hold lasts. The notifications come whoever holds a
// keyboard grab. One round trip at the start learns the state to follow.
class X11ModifierState final : public ModifierState {
public:
    explicit X11ModifierState(X11Connection* connection) : x_(connection) {}
    ~X11ModifierState() override {
        if (listener_) x_->removeListener(listener_);
    }

    uint32_t held() override {
        if (!following_) follow();
        if (!x_) return 0;
        if (!hasXkb_) return queried();
        return held_;
    }

private:
    void follow() {
        following_ = true;
        if (!x_) return;
        hasXkb_ = x_->hasXkb();
        if (!hasXkb_) return;
        xcb_connection_t* c = x_->connection();
        const auto device = uint16_t(x_->xkbDeviceId());
        // Only this event kind is touched: others' selections on the connection stay.
        xcb_xkb_select_events_details_t details{};
        details.affectState =
            XCB_XKB_STATE_PART_MODIFIER_STATE | XCB_XKB_STATE_PART_COMPAT_LOOKUP_MODS;
        details.stateDetails = details.affectState;
        xcb_xkb_select_events_aux(c, device, XCB_XKB_EVENT_TYPE_STATE_NOTIFY, 0, 0, 0, 0, &details);
        const auto cookie = xcb_xkb_get_state(c, device);
        startSequence_ = uint16_t(cookie.sequence);
        if (auto* reply = xcb_xkb_get_state_reply(c, cookie, nullptr)) {
            held_ = heldOfMask(reply->compatLookupMods);
            std::free(reply);
        }
        listener_ = x_->addListener([this](const xcb_generic_event_t* event) { handle(event); });
    }

    void handle(const xcb_generic_event_t* event) {
        if ((event->response_type & 0x7f) != x_->xkbFirstEvent()) return;
        const auto* notify = reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event);
        if (notify->xkbType != XCB_XKB_STATE_NOTIFY) return;
        // A notification sent before the state was asked for is older than the answer.
        if (startSequence_) {
            if (int16_t(uint16_t(notify->sequence - *startSequence_)) < 0) return;
            startSequence_.reset();
        }
        held_ = heldOfMask(notify->compatLoockupMods);
    }

    // Without XKB (no server in use lacks it): the pointer query, one round trip each.
    uint32_t queried() {
        xcb_connection_t* c = x_->connection();
        auto* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, x_->root()), nullptr);
        if (!reply) return 0;
        const uint16_t mask = reply->mask;
        std::free(reply);
        return heldOfMask(mask);
    }

    X11Connection* x_;
    int listener_ = 0;
    bool following_ = false;
    bool hasXkb_ = false;
    uint32_t held_ = 0;
    std::optional<uint16_t> startSequence_;
};

}  // namespace

std::unique_ptr<ModifierState> makeX11ModifierState(X11Connection* connection) {
    return std::make_unique<X11ModifierState>(connection);
}

ModifierState& ModifierState::system() {
    // Never destroyed: the main connection it listens on may go first at exit.
    static auto* state = new X11ModifierState(X11Connection::main());
    return *state;
}

}  // namespace skimbolt
