#include "platform/linux/xi2_mouse_monitor.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <QSocketNotifier>
#include <cstdlib>

#include "platform/linux/xi2_raw_connection.h"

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
    xcb_connection_t* c = openRawInputConnection(
        XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE,
        &xinputOpcode_);
    if (!c) return false;
    connection_ = c;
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
