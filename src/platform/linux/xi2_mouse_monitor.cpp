#include "platform/linux/xi2_mouse_monitor.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <QSocketNotifier>
#include <cstdlib>

namespace skimbolt {

namespace {
constexpr uint32_t kLeftButton = 1;
constexpr uint32_t kRightButton = 3;
}  // namespace

Xi2MouseMonitor::Xi2MouseMonitor(QObject* parent) : GlobalMouseMonitor(parent) {}

Xi2MouseMonitor::~Xi2MouseMonitor() {
    stop();
}

bool Xi2MouseMonitor::start() {
    if (connection_) return true;
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        return false;
    }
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
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    if (!ok || !screens.rem) {
        xcb_disconnect(c);
        return false;
    }
    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } selection{
        {XCB_INPUT_DEVICE_ALL_MASTER, 1},
        XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE};
    xcb_generic_error_t* error = xcb_request_check(
        c, xcb_input_xi_select_events_checked(c, screens.data->root, 1, &selection.head));
    if (error) {
        std::free(error);
        xcb_disconnect(c);
        return false;
    }
    connection_ = c;
    xinputOpcode_ = ext->major_opcode;
    notifier_ =
        std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
    return true;
}

void Xi2MouseMonitor::stop() {
    notifier_.reset();
    if (connection_) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
    }
}

void Xi2MouseMonitor::readEvents() {
    if (!connection_) return;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        const auto type = event->response_type & 0x7f;
        if (type == XCB_GE_GENERIC) {
            auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
            auto* raw = reinterpret_cast<xcb_input_raw_button_press_event_t*>(event);
            const bool mainButton = raw->detail == kLeftButton || raw->detail == kRightButton;
            if (generic->extension == xinputOpcode_ && mainButton) {
                if (generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS) Q_EMIT buttonPressed();
                if (generic->event_type == XCB_INPUT_RAW_BUTTON_RELEASE) Q_EMIT buttonReleased();
            }
        }
        std::free(event);
        // A handler may have stopped the monitor.
        if (!connection_) return;
    }
    if (xcb_connection_has_error(connection_)) stop();
}

}  // namespace skimbolt
