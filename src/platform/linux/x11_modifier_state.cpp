#include <cstdlib>

#include "platform/linux/x11_connection.h"
#include "platform/modifier_state.h"

namespace skimbolt {

namespace {

// The pointer query reports the core modifier state, also while another client (or we) holds
// a keyboard grab.
class X11ModifierState final : public ModifierState {
public:
    uint32_t held() override {
        X11Connection* x = X11Connection::main();
        if (!x) return 0;
        xcb_connection_t* c = x->connection();
        auto* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, x->root()), nullptr);
        if (!reply) return 0;
        const uint16_t mask = reply->mask;
        std::free(reply);
        uint32_t held = 0;
        if (mask & XCB_MOD_MASK_SHIFT) held |= kShift;
        if (mask & XCB_MOD_MASK_CONTROL) held |= kControl;
        if (mask & XCB_MOD_MASK_1) held |= kAlt;
        if (mask & XCB_MOD_MASK_4) held |= kSuper;
        return held;
    }
};

}  // namespace

ModifierState& ModifierState::system() {
    static X11ModifierState state;
    return state;
}

}  // namespace skimbolt
