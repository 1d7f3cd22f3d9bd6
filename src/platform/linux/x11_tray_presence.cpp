/*
 * Follows two independent signs of a tray, each held as an optional that is empty until its first
 * answer. The StatusNotifier side listens for owner changes on the session bus and asks once for
 * the present state. The XEmbed side runs in steps, each waiting for the server to catch up: the
 * constructor asks for the selection's atom, follow() subscribes and asks for the owner, and
 * handle() then applies the notifications. A side that can't be followed ends as false, not as
 * unknown.
 */
#include "platform/linux/x11_tray_presence.h"

#include <xcb/xcbext.h>
#include <xcb/xfixes.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/linux/x11_connection.h"

namespace skimbolt {

namespace {
const QString kStatusNotifierWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
// Losing the owner window or its client is reported apart from a new owner being set, so all three
// are needed to notice a tray going away.
constexpr uint32_t kOwnerChanges = XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                   XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                   XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE;

// The reply to a request whose answer has come, or null.
void* answered(xcb_connection_t* c, unsigned int sequence) {
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    // Polling never blocks: zero means the answer isn't in yet, so this is called only from
    // whenCaughtUp() callbacks. An error also ends as null, and a reply is the caller's to free.
    if (!xcb_poll_for_reply(c, sequence, &reply, &error)) return nullptr;
    std::free(error);
    return reply;
}
}  // namespace

X11TrayPresence::X11TrayPresence(X11Connection* connection, QObject* parent)
    : QObject(parent), x_(connection) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        auto* services = new QDBusServiceWatcher(kStatusNotifierWatcher, bus,
                                                 QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(services, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString&, const QString&, const QString& owner) {
                    // The bus reports an empty new owner when the name is given up.
                    watcher_ = !owner.isEmpty();
                    Q_EMIT changed();
                });
        auto* asked = new QDBusPendingCallWatcher(
            bus.interface()->asyncCall(QStringLiteral("NameHasOwner"), kStatusNotifierWatcher),
            this);
        connect(asked, &QDBusPendingCallWatcher::finished, this,
                [this](QDBusPendingCallWatcher* w) {
                    // The test below asks whether the optional holds a value, not whether that
                    // value is true, so a false set by an owner change also survives this answer.
                    // A failed call counts as no watcher.
                    const QDBusPendingReply<bool> reply = *w;
                    // A change seen meanwhile is newer than the answer.
                    if (!watcher_) watcher_ = reply.isValid() && reply.value();
                    w->deleteLater();
                    Q_EMIT changed();
                });
    } else {
        // No signal is emitted here or for a null connection below: nobody can be connected during
        // construction, so the values have to be read once afterwards.
        watcher_ = false;
    }
    if (!x_) {
        xembedTray_ = false;
        return;
    }
    xcb_connection_t* c = x_->connection();
    // The tray selection of our screen.
    int screen = 0;
    // The index of the root that matches names the selection: a match on the second root leaves 1
    // and gives _NET_SYSTEM_TRAY_S1.
    for (auto roots = xcb_setup_roots_iterator(xcb_get_setup(c)); roots.rem;
         xcb_screen_next(&roots), ++screen)
        if (roots.data->root == x_->root()) break;
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
    // XFixes requests need the extension's opcode, which needs an answer first.
    xcb_prefetch_extension_data(c, &xcb_xfixes_id);
    const unsigned int atom = xcb_intern_atom(c, 0, uint16_t(name.size()), name.c_str()).sequence;
    // The connection is captured by itself because `this` may be gone when the callback runs; the
    // unread reply is then discarded so that xcb doesn't keep it.
    x_->whenCaughtUp([this, watch = lifetime_.watch(), c, atom] {
        if (!watch.alive()) {
            xcb_discard_reply(c, atom);
            return;
        }
        follow(atom);
    });
}

X11TrayPresence::~X11TrayPresence() {
    // Zero until follow() has registered the listener, so an object destroyed earlier has nothing
    // to remove.
    if (x_ && listener_) x_->removeListener(listener_);
}

void X11TrayPresence::follow(unsigned int atomSequence) {
    xcb_connection_t* c = x_->connection();
    auto* atom = static_cast<xcb_intern_atom_reply_t*>(answered(c, atomSequence));
    selection_ = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(atom);
    // Answered already, before the atom: no wait.
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!selection_ || !xfixes || !xfixes->present) {
        setXembedTray(false);
        return;
    }
    // The server assigns extension event numbers at run time, so handle() adds this base to the
    // event's own offset.
    xfixesEvent_ = xfixes->first_event;
    // XFixes expects a client to state its version before other requests; the answer itself is
    // unused and only freed later.
    const unsigned int version = xcb_xfixes_query_version(c, 5, 0).sequence;
    // Subscribing before asking for the owner leaves no gap: a change after the answer still
    // arrives as a notification.
    xcb_xfixes_select_selection_input(c, x_->root(), selection_, kOwnerChanges);
    const unsigned int owner = xcb_get_selection_owner(c, selection_).sequence;
    listener_ = x_->addListener([this](const xcb_generic_event_t* e) { handle(e); });
    // Notifications read in before the answer are older than it: it overrides them.
    x_->whenCaughtUp([this, watch = lifetime_.watch(), c, version, owner] {
        if (!watch.alive()) {
            xcb_discard_reply(c, version);
            xcb_discard_reply(c, owner);
            return;
        }
        std::free(answered(c, version));
        auto* reply = static_cast<xcb_get_selection_owner_reply_t*>(answered(c, owner));
        // No reply counts as no tray.
        setXembedTray(reply && reply->owner != XCB_NONE);
        std::free(reply);
    });
}

void X11TrayPresence::handle(const xcb_generic_event_t* event) {
    if (xfixesEvent_ < 0 ||
        (event->response_type & 0x7f) != xfixesEvent_ + XCB_XFIXES_SELECTION_NOTIFY)
        return;
    const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
    if (notify->selection != selection_) return;
    // The destroy and close subtypes give false whatever owner they carry.
    setXembedTray(notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER &&
                  notify->owner != XCB_NONE);
}

void X11TrayPresence::setXembedTray(bool present) {
    // An empty optional equals neither true nor false, so the first result is stored and announced
    // even when it is false; later repeats are dropped.
    if (xembedTray_ == present) return;
    xembedTray_ = present;
    Q_EMIT changed();
}

}  // namespace skimbolt
