/*
 * Registers global hot keys by grabbing key combinations on the X root window and calls one
 * handler when a grabbed key is pressed. Each hot key becomes several grabs, one for each state of
 * the lock keys: sendGrab() sends them, readGrab() collects the answers, and grabs_ keeps what is
 * held under its reference. handleEvent() matches presses against grabs_ and also watches for
 * keyboard changes, which keyboardChanged() has read on a worker and applyKeymap() turns into
 * renewed grabs. The code on the worker touches no member.
 */
#include "platform/linux/x11_hotkey_center.h"

#include "platform/key_table.h"
#include "platform/linux/x11_connection.h"
#include "platform/main_thread.h"

// xcb/xkb.h names a field "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <QString>
#include <QThreadPool>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace skimbolt {

namespace {
// The X protocol's error for a combination that another client has already grabbed.
constexpr int kBadAccess = 10;
// An event's state holds the eight modifiers in its low byte and mouse buttons above them, so a
// held button must not spoil the match.
constexpr uint16_t kModifierBits = 0xff;
}  // namespace

HotkeyCenter& HotkeyCenter::shared() {
    return X11HotkeyCenter::shared();
}

X11HotkeyCenter& X11HotkeyCenter::shared() {
    static X11HotkeyCenter* center = new X11HotkeyCenter(X11Connection::main());
    return *center;
}

X11HotkeyCenter::X11HotkeyCenter(X11Connection* connection) : x_(connection) {
    // A null x_ marks a center that cannot work: registering then returns errors, and no keymap,
    // context or listener exists.
    if (!x_ || !x_->hasXkb()) {
        x_ = nullptr;
        return;
    }
    context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    // The first keymap is read here: the hot keys registered next need it.
    useKeymap(readKeymap(context_, x_->connection(), x_->xkbDeviceId()));
    xcb_connection_t* c = x_->connection();
    const uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    const uint16_t parts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                           XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_VIRTUAL_MODS;
    xcb_xkb_select_events(c, uint16_t(x_->xkbDeviceId()), events, 0, events, parts, parts, nullptr);
    // One press per physical press: held keys then repeat as presses without releases.
    auto cookie = xcb_xkb_per_client_flags(c, XCB_XKB_ID_USE_CORE_KBD,
                                           XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                                           XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0);
    // The answer is taken once it has come; key events read in after it are handled after it.
    x_->whenCaughtUp([this, watch = lifetime_.watch(), c, cookie] {
        if (!watch.alive()) {
            xcb_discard_reply(c, cookie.sequence);
            return;
        }
        void* reply = nullptr;
        if (xcb_poll_for_reply(c, cookie.sequence, &reply, nullptr) && reply)
            detectableRepeat_ = static_cast<xcb_xkb_per_client_flags_reply_t*>(reply)->value &
                                XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
        std::free(reply);
    });
    listener_ = x_->addListener([this](const xcb_generic_event_t* e) { handleEvent(e); });
}

X11HotkeyCenter::~X11HotkeyCenter() {
    if (x_) {
        // The listener captures this, so it goes before anything it uses is released.
        x_->removeListener(listener_);
        for (const auto& [ref, grab] : grabs_) ungrab(grab, ref);
        xcb_flush(x_->connection());
    }
    if (keymap_) xkb_keymap_unref(keymap_);
    if (context_) xkb_context_unref(context_);
}

// Command becomes Mod4 and option Mod1, the bits usually carried by Super and Alt; command with
// shift gives 0x40 | 0x01 = 0x41.
uint16_t X11HotkeyCenter::xModifiers(ModifierFlags modifiers) {
    uint16_t mask = 0;
    if (modifiers.contains(ModifierFlags::command())) mask |= XCB_MOD_MASK_4;
    if (modifiers.contains(ModifierFlags::option())) mask |= XCB_MOD_MASK_1;
    if (modifiers.contains(ModifierFlags::control())) mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers.contains(ModifierFlags::shift())) mask |= XCB_MOD_MASK_SHIFT;
    return mask;
}

