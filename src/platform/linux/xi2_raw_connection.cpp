#include "platform/linux/xi2_raw_connection.h"

#include <xcb/xinput.h>

#include <cstdlib>

#include "platform/linux/x11_connection.h"

namespace skimbolt {

xcb_connection_t* openRawInputConnection(uint32_t rawEventMask, uint8_t* opcode) {
    xcb_window_t root = XCB_NONE;
    xcb_connection_t* c = connectToDisplay({}, &root);
    if (!c) return nullptr;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_input_id);
    bool ok = ext && ext->present;
    if (ok) {
        // Announcing 2.1 or later matters: only then do raw events keep coming while another
        // client holds a grab, as every button press starts one (so releases would be lost).
        auto* version =
            xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr);
        ok = version && (version->major_version > 2 ||
                         (version->major_version == 2 && version->minor_version >= 1));
        std::free(version);
    }
    if (!ok) {
        xcb_disconnect(c);
        return nullptr;
    }
    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, rawEventMask};
    xcb_generic_error_t* error =
        xcb_request_check(c, xcb_input_xi_select_events_checked(c, root, 1, &selection.head));
    if (error) {
        std::free(error);
        xcb_disconnect(c);
        return nullptr;
    }
    *opcode = ext->major_opcode;
    return c;
}

}  // namespace skimbolt
