/*
 * Reports key presses to the session in one of two ways: passive grabs of a few keys on a
 * connection of its own, or a grab of the whole keyboard through X11KeyboardGrab. Taking either
 * first releases the other. Grabbing keys goes through steps that wait for server answers without
 * blocking, so each release starts a new round and a late answer from an older round changes
 * nothing.
 */
#include "platform/linux/x11_session_key_tap.h"

#include <sys/socket.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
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

// The code is what KeyTable translates to and from XKB key names; the name is the text a refusal
// reports.
struct SessionKey {
    uint16_t code;
    const char* name;
};
constexpr SessionKey kSessionKeys[] = {{53, "Escape"}, {36, "Return"}, {76, "keypad Enter"}};

// The socket whose grabs a crash must drop, -1 when none are held. Atomic because the crash
// handler may read it at any moment.
std::atomic<int> passiveGrabSocket{-1};

// Closing the connection drops its passive grabs: the crash handler may only call write and
// close, and shutting the socket is enough for the server to forget the client.
void dropPassiveGrabsOnCrash() {
    const int fd = passiveGrabSocket.load();
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

// Finds the keycodes by trying the whole X range, 8 to 255, against the current layout. Several
// may carry one name; a key unknown to the table or the layout gives an empty list.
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
uint16_t numLockMask(const xcb_get_modifier_mapping_reply_t* reply) {
    const auto layout = currentKeyboardLayout();
    const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(reply);
    uint16_t mask = 0;
    for (int modifier = 0; modifier < 8; ++modifier)
        for (int k = 0; k < reply->keycodes_per_modifier; ++k) {
            // The reply holds eight rows, one per modifier, padded with keycode 0. Num Lock found
            // in row 4 gives 1 << 4 = 16, the Mod2 bit.
            const xcb_keycode_t keycode = keycodes[modifier * reply->keycodes_per_modifier + k];
            if (keycode != 0 && layout->keyNameOfNativeCode(keycode) == std::string("NMLK"))
                mask |= uint16_t(1u << modifier);
        }
    return mask;
}

// With numLock 16, mask 18 (Lock 2 + Mod2 16) and "Escape" give "Caps Lock+Num Lock+Escape".
QString withLocks(const char* key, uint16_t mask, uint16_t numLock) {
    QString name;
    if (mask & XCB_MOD_MASK_LOCK) name += QStringLiteral("Caps Lock+");
    if (numLock && (mask & numLock)) name += QStringLiteral("Num Lock+");
    return name + QLatin1String(key);
}

}  // namespace

std::unique_ptr<SessionKeyTap> SessionKeyTap::create() {
    return std::make_unique<X11SessionKeyTap>();
}

X11SessionKeyTap::X11SessionKeyTap(QObject* parent)
    : SessionKeyTap(parent), keyboard_(std::make_unique<X11KeyboardGrab>()) {
    registerCrashCleanup(&dropPassiveGrabsOnCrash);
    connect(keyboard_.get(), &KeyboardGrab::keyDown, this,
            [this](uint16_t code, ModifierFlags modifiers, bool, const QString& text) {
                Q_EMIT keyPressed(code, modifiers, text);
            });
    connect(keyboard_.get(), &KeyboardGrab::lost, this, [this] { keyboardHeld_ = false; });
    connect(keyboard_.get(), &KeyboardGrab::refused, this, [this] {
        keyboardHeld_ = false;
        // An empty list tells a refused keyboard from refused keys, which are named.
        Q_EMIT refused({});
    });
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                [this] { release(); });
    opening_ = true;
    // The connection may arrive after this object is gone; it is then dropped with the callback.
    QPointer<X11SessionKeyTap> self(this);
    X11Connection::openInBackground([self](std::unique_ptr<X11Connection> x) {
        if (self) self->opened(std::move(x));
    });
}

X11SessionKeyTap::~X11SessionKeyTap() {
    release();
    if (x_ && listener_ >= 0) x_->removeListener(listener_);
}

void X11SessionKeyTap::opened(std::unique_ptr<X11Connection> x) {
    opening_ = false;
    x_ = std::move(x);
    if (x_)
        listener_ =
            x_->addListener([this](const xcb_generic_event_t* event) { handleEvent(event); });
    // Keys asked for while the connection was still opening are taken, or refused, now.
    if (!keysHeld_) return;
    if (x_)
        askKeys();
    else
        refuseEveryKey();
}

void X11SessionKeyTap::takeSessionKeys() {
    // Releasing comes first because it clears keysHeld_ and starts the round that the steps below
    // capture.
    release();
    keysHeld_ = true;
    if (x_)
        askKeys();
    else if (!opening_)
        // No display: every key refused, after the caller has gone on.
        QMetaObject::invokeMethod(
            this,
            [this, round = round_] {
                // A release or a new take before this turn makes the refusal stale.
                if (round == round_) refuseEveryKey();
            },
            Qt::QueuedConnection);
}

