/*
 * Sends fake key events to the X server through the XTest extension. Text goes code point by code
 * point to a keysym and then to a stroke found in the keymap read from the server; a keysym the
 * keymap lacks is first put on an empty keycode, which is cleared when the typing ends. Each
 * stroke ends in a round trip that pushes out the buffered events and notices a broken connection.
 * Posted key codes take another path, by key name through an xkbcommon keymap.
 */
#include "platform/linux/xtest_keyboard.h"

#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-x11.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "platform/key_table.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_running_apps.h"

namespace skimbolt {

namespace {

// The spare keycode is the X server's, not one keyboard's: two typings at once on two threads
// would remap it under each other's keys. One types at a time.
std::mutex& spareKeycodeTyping() {
    static std::mutex typing;
    return typing;
}

constexpr uint32_t kShiftL = 0xffe1;
constexpr uint32_t kControlL = 0xffe3;
constexpr uint32_t kReturn = 0xff0d;
constexpr uint32_t kTab = 0xff09;
constexpr uint32_t kDown = 0xff54;

// Clients re-read the keymap when told it changed; give them that moment before the key.
constexpr std::chrono::milliseconds kRemapSettle{40};
// A client reads a key with the keymap as it is when it gets to the key, which on a busy
// desktop is well after it was sent: a spare keycode keeps its character this long after its
// last key before it is cleared or given another one.
constexpr std::chrono::milliseconds kKeyReadSettle{500};

}  // namespace

std::unique_ptr<SyntheticKeyboard> SyntheticKeyboard::open() {
    return XTestKeyboard::create();
}

std::unique_ptr<XTestKeyboard> XTestKeyboard::create() {
    auto connection = X11Connection::open();
    if (!connection) return nullptr;
    const auto* ext = xcb_get_extension_data(connection->connection(), &xcb_test_id);
    if (!ext || !ext->present) return nullptr;
    // The constructor is private, which std::make_unique could not reach.
    std::unique_ptr<XTestKeyboard> keyboard(new XTestKeyboard(std::move(connection)));
    if (!keyboard->loadKeymap()) return nullptr;
    return keyboard;
}

XTestKeyboard::XTestKeyboard(std::unique_ptr<X11Connection> connection)
    : x_(std::move(connection)) {}

// Runs before x_ is destroyed, so the connection is still there to clear a spare keycode on; both
// unref calls accept null.
XTestKeyboard::~XTestKeyboard() {
    clearSpares(false);
    xkb_keymap_unref(xkbKeymap_);
    xkb_context_unref(xkbContext_);
}

// Code points outside printable Latin-1 get the Unicode keysym flag: U+20AC becomes 0x010020ac.
uint32_t XTestKeyboard::keysymFor(char32_t c) {
    if (c == U'\n' || c == U'\r') return kReturn;
    if (c == U'\t') return kTab;
    if ((c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff)) return uint32_t(c);
    return 0x01000000u | uint32_t(c);
}

// Replaces the keysym table and the spare list together, as both are indexed from the same reply.
// The table is flat, perKeycode_ entries for each keycode from minKeycode_ up.
bool XTestKeyboard::loadKeymap() {
    xcb_connection_t* c = x_->connection();
    const xcb_setup_t* setup = xcb_get_setup(c);
    minKeycode_ = setup->min_keycode;
    const uint8_t count = uint8_t(setup->max_keycode - setup->min_keycode + 1);
    auto* reply = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr);
    if (!reply) {
        error_ = QStringLiteral("the keymap could not be read");
        return false;
    }
    perKeycode_ = reply->keysyms_per_keycode;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    keysyms_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply));
    free(reply);
    spares_.clear();
    // With no keysyms per keycode every row would pass as empty, hence the check on perKeycode_.
    // The index is signed so that the count down can end below zero.
    for (int k = int(count) - 1; k >= 0 && perKeycode_ > 0; --k) {
        bool empty = true;
        for (int l = 0; l < perKeycode_; ++l)
            if (keysyms_[size_t(k) * perKeycode_ + size_t(l)] != 0) empty = false;
        if (empty) spares_.push_back(xcb_keycode_t(minKeycode_ + k));
    }
    return perKeycode_ > 0;
}

