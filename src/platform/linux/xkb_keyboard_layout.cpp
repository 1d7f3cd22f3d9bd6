/*
 * Answers questions about the keys of an XKB keymap: the character on a key, the XKB name of a
 * native keycode, and the text a key types. The keymap comes from the X server or is compiled from
 * layout names, and lookups run under lock_. With a server, lookups that need the active group
 * first drain the pending events: a group change applies at once, while a changed keymap is read
 * by a thread-pool task and swapped in later. Functions ending in Locked expect the caller to hold
 * lock_.
 */
#include "platform/linux/xkb_keyboard_layout.h"

#include <xcb/xcb.h>
// xcb/xkb.h names a field "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <QThreadPool>
#include <cstdlib>

namespace skimbolt {

namespace {

// Dead keys print nothing on their own; show the spacing character they stand for.
std::optional<QString> deadKeyText(xkb_keysym_t sym) {
    switch (sym) {
        case XKB_KEY_dead_grave:
            return QStringLiteral("`");
        case XKB_KEY_dead_acute:
            return QStringLiteral("´");
        case XKB_KEY_dead_circumflex:
            return QStringLiteral("^");
        case XKB_KEY_dead_tilde:
            return QStringLiteral("~");
        case XKB_KEY_dead_diaeresis:
            return QStringLiteral("¨");
        case XKB_KEY_dead_cedilla:
            return QStringLiteral("¸");
        case XKB_KEY_dead_abovering:
            return QStringLiteral("˚");
        case XKB_KEY_dead_macron:
            return QStringLiteral("¯");
        case XKB_KEY_dead_caron:
            return QStringLiteral("ˇ");
        default:
            return std::nullopt;
    }
}

}  // namespace

// Also cleans up after a factory function that gives up halfway, so each member is released only
// if set. xcb_connect() returns an object even when it fails, and that needs xcb_disconnect() too.
XkbKeyboardLayout::~XkbKeyboardLayout() {
    if (keymap_) xkb_keymap_unref(keymap_);
    if (context_) xkb_context_unref(context_);
    if (connection_) xcb_disconnect(connection_);
}

std::shared_ptr<XkbKeyboardLayout> XkbKeyboardLayout::fromNames(const std::string& layout,
                                                                const std::string& variant) {
    std::shared_ptr<XkbKeyboardLayout> result(new XkbKeyboardLayout);
    result->context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!result->context_) return nullptr;
    xkb_rule_names names{};
    // A null name lets libxkbcommon use its default, so empty strings ask for the default layout.
    names.layout = layout.empty() ? nullptr : layout.c_str();
    names.variant = variant.empty() ? nullptr : variant.c_str();
    result->keymap_ =
        xkb_keymap_new_from_names(result->context_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!result->keymap_) return nullptr;
    return result;
}

std::shared_ptr<XkbKeyboardLayout> XkbKeyboardLayout::fromDisplay() {
    if (!std::getenv("DISPLAY")) return nullptr;
    std::shared_ptr<XkbKeyboardLayout> result(new XkbKeyboardLayout);
    result->connection_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(result->connection_)) return nullptr;
    if (!xkb_x11_setup_xkb_extension(
            result->connection_, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &result->eventBase_, nullptr))
        return nullptr;
    result->deviceId_ = xkb_x11_get_core_keyboard_device_id(result->connection_);
    if (result->deviceId_ < 0) return nullptr;
    result->context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!result->context_) return nullptr;
    // A new keymap, and changes of the active group only (not every modifier press): names
    // of keys then need no round trip each to learn the group.
    const uint16_t all = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    xcb_xkb_select_events_details_t details{};
    details.affectState = XCB_XKB_STATE_PART_GROUP_STATE;
    details.stateDetails = XCB_XKB_STATE_PART_GROUP_STATE;
    // The two keymap events are selected whole; the state event is kept out of that mask so that
    // the parts named in `details` apply.
    xcb_xkb_select_events_aux(result->connection_, uint16_t(result->deviceId_),
                              all | XCB_XKB_EVENT_TYPE_STATE_NOTIFY, 0, all, 0, 0, &details);
    std::lock_guard guard(result->lock_);
    // Read after the events are selected, so a change made in between is still announced.
    result->refreshFromServerLocked();
    if (!result->keymap_) return nullptr;
    return result;
}