void X11SessionKeyTap::askKeys() {
    xcb_connection_t* c = x_->connection();
    // Num Lock's bit is asked for anew at each take, since the mapping can change between them.
    const xcb_get_modifier_mapping_cookie_t mapping = xcb_get_modifier_mapping(c);
    x_->whenCaughtUp([this, watch = lifetime_.watch(), round = round_, c, mapping] {
        void* reply = nullptr;
        xcb_poll_for_reply(c, mapping.sequence, &reply, nullptr);
        const uint16_t numLock =
            reply ? numLockMask(static_cast<xcb_get_modifier_mapping_reply_t*>(reply)) : 0;
        // The reply is taken and freed even for a stale round, or it would stay queued on the
        // connection.
        std::free(reply);
        if (watch.alive() && round == round_ && keysHeld_) grabKeys(numLock);
    });
}

void X11SessionKeyTap::grabKeys(uint16_t numLock) {
    // Each key alone and with the lock keys, as the hot keys are taken: another client's grab
    // of the key with other modifiers (a window manager's Alt+Escape) leaves these free, and a
    // variant taken by someone else costs only that variant.
    xcb_connection_t* c = x_->connection();
    const auto masks = X11HotkeyCenter::grabMasks(0, {uint16_t(XCB_MOD_MASK_LOCK), numLock});
    std::vector<std::pair<QString, xcb_void_cookie_t>> asked;
    for (const SessionKey& key : kSessionKeys)
        for (uint8_t native : nativeCodesOf(key.code))
            for (const uint16_t mask : masks) {
                asked.emplace_back(withLocks(key.name, mask, numLock),
                                   xcb_grab_key_checked(c, 1, x_->root(), mask, native,
                                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
                // Noted before the server has agreed: a release that comes before the answers must
                // still undo these grabs.
                grabbed_.emplace_back(native, mask);
            }
    if (asked.empty()) {
        refuseEveryKey();
        return;
    }
    passiveGrabSocket.store(xcb_get_file_descriptor(c));
    x_->whenCaughtUp([this, watch = lifetime_.watch(), round = round_, c, asked] {
        // Every answer is in: each check reads its own without waiting.
        QStringList missing;
        for (const auto& [name, cookie] : asked) {
            xcb_generic_error_t* error = xcb_request_check(c, cookie);
            if (error) missing << name;
            std::free(error);
        }
        if (!watch.alive() || round != round_ || !keysHeld_ || missing.isEmpty()) return;
        // With 12 grabs asked, 12 errors end the hold, while 11 leave it on for the one variant
        // that works. The refused ones are reported either way.
        if (missing.size() == int(asked.size())) {
            keysHeld_ = false;
            passiveGrabSocket.store(-1);
        }
        Q_EMIT refused(missing);
    });
}

void X11SessionKeyTap::refuseEveryKey() {
    keysHeld_ = false;
    passiveGrabSocket.store(-1);
    QStringList missing;
    for (const SessionKey& key : kSessionKeys) missing << QLatin1String(key.name);
    Q_EMIT refused(missing);
}

void X11SessionKeyTap::takeKeyboard() {
    release();
    // Set before grabbing, so that a refusal or loss signalled during the call is not overwritten.
    keyboardHeld_ = true;
    keyboard_->grab();
}

void X11SessionKeyTap::ungrabKeys() {
    keysHeld_ = false;
    passiveGrabSocket.store(-1);
    // Grabs are noted only once a connection exists, so past this line x_ is set.
    if (grabbed_.empty()) return;
    // Not waited for: what follows comes after round trips of its own (see X11KeyboardGrab).
    for (const auto& [native, mask] : grabbed_)
        xcb_ungrab_key(x_->connection(), native, x_->root(), mask);
    grabbed_.clear();
    x_->flush();
}

void X11SessionKeyTap::release() {
    // Counted up even when nothing is held: a take still waiting for its answers is called off by
    // this alone.
    ++round_;
    ungrabKeys();
    if (keyboardHeld_) keyboard_->release();
    keyboardHeld_ = false;
}

void X11SessionKeyTap::handleEvent(const xcb_generic_event_t* event) {
    // Presses already on their way when the keys were released are ignored.
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS || !keysHeld_) return;
    const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
    // A key without a known name or code is still reported, as 0xFFFF. Passive grabs bring no
    // text, so it goes out empty.
    uint16_t code = 0xFFFF;
    if (const auto name = currentKeyboardLayout()->keyNameOfNativeCode(press->detail))
        code = KeyTable::macKeyCode(*name).value_or(0xFFFF);
    Q_EMIT keyPressed(code, X11KeyboardGrab::modifierFlags(press->state), QString());
}

}  // namespace skimbolt
