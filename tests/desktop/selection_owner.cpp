// Tells the test session whether an X selection has an owner ("_NET_WM_CM_S0": a compositing
// manager runs): exit status 0 when it has one, 1 when not, 2 without a display.
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 2;
    auto* atom = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 1, uint16_t(std::strlen(argv[1])), argv[1]), nullptr);
    xcb_window_t owner = XCB_NONE;
    if (atom && atom->atom != XCB_NONE) {
        auto* reply =
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
        if (reply) owner = reply->owner;
        std::free(reply);
    }
    std::free(atom);
    xcb_disconnect(c);
    return owner != XCB_NONE ? 0 : 1;
}