namespace {

// Carries one keymap reference, which the receiver must release or hand to takeKeymapLocked(). A
// null keymap means the read failed.
struct ServerKeymap {
    xkb_keymap* keymap = nullptr;
    unsigned group = 0;
};

// The keymap and active group of keyboard `device` on `c`; the keymap keeps `context`.
ServerKeymap readKeymap(xkb_context* context, xcb_connection_t* c, int32_t device) {
    ServerKeymap read;
    read.keymap = xkb_x11_keymap_new_from_device(context, c, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!read.keymap) return read;
    auto* state = xcb_xkb_get_state_reply(c, xcb_xkb_get_state(c, uint16_t(device)), nullptr);
    read.group = state ? state->group : 0;
    std::free(state);
    return read;
}

// The same, read on a connection opened for it.
ServerKeymap readServerKeymap() {
    // The round trips here run without lock_, and a separate connection leaves the events queued
    // on connection_ to activeGroupLocked().
    ServerKeymap read;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (!xcb_connection_has_error(c) &&
        xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                    XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr,
                                    nullptr)) {
        const int32_t device = xkb_x11_get_core_keyboard_device_id(c);
        if (xkb_context* context = device >= 0 ? xkb_context_new(XKB_CONTEXT_NO_FLAGS) : nullptr) {
            read = readKeymap(context, c, device);
            xkb_context_unref(context);
        }
    }
    xcb_disconnect(c);
    return read;
}

}  // namespace

// Takes over the caller's reference to `keymap` and drops the old one. Null, from a failed read,
// leaves both keymap and group as they were.
void XkbKeyboardLayout::takeKeymapLocked(xkb_keymap* keymap, unsigned group) const {
    if (!keymap) return;
    if (keymap_) xkb_keymap_unref(keymap_);
    keymap_ = keymap;
    group_ = group;
}

void XkbKeyboardLayout::refreshFromServerLocked() const {
    const ServerKeymap read = readKeymap(context_, connection_, deviceId_);
    takeKeymapLocked(read.keymap, read.group);
}

// One task runs at a time. A change announced meanwhile sets refreshAgain_, as the running read
// may have begun before it; the task then starts one more, however many changes came.
void XkbKeyboardLayout::refreshInBackgroundLocked() const {
    if (refreshing_) {
        refreshAgain_ = true;
        return;
    }
    refreshing_ = true;
    refreshAgain_ = false;
    // Weak, so the layout can be destroyed while the task reads; the task then still owns the
    // keymap and releases it itself.
    std::weak_ptr<const XkbKeyboardLayout> weak = weak_from_this();
    QThreadPool::globalInstance()->start([weak] {
        const ServerKeymap read = readServerKeymap();
        const auto self = weak.lock();
        if (!self) {
            if (read.keymap) xkb_keymap_unref(read.keymap);
            return;
        }
        // Declared after `self`, so the lock is released before what may be the last reference to
        // the layout goes.
        std::lock_guard guard(self->lock_);
        self->refreshing_ = false;
        self->takeKeymapLocked(read.keymap, read.group);
        if (self->refreshAgain_) self->refreshInBackgroundLocked();
    });
}

unsigned XkbKeyboardLayout::activeGroupLocked() const {
    if (!connection_) return 0;  // a keymap made from names reports its first layout
    bool changed = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        // Every XKB event has the extension's one event code, its kind in the second byte.
        const auto* notify = reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event);
        if ((event->response_type & 0x7f) == eventBase_ && notify->xkbType == XCB_XKB_STATE_NOTIFY)
            group_ = notify->group;
        else
            changed = true;
        std::free(event);
    }
    if (changed) refreshInBackgroundLocked();
    return group_;
}

