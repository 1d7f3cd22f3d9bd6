#include "platform/linux/xi2_mouse_monitor.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <QCursor>
#include <QPointer>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/linux/x11_pointer_location.h"
#include "platform/linux/xi2_raw_connection.h"
#include "platform/main_thread.h"

namespace skimbolt {

namespace {
constexpr uint32_t kLeftButton = 1;
constexpr uint32_t kRightButton = 3;
constexpr uint32_t kButtonMask =
    XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE;
// A connection that broke is opened again after this long, so a server that refuses it is not
// asked without pause.
constexpr int kReopenMs = 1000;

void selectButtons(xcb_connection_t* c, bool buttons) {
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, buttons ? kButtonMask : 0};
    // Not checked: the selection was accepted when the connection was opened.
    xcb_input_xi_select_events(c, root, 1, &selection.head);
    xcb_flush(c);
}
}  // namespace

// Shared by the monitor and its thread, which outlives the monitor until it wakes.
struct Xi2MouseMonitor::Reader {
    QPointer<Xi2MouseMonitor> monitor;
    std::atomic<bool> quit{false};
    std::atomic<bool> watching{true};
    int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::mutex lock;  // guards `connection`, which the thread replaces when it breaks
    xcb_connection_t* connection = nullptr;

    ~Reader() {
        if (connection) xcb_disconnect(connection);
        if (wake >= 0) close(wake);
    }

    void wakeUp() const {
        const uint64_t one = 1;
        if (wake < 0) return;
        [[maybe_unused]] const auto n = write(wake, &one, sizeof one);
    }

    void select(bool buttons) {
        watching = buttons;
        const std::lock_guard guard(lock);
        if (connection) selectButtons(connection, buttons);
    }

    // Until told to quit; false when waiting woke for that.
    bool waitFor(int fd, int timeoutMs) const {
        pollfd fds[2] = {{wake, POLLIN, 0}, {fd, POLLIN, 0}};
        ::poll(fds, fd >= 0 ? 2 : 1, timeoutMs);
        if (fds[0].revents & POLLIN) {
            uint64_t count = 0;
            [[maybe_unused]] auto n = read(wake, &count, sizeof count);
        }
        return !quit;
    }

    void run() {
        bool everOpened = false;
        while (!quit) {
            uint8_t opcode = 0;
            xcb_connection_t* c = openRawInputConnection(kButtonMask, &opcode);
            if (!c) {
                // No XInput 2.1 (or no display) at first: the monitor is told. Later, the server
                // may only be gone for a moment.
                if (!everOpened) {
                    onMain([monitor = monitor] {
                        if (monitor) monitor->unavailable();
                    });
                    return;
                }
                if (!waitFor(-1, kReopenMs)) return;
                continue;
            }
            everOpened = true;
            {
                const std::lock_guard guard(lock);
                connection = c;
                // It was opened selecting the buttons.
                if (!watching) selectButtons(c, false);
            }
            readUntilBroken(c, opcode);
            {
                const std::lock_guard guard(lock);
                connection = nullptr;
            }
            xcb_disconnect(c);
            if (!quit && !waitFor(-1, kReopenMs)) return;
        }
    }

    void readUntilBroken(xcb_connection_t* c, uint8_t opcode) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        while (waitFor(xcb_get_file_descriptor(c), -1)) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
                const auto type = event->response_type & 0x7f;
                auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
                auto* raw = reinterpret_cast<xcb_input_raw_button_press_event_t*>(event);
                const bool button = type == XCB_GE_GENERIC && generic->extension == opcode &&
                                    (raw->detail == kLeftButton || raw->detail == kRightButton) &&
                                    (generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS ||
                                     generic->event_type == XCB_INPUT_RAW_BUTTON_RELEASE);
                const bool pressed = generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS;
                const Qt::MouseButton which =
                    raw->detail == kLeftButton ? Qt::LeftButton : Qt::RightButton;
                std::free(event);
                // Presses still on their way when the monitor stopped are not reported.
                if (!button || !watching) continue;
                // This thread waits for the answer, and only a moment after the button went.
                xcb_query_pointer_reply_t* at =
                    xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr);
                const std::optional<QPoint> native =
                    at && at->same_screen ? std::optional(QPoint(at->root_x, at->root_y))
                                          : std::nullopt;
                std::free(at);
                onMain([monitor = monitor, pressed, which, native] {
                    if (monitor) monitor->press(pressed, which, native);
                });
            }
            if (xcb_connection_has_error(c)) return;
        }
    }
};

Xi2MouseMonitor::Xi2MouseMonitor(QObject* parent) : GlobalMouseMonitor(parent) {}

Xi2MouseMonitor::~Xi2MouseMonitor() {
    if (!reader_) return;
    reader_->quit = true;
    reader_->wakeUp();
}

bool Xi2MouseMonitor::start() {
    if (unavailable_) return false;
    watching_ = true;
    if (reader_) {
        reader_->select(true);
        return true;
    }
    reader_ = std::make_shared<Reader>();
    reader_->monitor = this;
    std::thread([reader = reader_] { reader->run(); }).detach();
    return true;
}

void Xi2MouseMonitor::stop() {
    watching_ = false;
    if (reader_) reader_->select(false);
}

void Xi2MouseMonitor::unavailable() {
    unavailable_ = true;
    watching_ = false;
}

void Xi2MouseMonitor::press(bool pressed, Qt::MouseButton button, std::optional<QPoint> native) {
    if (!watching_) return;
    // Not answered (the pointer on another screen of the server): where it is now will do.
    const QPoint at = native ? logicalFromNative(*native) : QCursor::pos();
    if (pressed)
        Q_EMIT buttonPressed(at, button);
    else
        Q_EMIT buttonReleased(at, button);
}

}  // namespace skimbolt
