#include "platform/linux/x11_session_key_tap.h"

#include <sys/socket.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/crash_cleanup.h"
#include "platform/key_table.h"
#include "platform/keyboard_layout.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_keyboard_grab.h"

namespace skimbolt {

namespace {

constexpr uint16_t kSessionKeys[] = {53, 36, 76};  // Escape, Return, keypad Enter
constexpr uint16_t kAnyModifier = 0x8000;

std::atomic<int> passiveGrabSocket{-1};

// Closing the connection drops its passive grabs: the crash handler may only call write and
// close, and shutting the socket is enough for the server to forget the client.
void dropPassiveGrabsOnCrash() {
    const int fd = passiveGrabSocket.load();
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

std::vector<uint8_t> nativeCodesOf(uint16_t keyCode) {
    std::vector<uint8_t> codes;
    const auto name = KeyTable::xkbName(keyCode);
    if (!name) return codes;
    const auto layout = currentKeyboardLayout();
    for (uint32_t native = 8; native < 256; ++native)
        if (layout->keyNameOfNativeCode(native) == std::string(*name))
            codes.push_back(uint8_t(native));
    return codes;
}

}  // namespace

X11SessionKeyTap::X11SessionKeyTap(QObject* parent)
    : SessionKeyTap(parent), keyboard_(std::make_unique<X11KeyboardGrab>()) {
    registerCrashCleanup(&dropPassiveGrabsOnCrash);
    connect(keyboard_.get(), &KeyboardGrab::keyDown, this,
            [this](uint16_t code, uint32_t modifiers, bool, const QString& text) {
                Q_EMIT keyPressed(code, modifiers, text);
            });
    connect(keyboard_.get(), &KeyboardGrab::lost, this, [this] { keyboardHeld_ = false; });
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                [this] { release(); });
}

X11SessionKeyTap::~X11SessionKeyTap() {
    release();
    notifier_.reset();
    if (connection_) xcb_disconnect(connection_);
}

bool X11SessionKeyTap::takeSessionKeys() {
    release();
    if (!connection_) {
        xcb_connection_t* c = connectToDisplay({}, &root_);
        if (!c) return false;
        connection_ = c;
        notifier_ =
            std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
        connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
    }
    bool ok = true;
    for (uint16_t key : kSessionKeys)
        for (uint8_t native : nativeCodesOf(key)) {
            auto* error = xcb_request_check(
                connection_, xcb_grab_key_checked(connection_, 1, root_, kAnyModifier, native,
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            if (error) ok = false;
            std::free(error);
        }
    keysHeld_ = true;  // partly taken keys must be given back too
    passiveGrabSocket.store(xcb_get_file_descriptor(connection_));
    if (!ok) release();
    return ok;
}

bool X11SessionKeyTap::takeKeyboard() {
    release();
    keyboardHeld_ = keyboard_->grab();
    return keyboardHeld_;
}

void X11SessionKeyTap::ungrabKeys() {
    if (!keysHeld_) return;
    keysHeld_ = false;
    passiveGrabSocket.store(-1);
    if (!connection_) return;
    xcb_ungrab_key(connection_, 0 /* AnyKey */, root_, kAnyModifier);
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void X11SessionKeyTap::release() {
    ungrabKeys();
    if (keyboardHeld_) keyboard_->release();
    keyboardHeld_ = false;
}

void X11SessionKeyTap::readEvents() {
    if (!connection_) return;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        const auto type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS && keysHeld_) {
            const auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
            const uint32_t native = press->detail;
            const uint32_t modifiers = X11KeyboardGrab::modifierFlags(press->state);
            std::free(event);
            emitKey(native, modifiers);
            if (!connection_) return;
            continue;
        }
        std::free(event);
    }
    if (xcb_connection_has_error(connection_)) {
        notifier_.reset();
        xcb_disconnect(connection_);
        connection_ = nullptr;
        keysHeld_ = false;
        passiveGrabSocket.store(-1);
    }
}

void X11SessionKeyTap::emitKey(uint32_t nativeCode, uint32_t modifiers) {
    uint16_t code = 0xFFFF;
    if (const auto name = currentKeyboardLayout()->keyNameOfNativeCode(nativeCode))
        code = KeyTable::macKeyCode(*name).value_or(0xFFFF);
    Q_EMIT keyPressed(code, modifiers, QString());
}

}  // namespace skimbolt
