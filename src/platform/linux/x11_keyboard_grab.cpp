#include "platform/linux/x11_keyboard_grab.h"

#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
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
    releaseOnQuit();
    opening_ = true;
    QPointer<X11KeyboardGrab> self(this);
    X11Connection::openInBackground([self](std::unique_ptr<X11Connection> own) {
        if (self) self->opened(std::move(own));
    });
}

X11KeyboardGrab::X11KeyboardGrab(X11Connection* shared, QObject* parent)
    : KeyboardGrab(parent), x_(shared) {
    releaseOnQuit();
}

X11KeyboardGrab::~X11KeyboardGrab() {
    release();
    if (x_ && listener_ >= 0) x_->removeListener(listener_);
}

void X11KeyboardGrab::releaseOnQuit() {
    registerCrashCleanup(&ungrabOnCrash);
    // The program's normal end gives the keyboard back before the connection closes.
    if (QCoreApplication::instance())
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                         [this] { release(); });
}

ModifierFlags X11KeyboardGrab::modifierFlags(uint16_t xState) {
    ModifierFlags flags;
    if (xState & XCB_MOD_MASK_4) flags.insert(ModifierFlags::command());
    if (xState & XCB_MOD_MASK_1) flags.insert(ModifierFlags::option());
    if (xState & XCB_MOD_MASK_CONTROL) flags.insert(ModifierFlags::control());
    if (xState & XCB_MOD_MASK_SHIFT) flags.insert(ModifierFlags::shift());
    return flags;
}

void X11KeyboardGrab::opened(std::unique_ptr<X11Connection> own) {
    opening_ = false;
    own_ = std::move(own);
    x_ = own_.get();
    if (!grabbed_) return;
    if (x_)
        ask(false);
    else
        refuse();
}

void X11KeyboardGrab::listen() {
    if (listener_ >= 0) return;
    x_->selectRootEvents(XCB_EVENT_MASK_FOCUS_CHANGE);
    // passOn() sends XTest requests, whose opcode would be asked for, and waited for, then.
    xcb_prefetch_extension_data(x_->connection(), &xcb_test_id);
    listener_ = x_->addListener([this](const xcb_generic_event_t* event) { handleEvent(event); });
}

void X11KeyboardGrab::grab() {
    if (grabbed_) return;
    grabbed_ = true;
    down_.clear();
    if (x_)
        ask(false);
    else if (!opening_)
        // No display: refused as the server would, after the caller has gone on.
        QMetaObject::invokeMethod(
            this, [this] { refuse(); }, Qt::QueuedConnection);
}

void X11KeyboardGrab::ask(bool retake) {
    listen();
    xcb_connection_t* c = x_->connection();
    const uint32_t sequence = xcb_grab_keyboard(c, 0, x_->root(), XCB_CURRENT_TIME,
                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)
                                  .sequence;
    grabSequence_ = sequence;
    if (!retake) startSequence_ = sequence;
    asked_ = sequence;
    grabbingSocket.store(xcb_get_file_descriptor(c));
    x_->whenCaughtUp([this, watch = lifetime_.watch(), c, sequence, retake] {
        // Taken whatever became of the request, so the connection keeps no stale reply.
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        xcb_poll_for_reply(c, sequence, &reply, &error);
        const bool granted = reply && static_cast<xcb_grab_keyboard_reply_t*>(reply)->status ==
                                          XCB_GRAB_STATUS_SUCCESS;
        std::free(reply);
        std::free(error);
        if (watch.alive() && asked_ == sequence) answered(granted, retake);
    });
}

void X11KeyboardGrab::answered(bool granted, bool retake) {
    asked_ = 0;
    if (granted) return;
    if (retake)
        endLost();
    else
        refuse();
}

void X11KeyboardGrab::refuse() {
    if (!grabbed_) return;
    grabbed_ = false;
    asked_ = 0;
    grabbingSocket.store(-1);
    Q_EMIT refused();
}

void X11KeyboardGrab::passOn() {
    if (!grabbed_ || !x_ || !reporting_) return;
    xcb_connection_t* c = x_->connection();
    const uint8_t keycode = *reporting_;
    reporting_.reset();
    // A press of a key that is down already counts for nothing, so the key goes up first;
    // then the focused window receives the press and its release from XTest, with the
    // modifiers the user holds, and the keyboard is ours again.
    if (down_.count(keycode))
        xcb_test_fake_input(c, XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    xcb_test_fake_input(c, XCB_KEY_PRESS, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c, XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    ask(true);
}

void X11KeyboardGrab::release() {
    if (!grabbed_) return;
    grabbed_ = false;
    asked_ = 0;
    grabbingSocket.store(-1);
    // Nothing went out while the connection was still opening.
    if (!x_) return;
    // Not waited for: what follows on this connection comes after it, and synthetic keys
    // come from connections of their own after round trips there, which the server answers
    // only after serving this request, already sent.
    xcb_ungrab_keyboard(x_->connection(), XCB_CURRENT_TIME);
    x_->flush();
}

void X11KeyboardGrab::endLost() {
    // Whatever the server says, a grab we no longer count on must not stay behind.
    release();
    Q_EMIT lost();
}

void X11KeyboardGrab::handleEvent(const xcb_generic_event_t* event) {
    const auto type = event->response_type & 0x7f;
    if (type == XCB_KEY_PRESS && grabbed_ && (!own_ || event->full_sequence >= startSequence_)) {
        const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
        const auto released = lastRelease_.find(key->detail);
        const bool autorepeat = down_.count(key->detail) ||
                                (released != lastRelease_.end() && released->second == key->time);
        down_.insert(key->detail);
        const std::shared_ptr<const KeyboardLayout> layout = currentKeyboardLayout();
        uint16_t code = 0xFFFF;
        if (const auto name = layout->keyNameOfNativeCode(key->detail))
            code = KeyTable::macKeyCode(*name).value_or(0xFFFF);
        const ModifierFlags modifiers = modifierFlags(key->state);
        const QString text = layout->typedText(key->detail, key->state).value_or(QString());
        const uint8_t keycode = key->detail;
        const LifetimeGuard::Watch watch = lifetime_.watch();
        Q_EMIT keyPressed(code, modifiers);
        if (!watch.alive()) return;
        reporting_ = keycode;
        Q_EMIT keyDown(code, modifiers, autorepeat, text);
        if (watch.alive()) reporting_.reset();
        return;
    }
    if (type == XCB_KEY_RELEASE) {
        const auto* key = reinterpret_cast<const xcb_key_release_event_t*>(event);
        down_.erase(key->detail);
        lastRelease_[key->detail] = key->time;
    }
    if (type == XCB_FOCUS_OUT && grabbed_ && event->full_sequence >= grabSequence_) {
        const auto* focus = reinterpret_cast<const xcb_focus_out_event_t*>(event);
        if (focus->mode == XCB_NOTIFY_MODE_UNGRAB) endLost();
    }
}

}  // namespace skimbolt