// The server matches a grab's modifiers exactly, so with Caps Lock or Num Lock on, a hot key
// grabbed only once would not fire. Each subset of the lock bits is therefore added to the base:
// base 0x40 with locks 0x02, 0x10 and 0 gives 0x40, 0x42, 0x50 and 0x52.
std::vector<uint16_t> X11HotkeyCenter::grabMasks(uint16_t base,
                                                 const std::vector<uint16_t>& locks) {
    std::vector<uint16_t> usable;
    for (const uint16_t lock : locks) {
        // Zero stands for a lock the keymap does not have; a lock already in the base would only
        // repeat masks.
        if (lock == 0 || (lock & base)) continue;
        bool seen = false;
        for (const uint16_t u : usable) seen = seen || u == lock;
        if (!seen) usable.push_back(lock);
    }
    std::set<uint16_t> masks;
    for (unsigned subset = 0; subset < (1u << usable.size()); ++subset) {
        uint16_t mask = base;
        for (size_t i = 0; i < usable.size(); ++i)
            if (subset & (1u << i)) mask |= usable[i];
        masks.insert(mask);
    }
    // The plain combination first, so a refusal shows at once.
    std::vector<uint16_t> result{base};
    for (const uint16_t m : masks)
        if (m != base) result.push_back(m);
    return result;
}

// Returns a keymap the caller must release or hand to useKeymap(); a null one means it could not
// be read. When only the modifier map fails, the lock masks stay 0 and no grabs are made for those
// locks.
X11HotkeyCenter::Keymap X11HotkeyCenter::readKeymap(xkb_context* context, xcb_connection_t* c,
                                                    int32_t device) {
    Keymap result;
    result.keymap = xkb_x11_keymap_new_from_device(context, c, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!result.keymap) return result;
    // The live modifier map says which modifier the lock keys set.
    auto* reply = xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr);
    if (!reply) return result;
    const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(reply);
    const int perModifier = reply->keycodes_per_modifier;
    // The reply is a flat table of eight rows, Shift first and Mod5 last, with perModifier
    // keycodes each and 0 for an unused slot. With 4 in a row, a Num Lock key in slot 17 is in row
    // 4, which sets bit 0x10, Mod2.
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int k = 0; k < perModifier; ++k) {
            const xcb_keycode_t keycode = keycodes[modifier * perModifier + k];
            if (keycode == 0) continue;
            const xkb_layout_index_t layouts =
                xkb_keymap_num_layouts_for_key(result.keymap, keycode);
            for (xkb_layout_index_t layout = 0; layout < layouts; ++layout) {
                const xkb_level_index_t levels =
                    xkb_keymap_num_levels_for_key(result.keymap, keycode, layout);
                for (xkb_level_index_t level = 0; level < levels; ++level) {
                    const xkb_keysym_t* syms = nullptr;
                    const int count = xkb_keymap_key_get_syms_by_level(result.keymap, keycode,
                                                                       layout, level, &syms);
                    for (int s = 0; s < count; ++s) {
                        if (syms[s] == XKB_KEY_Num_Lock)
                            result.numLockMask |= uint16_t(1u << modifier);
                        if (syms[s] == XKB_KEY_Scroll_Lock)
                            result.scrollLockMask |= uint16_t(1u << modifier);
                    }
                }
            }
        }
    }
    std::free(reply);
    return result;
}

// Takes over the caller's reference to the keymap and releases the one held before. Grabs are not
// touched: applyKeymap() renews them afterwards.
void X11HotkeyCenter::useKeymap(const Keymap& keymap) {
    // A keyboard that could not be read leaves the one we have.
    if (!keymap.keymap) return;
    if (keymap_) xkb_keymap_unref(keymap_);
    keymap_ = keymap.keymap;
    numLockMask_ = keymap.numLockMask;
    scrollLockMask_ = keymap.scrollLockMask;
}

// Gives 0 for a key that has no name or no place on this keyboard; X keycodes start at 8, so 0 is
// free to mean none.
xcb_keycode_t X11HotkeyCenter::keycodeFor(uint16_t keyCode) const {
    if (!keymap_) return 0;
    const auto name = KeyTable::xkbName(keyCode);
    if (!name) return 0;
    const xkb_keycode_t keycode = xkb_keymap_key_by_name(keymap_, std::string(*name).c_str());
    if (keycode == XKB_KEYCODE_INVALID || keycode > 255) return 0;
    return xcb_keycode_t(keycode);
}

std::vector<uint16_t> X11HotkeyCenter::lockMasks() const {
    return {uint16_t(XCB_MOD_MASK_LOCK), numLockMask_, scrollLockMask_};
}

HotkeyCenter::InstallResult X11HotkeyCenter::installHandler(Handler handler) {
    if (!x_) return {kEventInternalErr, std::nullopt};
    // One handler is kept, so a second call replaces the first and returns the same reference.
    handler_ = std::move(handler);
    return {kNoErr, HandlerRef(1)};
}