// Searches the whole unshifted column before the shifted one, so a key that needs no Shift wins.
// With 4 keysyms per keycode and a lowest keycode of 8, a match at index 121 is row 30, column 1:
// keycode 38 with Shift. Later columns are not searched, so type() uses a spare keycode for a
// symbol found only there.
std::optional<XTestKeyboard::Stroke> XTestKeyboard::strokeFor(uint32_t keysym) const {
    if (perKeycode_ == 0) return std::nullopt;
    const size_t count = keysyms_.size() / perKeycode_;
    for (int level = 0; level < 2 && level < perKeycode_; ++level)
        for (size_t k = 0; k < count; ++k)
            if (keysyms_[k * perKeycode_ + size_t(level)] == keysym)
                return Stroke{xcb_keycode_t(minKeycode_ + k), level == 1};
    return std::nullopt;
}

bool XTestKeyboard::sync() {
    xcb_connection_t* c = x_->connection();
    // The focus itself is not wanted: waiting for any reply flushes the queued requests and
    // returns once the server has handled them.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (xcb_connection_has_error(c)) {
        error_ = QStringLiteral("the display connection broke");
        return false;
    }
    return true;
}

bool XTestKeyboard::postKey(uint16_t keyCode, bool down) {
    const auto name = KeyTable::xkbName(keyCode);
    if (!name) {
        error_ = QStringLiteral("no key has the code %1").arg(keyCode);
        return false;
    }
    // Built once and kept; if building fails the pointer stays null and the next posted key tries
    // again.
    if (!xkbKeymap_ && x_->hasXkb()) {
        if (!xkbContext_) xkbContext_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        if (xkbContext_)
            xkbKeymap_ = xkb_x11_keymap_new_from_device(
                xkbContext_, x_->connection(), x_->xkbDeviceId(), XKB_KEYMAP_COMPILE_NO_FLAGS);
    }
    const xkb_keycode_t keycode =
        xkbKeymap_ ? xkb_keymap_key_by_name(xkbKeymap_, std::string(*name).c_str())
                   : XKB_KEYCODE_INVALID;
    // Core X keycodes fit in a byte while xkbcommon's are wider, so a larger one would be cut to a
    // different key by the cast below.
    if (keycode == XKB_KEYCODE_INVALID || keycode > 255) {
        error_ = QStringLiteral("the keymap has no key %1")
                     .arg(QString::fromUtf8(name->data(), qsizetype(name->size())));
        return false;
    }
    press(xcb_keycode_t(keycode), down);
    return sync();
}

