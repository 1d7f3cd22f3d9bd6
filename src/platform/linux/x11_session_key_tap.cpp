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
#include "platform/linux/x11_hotkey_center.h"
#include "platform/linux/x11_keyboard_grab.h"

namespace skimbolt {

namespace {

struct SessionKey {
    uint16_t code;
    const char* name;
};
constexpr SessionKey kSessionKeys[] = {{53, "Escape"}, {36, "Return"}, {76, "keypad Enter"}};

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

// The modifier bit Num Lock sets on this server, 0 when no modifier carries it.
uint16_t numLockMask(xcb_connection_t* c) {
    auto* reply = xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr);
    if (!reply) return 0;
    const auto layout = currentKeyboardLayout();
    const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(reply);
    uint16_t mask = 0;
    for (int modifier = 0; modifier < 8; ++modifier)
        for (int k = 0; k < reply->keycodes_per_modifier; ++k) {
            const xcb_keycode_t keycode = keycodes[modifier * reply->keycodes_per_modifier + k];
            if (keycode != 0 && layout->keyNameOfNativeCode(keycode) == std::string("NMLK"))
                mask |= uint16_t(1u << modifier);
        }
    std::free(reply);
    return mask;
}

QString withLocks(const char* key, uint16_t mask, uint16_t numLock) {
    QString name;
    if (mask & XCB_MOD_MASK_LOCK) name += QStringLiteral("Caps Lock+");
    if (numLock && (mask & numLock)) name += QStringLiteral("Num Lock+");
    return name + QLatin1String(key);
}

}  // namespace

X11SessionKeyTap::X11SessionKeyTap(QObject* parent)
    : SessionKeyTap(parent), keyboard_(std::make_unique<X11KeyboardGrab>()) {
    registerCrashCleanup(&dropPassiveGrabsOnCrash);
    connect(keyboard_.get(), &KeyboardGrab::keyPressed, this, [this](uint16_t code, uint32_t) {
        QString character;
        if (const auto name = KeyTable::xkbName(code))
            if (const auto c = currentKeyboardLayout()->character(*name)) character = *c;
        Q_EMIT keyPressed(code, character);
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

QStringList X11SessionKeyTap::takeSessionKeys() {
    release();
    QStringList missing;
    if (!connection_) {
        xcb_connection_t* c = connectToDisplay({}, &root_);
        if (!c) {
            for (const SessionKey& key : kSessionKeys) missing << QLatin1String(key.name);
            return missing;
        }
        connection_ = c;
        notifier_ =
            std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
        connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
    }
    // Each key alone and with the lock keys, as the hot keys are taken: another client's grab
    // of the key with other modifiers (a window manager's Alt+Escape) leaves these free, and a
    // variant taken by someone else costs only that variant.
    const uint16_t numLock = numLockMask(connection_);
    const auto masks = X11HotkeyCenter::grabMasks(0, {uint16_t(XCB_MOD_MASK_LOCK), numLock});
    struct Request {
        const char* name;
        uint8_t native;
        uint16_t mask;
        xcb_void_cookie_t cookie;
    };
    std::vector<Request> requests;  // sent in one go, their answers read after
    for (const SessionKey& key : kSessionKeys)
        for (uint8_t native : nativeCodesOf(key.code))
            for (const uint16_t mask : masks)
                requests.push_back(
                    {key.name, native, mask,
                     xcb_grab_key_checked(connection_, 1, root_, mask, native, XCB_GRAB_MODE_ASYNC,
                                          XCB_GRAB_MODE_ASYNC)});
    grabbed_.clear();
    for (const Request& request : requests) {
        auto* error = xcb_request_check(connection_, request.cookie);
        if (error)
            missing << withLocks(request.name, request.mask, numLock);
        else
            grabbed_.push_back({request.native, request.mask});
        std::free(error);
    }
    keysHeld_ = !grabbed_.empty();
    if (keysHeld_) passiveGrabSocket.store(xcb_get_file_descriptor(connection_));
    return missing;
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
    for (const auto& [native, mask] : grabbed_) xcb_ungrab_key(connection_, native, root_, mask);
    grabbed_.clear();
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
            const uint32_t native = reinterpret_cast<xcb_key_press_event_t*>(event)->detail;
            std::free(event);
            emitKey(native);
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

void X11SessionKeyTap::emitKey(uint32_t nativeCode) {
    uint16_t code = 0xFFFF;
    if (const auto name = currentKeyboardLayout()->keyNameOfNativeCode(nativeCode))
        code = KeyTable::macKeyCode(*name).value_or(0xFFFF);
    Q_EMIT keyPressed(code, QString());
}

}  // namespace skimbolt
