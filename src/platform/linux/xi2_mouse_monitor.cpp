#include "platform/linux/xi2_mouse_monitor.h"

#include <xcb/xinput.h>

#include <QPointer>
#include <QSocketNotifier>
#include <QThreadPool>
#include <cstdlib>

#include "platform/linux/xi2_raw_connection.h"
#include "platform/main_thread.h"

namespace skimbolt {

namespace {
constexpr uint32_t kLeftButton = 1;
constexpr uint32_t kRightButton = 3;
constexpr uint32_t kButtonMask =
    XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE;
}  // namespace

Xi2MouseMonitor::Xi2MouseMonitor(QObject* parent) : GlobalMouseMonitor(parent) {}

Xi2MouseMonitor::~Xi2MouseMonitor() = default;

bool Xi2MouseMonitor::start() {
    if (unavailable_) return false;
    watching_ = true;
    if (connection_) {
        select(true);
        return true;
    }
    if (opening_) return true;
    opening_ = true;
    QPointer<Xi2MouseMonitor> self(this);
    QThreadPool::globalInstance()->start([self] {
        uint8_t opcode = 0;
        // Closed wherever the last holder lets go: here, when the monitor is gone by then.
        std::shared_ptr<xcb_connection_t> connection(openRawInputConnection(kButtonMask, &opcode),
                                                     [](xcb_connection_t* c) {
                                                         if (c) xcb_disconnect(c);
                                                     });
        onMain([self, connection, opcode] {
            if (self) self->opened(connection, opcode);
        });
    });
    return true;
}

void Xi2MouseMonitor::stop() {
    watching_ = false;
    if (connection_) select(false);
}

void Xi2MouseMonitor::opened(std::shared_ptr<xcb_connection_t> connection, uint8_t opcode) {
    opening_ = false;
    if (!connection.get()) {
        unavailable_ = true;
        watching_ = false;
        return;
    }
    connection_ = std::move(connection);
    xinputOpcode_ = opcode;
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_.get()),
                                                  QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
    // It was opened selecting the buttons.
    if (!watching_) select(false);
}

void Xi2MouseMonitor::select(bool buttons) {
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_.get())).data->root;
    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, buttons ? kButtonMask : 0};
    // Not checked: the selection was accepted when the connection was opened.
    xcb_input_xi_select_events(connection_.get(), root, 1, &selection.head);
    xcb_flush(connection_.get());
}

void Xi2MouseMonitor::readEvents() {
    if (!connection_) return;
    const QPointer<Xi2MouseMonitor> alive(this);
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_.get())) {
        const auto type = event->response_type & 0x7f;
        // Presses still on their way when the monitor stopped are not reported.
        if (type == XCB_GE_GENERIC && watching_) {
            auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
            auto* raw = reinterpret_cast<xcb_input_raw_button_press_event_t*>(event);
            const bool mainButton = raw->detail == kLeftButton || raw->detail == kRightButton;
            if (generic->extension == xinputOpcode_ && mainButton) {
                if (generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS) Q_EMIT buttonPressed();
                if (generic->event_type == XCB_INPUT_RAW_BUTTON_RELEASE) Q_EMIT buttonReleased();
            }
        }
        std::free(event);
        // A handler may have destroyed the monitor.
        if (!alive) return;
    }
    if (xcb_connection_has_error(connection_.get())) {
        // Broken: a new one is opened. The notifier is in the middle of its signal.
        notifier_->setEnabled(false);
        notifier_.release()->deleteLater();
        connection_.reset();
        if (watching_) start();
    }
}

}  // namespace skimbolt
