#include "platform/linux/x11_pointer_location.h"

#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <xcb/xinput.h>

#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <QThreadPool>
#include <QTimer>
#include <cstdlib>
#include <optional>

#include "platform/linux/xi2_raw_connection.h"
#include "platform/main_thread.h"

namespace skimbolt {

namespace {

// Motion asks where the pointer is at most this often: fresh enough to pick a screen, and the
// server is not asked for every one of a mouse's hundreds of reports a second.
constexpr int kMotionAskMs = 40;
constexpr uint32_t kPointerEvents =
    XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS;

}  // namespace

QPoint logicalFromNative(QPoint native) {
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect frame = screen->geometry();
        const qreal ratio = screen->devicePixelRatio();
        const QRect nativeFrame(frame.topLeft(), frame.size() * ratio);
        if (nativeFrame.contains(native))
            return frame.topLeft() + (native - frame.topLeft()) / ratio;
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? native / primary->devicePixelRatio() : native;
}

namespace {

class X11PointerLocation final : public PointerLocation {
public:
    X11PointerLocation() {
        motionAsk_.setSingleShot(true);
        motionAsk_.setInterval(kMotionAskMs);
        connect(&motionAsk_, &QTimer::timeout, this, [this] { ask(); });
        open();
    }

    QPoint current() override {
        ask();
        if (native_) return logicalFromNative(*native_);
        // Until the first answer: our readers only ask which screen holds the pointer, which
        // with one screen needs no asking.
        const QList<QScreen*> screens = QGuiApplication::screens();
        if (screens.size() == 1) return screens.front()->geometry().center();
        return QCursor::pos();
    }

private:
    void open() {
        if (opening_ || unavailable_) return;
        opening_ = true;
        QPointer<X11PointerLocation> self(this);
        // Connecting waits for the server: a worker does it.
        QThreadPool::globalInstance()->start([self] {
            uint8_t opcode = 0;
            std::shared_ptr<xcb_connection_t> connection(
                openRawInputConnection(kPointerEvents, &opcode), [](xcb_connection_t* c) {
                    if (c) xcb_disconnect(c);
                });
            onMain([self, connection, opcode] {
                if (self) self->opened(connection, opcode);
            });
        });
    }

    void opened(std::shared_ptr<xcb_connection_t> connection, uint8_t opcode) {
        opening_ = false;
        if (!connection) {
            unavailable_ = true;
            return;
        }
        connection_ = std::move(connection);
        opcode_ = opcode;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_.get())).data->root;
        notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_.get()),
                                                      QSocketNotifier::Read);
        connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
        ask();
    }

    // One question at a time; what comes meanwhile asks once more after its answer.
    void ask() {
        if (!connection_) return;
        if (asked_) {
            askAgain_ = true;
            return;
        }
        asked_ = xcb_query_pointer(connection_.get(), root_).sequence;
        xcb_flush(connection_.get());
    }

    void readEvents() {
        xcb_connection_t* c = connection_.get();
        if (!c) return;
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
            if ((event->response_type & 0x7f) == XCB_GE_GENERIC && generic->extension == opcode_ &&
                !motionAsk_.isActive())
                motionAsk_.start();
            std::free(event);
        }
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (asked_ && xcb_poll_for_reply(c, *asked_, &reply, &error)) {
            asked_.reset();
            take(static_cast<const xcb_query_pointer_reply_t*>(reply));
            std::free(reply);
            std::free(error);
            if (askAgain_) {
                askAgain_ = false;
                ask();
            }
        }
        if (xcb_connection_has_error(c)) {
            // Broken: a new one is opened. The notifier is in the middle of its signal.
            notifier_->setEnabled(false);
            notifier_.release()->deleteLater();
            connection_.reset();
            asked_.reset();
            askAgain_ = false;
            open();
        }
    }

    void take(const xcb_query_pointer_reply_t* reply) {
        if (!reply || !reply->same_screen) return;
        const QPoint at(reply->root_x, reply->root_y);
        if (native_ == at) return;
        native_ = at;
        Q_EMIT moved();
    }

    std::shared_ptr<xcb_connection_t> connection_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer motionAsk_;
    xcb_window_t root_ = XCB_NONE;
    uint8_t opcode_ = 0;
    bool opening_ = false;
    bool unavailable_ = false;
    std::optional<unsigned int> asked_;
    bool askAgain_ = false;
    std::optional<QPoint> native_;
};

}  // namespace

std::unique_ptr<PointerLocation> makeX11PointerLocation() {
    return std::make_unique<X11PointerLocation>();
}

PointerLocation& PointerLocation::system() {
    // Never destroyed: it may be read until the very end.
    static PointerLocation* location = makeX11PointerLocation().release();
    return *location;
}

}  // namespace skimbolt
