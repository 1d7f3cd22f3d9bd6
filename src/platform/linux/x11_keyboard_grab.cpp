#include "platform/linux/x11_keyboard_grab.h"

#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/crash_cleanup.h"
#include "platform/key_table.h"
#include "platform/keyboard_layout.h"
#include "platform/linux/x11_connection.h"

namespace skimbolt {

namespace {

// The socket of the connection that holds a grab now, for the crash handler.
std::atomic<int> grabbingSocket{-1};

void ungrabOnCrash() {
    X11KeyboardGrab::writeUngrabRequest(grabbingSocket.load());
}

}  // namespace

void X11KeyboardGrab::writeUngrabRequest(int fd) {
    if (fd < 0) return;
    // UngrabKeyboard: opcode 32, two words long, time CurrentTime, in the client's byte order.
    unsigned char request[8] = {32, 0, 0, 0, 0, 0, 0, 0};
    const uint16_t words = 2;
    std::memcpy(request + 2, &words, sizeof words);
    [[maybe_unused]] const ssize_t written = ::write(fd, request, sizeof request);
}

X11KeyboardGrab::X11KeyboardGrab(QObject* parent) : KeyboardGrab(parent) {
    registerCrashCleanup(&ungrabOnCrash);
    // The program's normal end gives the keyboard back before the connection closes.
    if (QCoreApplication::instance())
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                         [this] { release(); });
}

X11KeyboardGrab::X11KeyboardGrab(X11Connection* shared, QObject* parent) : X11KeyboardGrab(parent) {
    shared_ = shared;
}

X11KeyboardGrab::~X11KeyboardGrab() {
    release();
    disconnect();
}

uint32_t X11KeyboardGrab::modifierFlags(uint16_t xState) {
    uint32_t flags = 0;
    if (xState & XCB_MOD_MASK_4) flags |= 1;
    if (xState & XCB_MOD_MASK_1) flags |= 2;
    if (xState & XCB_MOD_MASK_CONTROL) flags |= 4;
    if (xState & XCB_MOD_MASK_SHIFT) flags |= 8;
    return flags;
}

bool X11KeyboardGrab::connect() {
    if (connection_) return true;
    if (shared_) {
        connection_ = shared_->connection();
        root_ = shared_->root();
        shared_->selectRootEvents(XCB_EVENT_MASK_FOCUS_CHANGE);
        listener_ =
            shared_->addListener([this](const xcb_generic_event_t* event) { handleEvent(event); });
        return true;
    }
    xcb_connection_t* c = connectToDisplay({}, &root_);
    if (!c) return false;
    connection_ = c;
    const uint32_t mask = XCB_EVENT_MASK_FOCUS_CHANGE;
    xcb_change_window_attributes(c, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    notifier_ =
        std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
    return true;
}

void X11KeyboardGrab::disconnect() {
    if (shared_) {
        if (listener_ >= 0) shared_->removeListener(listener_);
        listener_ = -1;
        connection_ = nullptr;
        return;
    }
    notifier_.reset();
    if (connection_) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
    }
}

bool X11KeyboardGrab::grab() {
    if (grabbed_) return true;
    if (!connect()) return false;
    // The focus events of an earlier grab's end must not read as the loss of this one.
    discardPendingEvents();
    down_.clear();
    if (!takeKeyboard()) return false;
    grabbed_ = true;
    grabbingSocket.store(xcb_get_file_descriptor(connection_));
    return true;
}

bool X11KeyboardGrab::takeKeyboard() {
    const xcb_grab_keyboard_cookie_t cookie = xcb_grab_keyboard(
        connection_, 0, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    grabSequence_ = cookie.sequence;
    auto* reply = xcb_grab_keyboard_reply(connection_, cookie, nullptr);
    const bool ok = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(reply);
    return ok;
}

void X11KeyboardGrab::passOn() {
    if (!grabbed_ || !connection_ || !reporting_) return;
    const uint8_t keycode = *reporting_;
    reporting_.reset();
    // A press of a key that is down already counts for nothing, so the key goes up first;
    // then the focused window receives the press and its release from XTest, with the
    // modifiers the user holds, and the keyboard is ours again.
    if (down_.count(keycode))
        xcb_test_fake_input(connection_, XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                            0);
    xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
    xcb_test_fake_input(connection_, XCB_KEY_PRESS, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(connection_, XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    if (!takeKeyboard()) endLost();
}

void X11KeyboardGrab::release() {
    if (!grabbed_) return;
    grabbed_ = false;
    grabbingSocket.store(-1);
    if (!connection_) return;
    xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
    // Waiting for the round trip makes sure the keyboard is back before anything follows.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    discardPendingEvents();
}

void X11KeyboardGrab::endLost() {
    // Whatever the server says, a grab we no longer count on must not stay behind.
    release();
    Q_EMIT lost();
}

void X11KeyboardGrab::discardPendingEvents() {
    // The shared connection's events belong to others too; the grab's sequence number keeps
    // stale focus events apart there.
    if (shared_) return;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) std::free(event);
}

void X11KeyboardGrab::readEvents() {
    if (!connection_) return;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        const bool goOn = handleEvent(event);
        std::free(event);
        if (!goOn) return;
    }
    if (xcb_connection_has_error(connection_)) {
        disconnect();
        if (grabbed_) endLost();
    }
}

bool X11KeyboardGrab::handleEvent(const xcb_generic_event_t* event) {
    const auto type = event->response_type & 0x7f;
    if (type == XCB_KEY_PRESS && grabbed_) {
        const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
        const auto released = lastRelease_.find(key->detail);
        const bool autorepeat = down_.count(key->detail) ||
                                (released != lastRelease_.end() && released->second == key->time);
        down_.insert(key->detail);
        const std::shared_ptr<const KeyboardLayout> layout = currentKeyboardLayout();
        uint16_t code = 0xFFFF;
        if (const auto name = layout->keyNameOfNativeCode(key->detail))
            code = KeyTable::macKeyCode(*name).value_or(0xFFFF);
        const uint32_t modifiers = modifierFlags(key->state);
        const QString text = layout->typedText(key->detail, key->state).value_or(QString());
        const uint8_t keycode = key->detail;
        Q_EMIT keyPressed(code, modifiers);
        if (!connection_) return false;
        reporting_ = keycode;
        Q_EMIT keyDown(code, modifiers, autorepeat, text);
        reporting_.reset();
        return connection_ != nullptr;
    }
    if (type == XCB_KEY_RELEASE) {
        const auto* key = reinterpret_cast<const xcb_key_release_event_t*>(event);
        down_.erase(key->detail);
        lastRelease_[key->detail] = key->time;
    }
    if (type == XCB_FOCUS_OUT && grabbed_ && event->full_sequence >= grabSequence_) {
        const auto* focus = reinterpret_cast<const xcb_focus_out_event_t*>(event);
        if (focus->mode == XCB_NOTIFY_MODE_UNGRAB) {
            endLost();
            return connection_ != nullptr;
        }
    }
    return true;
}

}  // namespace skimbolt