// The server keeps a single grab per client for a key and mask, so two hot keys on the same
// combination share it and it must stay while either needs it.
bool X11HotkeyCenter::heldByOther(xcb_keycode_t keycode, uint16_t mask, HotKeyRef self) const {
    for (const auto& [ref, other] : grabs_) {
        if (ref == self || other.keycode != keycode) continue;
        for (const uint16_t m : other.grabbed)
            if (m == mask) return true;
    }
    return false;
}

// Overwrites the entry's keycode, mask and grabbed list, so an entry that holds grabs must go
// through ungrab() first. Nothing waits here: each cookie has its mask at the same index, and must
// later be read by readGrab() or discarded. An unknown key sends nothing and leaves keycode 0,
// which readGrab() reports.
X11HotkeyCenter::SentGrab X11HotkeyCenter::sendGrab(Grab& grab) {
    grab.grabbed.clear();
    grab.keycode = keycodeFor(grab.keyCode);
    if (grab.keycode == 0) return {};
    grab.mask = xModifiers(grab.modifiers);
    xcb_connection_t* c = x_->connection();
    SentGrab sent;
    sent.masks = grabMasks(grab.mask, lockMasks());
    sent.cookies.reserve(sent.masks.size());
    for (const uint16_t mask : sent.masks)
        sent.cookies.push_back(xcb_grab_key_checked(c, 1, x_->root(), mask, grab.keycode,
                                                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    return sent;
}

// Goes through all answers even after a refusal, so that no cookie is left unread and grabbed
// lists exactly the masks the server granted. The first error sets the status; on failure the
// caller has to give the granted masks back.
int X11HotkeyCenter::readGrab(Grab& grab, const SentGrab& sent) {
    if (grab.keycode == 0) return kParamErr;
    int status = kNoErr;
    for (size_t i = 0; i < sent.masks.size(); ++i) {
        const int error = x_->check(sent.cookies[i]);
        if (error == 0) {
            grab.grabbed.push_back(sent.masks[i]);
        } else if (status == kNoErr) {
            status = error == kBadAccess ? kEventHotKeyExistsErr : kEventInternalErr;
        }
    }
    return status;
}

int X11HotkeyCenter::grab(Grab& grab) {
    return readGrab(grab, sendGrab(grab));
}

// Leaves the entry's grabbed list as it was and does not flush; callers flush once after their
// last change.
void X11HotkeyCenter::ungrab(const Grab& grab, HotKeyRef self) {
    for (const uint16_t mask : grab.grabbed) {
        if (heldByOther(grab.keycode, mask, self)) continue;
        xcb_ungrab_key(x_->connection(), grab.keycode, x_->root(), mask);
    }
}

HotkeyCenter::RegisterResult X11HotkeyCenter::registerHotKey(uint16_t keyCode,
                                                             ModifierFlags modifiers, HotKeyID id) {
    return registerHotKeys({Request{keyCode, modifiers, id}}).front();
}

// Results stand in the order of the requests. A refused request gets its error there and never
// enters grabs_, though its reference number is used up all the same.
std::vector<HotkeyCenter::RegisterResult> X11HotkeyCenter::registerHotKeys(
    const std::vector<Request>& requests) {
    std::vector<RegisterResult> results(requests.size(), RegisterResult{kEventInternalErr, {}});
    if (!x_) return results;
    // Every grab goes out first; the answers then come back together, in one round trip
    // instead of one for each combination.
    std::vector<Grab> entries;
    std::vector<SentGrab> sent;
    entries.reserve(requests.size());
    sent.reserve(requests.size());
    for (const Request& r : requests) {
        entries.push_back(Grab{r.keyCode, r.modifiers, r.id});
        sent.push_back(sendGrab(entries.back()));
    }
    bool released = false;
    for (size_t i = 0; i < requests.size(); ++i) {
        const HotKeyRef ref = nextRef_++;
        const int status = readGrab(entries[i], sent[i]);
        if (status != kNoErr) {
            // Every variant taken before the refusal is given back.
            ungrab(entries[i], ref);
            released = true;
            results[i] = {status, std::nullopt};
            continue;
        }
        grabs_.emplace(ref, std::move(entries[i]));
        results[i] = {kNoErr, ref};
    }
    if (released) xcb_flush(x_->connection());
    return results;
}

int X11HotkeyCenter::unregisterHotKey(HotKeyRef ref) {
    if (!x_ || !grabs_.contains(ref)) return kParamErr;
    unregisterHotKeys({ref});
    return kNoErr;
}

void X11HotkeyCenter::unregisterHotKeys(const std::vector<HotKeyRef>& refs) {
    if (!x_) return;
    bool sent = false;
    for (const HotKeyRef ref : refs) {
        const auto it = grabs_.find(ref);
        if (it == grabs_.end()) continue;
        const Grab entry = it->second;
        grabs_.erase(it);
        ungrab(entry, ref);
        sent = true;
    }
    // One write for all of them: a thousand hot keys let go at once are one flush, not a
    // thousand.
    if (sent) xcb_flush(x_->connection());
}

// Runs on a worker, so it opens a connection of its own instead of using the shared one; its waits
// for the server then do not hold up the main thread. A failure on the way returns a null keymap,
// which useKeymap() ignores.
X11HotkeyCenter::Keymap X11HotkeyCenter::readDisplayKeymap() {
    Keymap result;
    xcb_window_t root = XCB_NONE;
    xcb_connection_t* c = connectToDisplay({}, &root);
    if (!c) return result;
    if (xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                    XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr,
                                    nullptr)) {
        const int32_t device = xkb_x11_get_core_keyboard_device_id(c);
        // The keymap keeps its own reference to the context.
        if (xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {
            if (device >= 0) result = readKeymap(context, c, device);
            xkb_context_unref(context);
        }
    }
    xcb_disconnect(c);
    return result;
}

// reading_ stays set from here until applyKeymap() clears it. Several changes during one reading
// collapse into a single further one, as readAgain_ is only a flag.
void X11HotkeyCenter::keyboardChanged() {
    // One reading at a time; a change meanwhile is read again after it.
    if (reading_) {
        readAgain_ = true;
        return;
    }
    reading_ = true;
    readAgain_ = false;
    const auto read = lifetime_.guardOnMain([this](const std::shared_ptr<Keymap>& keymap) {
        applyKeymap(*keymap);
        keymap->keymap = nullptr;  // the center holds it now
    });
    QThreadPool::globalInstance()->start([read] {
        // Let go of wherever the center or the application is gone by then.
        read(std::shared_ptr<Keymap>(new Keymap(readDisplayKeymap()), [](Keymap* k) {
            if (k->keymap) xkb_keymap_unref(k->keymap);
            delete k;
        }));
    });
}

// Clearing reading_ first lets keyboardChanged() start the next reading. The keymap just read is
// still put to use meanwhile, and the later one corrects it.
void X11HotkeyCenter::applyKeymap(const Keymap& keymap) {
    reading_ = false;
    if (readAgain_) keyboardChanged();
    useKeymap(keymap);
    std::vector<std::pair<HotKeyRef, SentGrab>> sent;
    std::vector<unsigned> rounds;
    for (auto& [ref, entry] : grabs_) {
        // Grabs the change leaves as they were stay in place: no press falls between.
        auto wanted = grabMasks(xModifiers(entry.modifiers), lockMasks());
        auto held = entry.grabbed;
        // Sorting makes this a comparison of sets. An entry whose last renewal failed has an empty
        // list, so it differs and is tried again with each new keymap.
        std::sort(wanted.begin(), wanted.end());
        std::sort(held.begin(), held.end());
        if (keycodeFor(entry.keyCode) == entry.keycode && entry.keycode != 0 && wanted == held)
            continue;
        // ungrab() must come first: it needs the old keycode and masks, which sendGrab()
        // overwrites.
        ungrab(entry, ref);
        sent.emplace_back(ref, sendGrab(entry));
        // Held as asked until the answers say otherwise, so a press meanwhile still counts.
        entry.grabbed = sent.back().second.masks;
        // The round number marks which answers belong to the newest grabs of this entry, as a
        // second keymap can arrive before the first answers are read.
        rounds.push_back(++entry.round);
    }
    if (sent.empty()) {
        xcb_flush(x_->connection());
        return;
    }
    x_->whenCaughtUp([this, watch = lifetime_.watch(), sent, rounds] {
        if (watch.alive()) readRegrabs(sent, rounds);
    });
}

void X11HotkeyCenter::readRegrabs(const std::vector<std::pair<HotKeyRef, SentGrab>>& sent,
                                  const std::vector<unsigned>& rounds) {
    for (size_t i = 0; i < sent.size(); ++i) {
        const auto& [ref, grabSent] = sent[i];
        const auto it = grabs_.find(ref);
        // Unregistered or grabbed anew since: these answers are no longer wanted.
        if (it == grabs_.end() || it->second.round != rounds[i]) {
            // Discarding tells xcb to drop these answers instead of keeping them for a reader that
            // will not come.
            for (const auto& cookie : grabSent.cookies)
                xcb_discard_reply(x_->connection(), cookie.sequence);
            continue;
        }
        Grab& entry = it->second;
        // applyKeymap() filled this list in advance; readGrab() appends to it, so it starts empty.
        entry.grabbed.clear();
        const int status = readGrab(entry, grabSent);
        if (status != kNoErr) {
            // A renewed combination counts only when all its variants are held. The entry stays in
            // grabs_ with nothing grabbed, so its reference remains valid and the next keymap
            // change tries again.
            ungrab(entry, ref);
            entry.grabbed.clear();
            std::printf("[Skimbolt] Failed to renew hotkey key=%u mods=%u (status %d).\n",
                        unsigned(entry.keyCode), unsigned(entry.modifiers.rawValue), status);
            std::fflush(stdout);
        }
    }
    xcb_flush(x_->connection());
}

// An entry whose renewal failed holds no grabs and does not count.
bool X11HotkeyCenter::isRegistered(uint16_t keyCode, ModifierFlags modifiers) const {
    for (const auto& [ref, entry] : grabs_)
        if (entry.keyCode == keyCode && entry.modifiers == modifiers && !entry.grabbed.empty())
            return true;
    return false;
}

void X11HotkeyCenter::handleEvent(const xcb_generic_event_t* event) {
    // The top bit only marks events another client sent with SendEvent.
    const uint8_t type = event->response_type & ~0x80;
    if (type == XCB_KEY_PRESS) {
        const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
        const xcb_keycode_t keycode = press->detail;
        // Auto-repeat: presses without a release in between (detectable repeat), or, where the
        // server cannot mark repeats, a release and a press at the same instant.
        const auto released = lastRelease_.find(keycode);
        // Without marked repeats, a held key sends release and press pairs with equal times:
        // released at 5000 and pressed at 5000 is a repeat, pressed at 5030 a new press.
        const bool repeat =
            down_.count(keycode) || (!detectableRepeat_ && released != lastRelease_.end() &&
                                     released->second == press->time);
        down_.insert(keycode);
        if (repeat || !handler_) return;
        uint16_t ignored = 0;
        for (const uint16_t lock : lockMasks()) ignored |= lock;
        // Lock bits are taken out of both sides. Control with Num Lock on arrives as 0x14; with
        // Caps Lock 0x02 and Num Lock 0x10 ignored, 0x04 remains and matches an entry whose mask
        // is 0x04.
        const uint16_t state = press->state & kModifierBits & ~ignored;
        for (const auto& [ref, entry] : grabs_) {
            if (entry.keycode != keycode || entry.grabbed.empty()) continue;
            if ((entry.mask & ~ignored) != state) continue;
            const HotKeyID id = entry.id;
            handler_(id);  // may change grabs_; nothing of it is used afterwards
            return;
        }
    } else if (type == XCB_KEY_RELEASE) {
        const auto* release = reinterpret_cast<const xcb_key_release_event_t*>(event);
        down_.erase(release->detail);
        lastRelease_[release->detail] = release->time;
    } else if (type == XCB_MAPPING_NOTIFY) {
        const auto* mapping = reinterpret_cast<const xcb_mapping_notify_event_t*>(event);
        // A changed pointer mapping moves no keys.
        if (mapping->request != XCB_MAPPING_POINTER) keyboardChanged();
    } else if (x_->hasXkb() && type == x_->xkbFirstEvent()) {
        // All XKB events share one event code; the second byte tells them apart.
        const uint8_t xkbType = reinterpret_cast<const uint8_t*>(event)[1];
        if (xkbType == XCB_XKB_MAP_NOTIFY) {
            keyboardChanged();
        } else if (xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY) {
            // Switching between devices with the same keys changes nothing we hold.
            const auto* notify =
                reinterpret_cast<const xcb_xkb_new_keyboard_notify_event_t*>(event);
            if (notify->changed & XCB_XKB_NKN_DETAIL_KEYCODES) keyboardChanged();
        }
    }
}

}  // namespace skimbolt
