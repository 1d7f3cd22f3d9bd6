#include <xcb/xcb.h>
// xcb/xkb.h names a field "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>
#include <memory>
#include <optional>

#include "platform/lifetime_guard.h"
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
// keyboard grab. One request at the start learns the state to follow.
class X11ModifierState final : public ModifierState {
public:
    explicit X11ModifierState(X11Connection* connection) : x_(connection) {}
    ~X11ModifierState() override {
        if (listener_) x_->removeListener(listener_);
    }

    uint32_t held() override {
        follow();
        if (!x_) return 0;
        if (!hasXkb_) return queried();
        // Only a reading that comes before the server's first answer waits for it.
        if (asked_) {
            if (auto* reply = xcb_xkb_get_state_reply(x_->connection(), *asked_, nullptr)) {
                take(reply);
                std::free(reply);
            }
            asked_.reset();
        }
        return held_;
    }

    void follow() override {
        if (following_) return;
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
        asked_ = xcb_xkb_get_state(c, device);
        startSequence_ = uint16_t(asked_->sequence);
        listener_ = x_->addListener([this](const xcb_generic_event_t* event) { handle(event); });
        // The answer is read when it has come, off the caller's way.
        x_->whenCaughtUp([this, watch = lifetime_.watch()] {
            if (!watch.alive() || !asked_) return;
            void* reply = nullptr;
            if (xcb_poll_for_reply(x_->connection(), asked_->sequence, &reply, nullptr) && reply)
                take(static_cast<xcb_xkb_get_state_reply_t*>(reply));
            std::free(reply);
            asked_.reset();
        });
    }

private:
    void take(const xcb_xkb_get_state_reply_t* reply) {
        // A notification already taken is newer than the answer. The answer's lookup fields
        // stay empty on some servers (Xvfb, Xorg): its core state is what events report.
        if (!notified_) held_ = heldOfMask(reply->compatState);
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
        notified_ = true;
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
    bool notified_ = false;
    uint32_t held_ = 0;
    std::optional<xcb_xkb_get_state_cookie_t> asked_;
    LifetimeGuard lifetime_;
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