// Only queues the event, so the result says nothing about delivery; callers learn of a broken
// connection from sync().
bool XTestKeyboard::press(xcb_keycode_t keycode, bool down) {
    xcb_test_fake_input(x_->connection(), down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode,
                        XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    return true;
}

// Shift is looked up before anything is pressed, so a missing Shift key cannot leave Control held
// down. Modifiers go down before the key and come up after it, in reverse order.
bool XTestKeyboard::stroke(const Stroke& s, std::optional<xcb_keycode_t> control) {
    std::optional<xcb_keycode_t> shift;
    if (s.shift) {
        const auto shiftStroke = strokeFor(kShiftL);
        if (!shiftStroke) {
            error_ = QStringLiteral("the keymap has no Shift key");
            return false;
        }
        shift = shiftStroke->keycode;
    }
    if (control) press(*control, true);
    if (shift) press(*shift, true);
    press(s.keycode, true);
    press(s.keycode, false);
    if (shift) press(*shift, false);
    if (control) press(*control, false);
    return sync();
}

bool XTestKeyboard::mapSpare(xcb_keycode_t keycode, uint32_t keysym) {
    std::vector<xcb_keysym_t> row(perKeycode_, 0);
    row[0] = keysym;
    // The same keysym in the shifted column keeps the character unchanged when Shift is in effect.
    if (perKeycode_ > 1) row[1] = keysym;
    xcb_change_keyboard_mapping(x_->connection(), 1, keycode, perKeycode_, row.data());
    // Recorded before the sync can fail, so that clearSpares() covers this keycode too.
    mapped_.push_back(keycode);
    if (!sync()) return false;
    std::this_thread::sleep_for(kRemapSettle);
    return true;
}

// Clears rows using the perKeycode_ they were mapped with, so it must run before the keymap is
// loaded again. The wait is for keys already sent; the destructor skips it.
void XTestKeyboard::clearSpares(bool settle) {
    if (mapped_.empty() || !x_) return;
    if (settle) std::this_thread::sleep_for(kKeyReadSettle);
    const std::vector<xcb_keysym_t> row(perKeycode_, 0);
    for (const xcb_keycode_t keycode : mapped_)
        xcb_change_keyboard_mapping(x_->connection(), 1, keycode, perKeycode_, row.data());
    mapped_.clear();
    sync();
}

std::optional<RunningApp> XTestKeyboard::frontmostApplication() {
    const auto active = x_->cardinal(x_->root(), x_->atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    // A window id of zero means that no window is active.
    if (!active || *active == 0) return std::nullopt;
    return X11RunningApps::forWindow(*x_, *active);
}

bool XTestKeyboard::tap(Key key) {
    uint32_t keysym = 0;
    bool withControl = false;
    switch (key) {
        case Key::find:
            keysym = 'f';
            withControl = true;
            break;
        case Key::down:
            keysym = kDown;
            break;
        case Key::enter:
            keysym = kReturn;
            break;
        case Key::closeTab:
            keysym = 'w';
            withControl = true;
            break;
        case Key::copy:
            keysym = 'c';
            withControl = true;
            break;
    }
    const auto s = strokeFor(keysym);
    const auto control = withControl ? strokeFor(kControlL) : std::nullopt;
    // Both keys must be in the keymap before anything is pressed; unlike type(), a command never
    // borrows a spare keycode.
    if (!s || (withControl && !control)) {
        error_ = QStringLiteral("the keymap lacks a key for the command");
        return false;
    }
    return stroke(*s, control ? std::optional(control->keycode) : std::nullopt);
}

bool XTestKeyboard::type(const QString& text) {
    const std::lock_guard oneAtATime(spareKeycodeTyping());
    // Read now that no other typing holds spare keycodes: one that did while this keyboard was
    // made had them in the keymap read then.
    if (!loadKeymap()) {
        error_ = QStringLiteral("the keymap could not be read");
        return false;
    }
    // keysyms_ is not updated when a spare is mapped, so strokeFor() cannot find it; this map lets
    // a repeated character reuse its keycode without another remap and wait.
    std::unordered_map<uint32_t, xcb_keycode_t> spareOf;
    bool ok = true;
    for (const char32_t c : text.toUcs4()) {
        const uint32_t keysym = keysymFor(c);
        if (const auto s = strokeFor(keysym)) {
            if (!(ok = stroke(*s))) break;
            continue;
        }
        auto spare = spareOf.find(keysym);
        if (spare == spareOf.end()) {
            if (spares_.empty()) {
                error_ = QStringLiteral("no spare keycode for a character the keymap lacks");
                ok = false;
                break;
            }
            // Every spare keycode holds a character of this typing: they start over once the
            // keys typed with them have been read.
            if (mapped_.size() == spares_.size()) {
                clearSpares(true);
                spareOf.clear();
            }
            // The number in use is also the index of the next free one. With two spares, the first
            // two missing characters take indexes 0 and 1; a third finds 2 == 2, clears both and
            // takes index 0.
            const xcb_keycode_t keycode = spares_[mapped_.size()];
            if (!(ok = mapSpare(keycode, keysym))) break;
            spare = spareOf.emplace(keysym, keycode).first;
        }
        if (!(ok = stroke(Stroke{spare->second, false}))) break;
    }
    // Failures inside the loop break rather than return, so the spare keycodes are cleared on
    // those paths too.
    clearSpares(true);
    return ok;
}

}  // namespace skimbolt