std::optional<QString> XkbKeyboardLayout::character(std::string_view xkbKeyName) const {
    std::lock_guard guard(lock_);
    if (!keymap_) return std::nullopt;
    const std::string name(xkbKeyName);
    const xkb_keycode_t keycode = xkb_keymap_key_by_name(keymap_, name.c_str());
    if (keycode == XKB_KEYCODE_INVALID) return std::nullopt;
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap_, keycode);
    if (layouts == 0) return std::nullopt;
    xkb_layout_index_t group = activeGroupLocked();
    // A key may have fewer layouts than the keyboard: with group 1 active and a single layout on
    // the key, layout 0 is used.
    if (group >= layouts) group = 0;
    const xkb_keysym_t* syms = nullptr;
    const int count = xkb_keymap_key_get_syms_by_level(keymap_, keycode, group, 0, &syms);
    if (count <= 0 || !syms) return std::nullopt;
    if (auto dead = deadKeyText(syms[0])) return dead;
    char buffer[64];
    const int size = xkb_keysym_to_utf8(syms[0], buffer, sizeof buffer);
    // The size counts the terminating null: "a" gives 2, and one byte becomes text. 0 means the
    // keysym has no character, -1 that the buffer is too small.
    if (size <= 1) return std::nullopt;
    QString text = QString::fromUtf8(buffer, size - 1);
    if (text.size() > 4) text.truncate(4);
    if (text.isEmpty()) return std::nullopt;
    return text;
}

std::optional<std::string> XkbKeyboardLayout::keyNameOfNativeCode(uint32_t nativeCode) const {
    std::lock_guard guard(lock_);
    if (!keymap_ || nativeCode < xkb_keymap_min_keycode(keymap_) ||
        nativeCode > xkb_keymap_max_keycode(keymap_))
        return std::nullopt;
    const char* name = xkb_keymap_key_get_name(keymap_, nativeCode);
    if (!name) return std::nullopt;
    // Copied, since the name belongs to the keymap, which a refresh may release once the lock is
    // gone.
    return std::string(name);
}

// Builds a temporary state from the event's modifiers and asks it for the key's text. Only Shift,
// Lock, Mod2 and Mod5 are passed on; with Control held, libxkbcommon would give a control
// character. So xModifiers 0x5, Shift and Control, counts as Shift alone, and the A key of a US
// layout gives "A".
std::optional<QString> XkbKeyboardLayout::typedText(uint32_t nativeCode,
                                                    uint32_t xModifiers) const {
    std::lock_guard guard(lock_);
    if (!keymap_ || nativeCode < xkb_keymap_min_keycode(keymap_) ||
        nativeCode > xkb_keymap_max_keycode(keymap_))
        return std::nullopt;
    xkb_state* state = xkb_state_new(keymap_);
    if (!state) return std::nullopt;
    // The X modifier bits in their order: Shift, Lock, Control, Mod1 … Mod5.
    auto held = [&](const char* name, uint32_t xBit) -> xkb_mod_mask_t {
        const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap_, name);
        return index != XKB_MOD_INVALID && (xModifiers & xBit) ? xkb_mod_mask_t(1) << index : 0;
    };
    const xkb_mod_mask_t depressed = held(XKB_MOD_NAME_SHIFT, 1u << 0) | held("Mod5", 1u << 7);
    const xkb_mod_mask_t locked = held(XKB_MOD_NAME_CAPS, 1u << 1) | held("Mod2", 1u << 4);
    xkb_state_update_mask(state, depressed, 0, locked, 0, 0, activeGroupLocked());
    char buffer[64];
    const int size = xkb_state_key_get_utf8(state, nativeCode, buffer, sizeof buffer);
    xkb_state_unref(state);
    // Unlike xkb_keysym_to_utf8(), this size leaves out the terminating null, and 64 or more means
    // the text was cut.
    if (size <= 0 || size >= int(sizeof buffer)) return std::nullopt;
    return QString::fromUtf8(buffer, size);
}

std::shared_ptr<const KeyboardLayout> makePlatformKeyboardLayout() {
    if (auto live = XkbKeyboardLayout::fromDisplay()) return live;
    // Without a usable server keymap, keys are named from the default layout, always in its first
    // group.
    return XkbKeyboardLayout::fromNames({});
}

}  // namespace skimbolt
