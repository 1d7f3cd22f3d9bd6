/*
 * Runs an xcb connection inside Qt's event loop: events are read when the socket becomes readable
 * and once more before the loop sleeps, then handed to the listeners. Work that waits for the
 * server stands in answers_, and questions about its time in timeWaiters_; both are matched by
 * request sequence. Events that serverTime() reads while it waits go to held_, which is emptied
 * before newer events are read, so their order is kept. These tables have no lock and belong to
 * the object's own thread. Property reads send their request when made and wait only when the
 * reply is wanted.
 */
#include "platform/linux/x11_connection.h"

#include <poll.h>
#include <xcb/xcbext.h>
#include <xkbcommon/xkbcommon-x11.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/main_thread.h"

namespace skimbolt {

namespace {
// xcb allocates events with malloc, so they must go back through free.
void freeEvent(xcb_generic_event_t* event) {
    std::free(event);
}
// The longest wait for the server's time; it answers within milliseconds when it answers.
constexpr std::chrono::milliseconds kServerTimeWait{200};
}  // namespace

X11Connection* X11Connection::main() {
    // Opened once: a failure leaves null here for good, and a connection that opened is never
    // deleted.
    static X11Connection* connection = open().release();
    return connection;
}

xcb_connection_t* qtConnection() {
    // Null without a GUI application or when Qt runs on something other than X11, such as Wayland.
    // The connection stays Qt's and must not be disconnected by the caller.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_connection_t* connectToDisplay(const std::string& display, xcb_window_t* root) {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber);
    // xcb_connect returns an object even when it fails, so the error has to be asked for, and the
    // failed connection still has to be disconnected to free it.
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        return nullptr;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    // The screen named by the display picks the root: ":0.1" gives 1, so one step is taken. A
    // number past the last screen runs rem down to 0, which counts as a failure.
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(c);
        return nullptr;
    }
    *root = screens.data->root;
    return c;
}

X11Connection::Greeting X11Connection::greet(const std::string& display) {
    Greeting greeting;
    greeting.connection = connectToDisplay(display, &greeting.root);
    if (!greeting.connection) return greeting;
    uint8_t xkbEvent = 0;
    // Without a suitable XKB extension the two XKB fields keep their initial values, and the
    // connection is used all the same.
    if (xkb_x11_setup_xkb_extension(
            greeting.connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &xkbEvent, nullptr)) {
        greeting.xkbFirstEvent = xkbEvent;
        greeting.xkbDeviceId = xkb_x11_get_core_keyboard_device_id(greeting.connection);
    }
    return greeting;
}

std::unique_ptr<X11Connection> X11Connection::open(const std::string& display) {
    const Greeting greeting = greet(display);
    if (!greeting.connection) return nullptr;
    return std::unique_ptr<X11Connection>(new X11Connection(greeting));
}

void X11Connection::openInBackground(std::function<void(std::unique_ptr<X11Connection>)> done) {
    // Closed wherever it is let go of untaken: on the worker, when the program ends first.
    struct Opened {
        Greeting greeting;
        ~Opened() {
            if (greeting.connection) xcb_disconnect(greeting.connection);
        }
    };
    // Connecting takes round trips, so it is done on a worker. The X11Connection is built only in
    // the later job, because its socket notifier belongs to the thread that creates it.
    QThreadPool::globalInstance()->start([done = std::move(done)]() mutable {
        auto opened = std::make_shared<Opened>();
        opened->greeting = greet({});
        onMain([done = std::move(done), opened] {
            // Emptying the holder passes ownership on; otherwise its destructor would close the
            // connection the new object uses.
            const Greeting greeting = std::exchange(opened->greeting, Greeting{});
            done(greeting.connection ? std::unique_ptr<X11Connection>(new X11Connection(greeting))
                                     : nullptr);
        });
    });
}

X11Connection::X11Connection(const Greeting& greeting)
    : connection_(greeting.connection),
      root_(greeting.root),
      xkbFirstEvent_(greeting.xkbFirstEvent),
      xkbDeviceId_(greeting.xkbDeviceId) {
    // A window of our own whose property changes tell the server's current time.
    timeWindow_ = xcb_generate_id(connection_);
    // The values must follow the order of the mask bits: first override-redirect, which keeps
    // window managers from handling the window, then the event mask.
    const uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, timeWindow_, root_, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_flush(connection_);

    notifier_ =
        new QSocketNotifier(xcb_get_file_descriptor(connection_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &X11Connection::dispatchPending);
    // Replies we wait for can carry events in with them, which leave the socket quiet; hand
    // those on before the loop sleeps, and let the loop go round once more when there were any.
    if (auto* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread())) {
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this, dispatcher] {
            if (dispatchQueued()) dispatcher->wakeUp();
        });
    }
}

X11Connection::~X11Connection() {
    // The work may hold replies still to be read on this connection.
    answers_.clear();
    // Waiters still in line are dropped without being called, as is the work in answers_.
    timeWaiters_.clear();
    for (auto* event : held_) freeEvent(event);
    if (connection_) xcb_disconnect(connection_);
}

xcb_atom_t X11Connection::atom(const char* name) {
    // A name costs a round trip the first time only. A failed request is not stored, so the next
    // call asks again.
    const auto found = atoms_.find(name);
    if (found != atoms_.end()) return found->second;
    const auto cookie = xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection_, cookie, nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    atoms_.emplace(name, atom);
    return atom;
}

void X11Connection::internAtoms(std::initializer_list<const char*> names) {
    // All requests go out before the first reply is read: ten unknown names cost about one round
    // trip, not ten.
    std::vector<std::pair<const char*, xcb_intern_atom_cookie_t>> asked;
    for (const char* name : names)
        if (!atoms_.count(name))
            asked.emplace_back(name,
                               xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name));
    for (const auto& [name, cookie] : asked) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection_, cookie, nullptr);
        if (!reply) continue;
        atoms_.emplace(name, reply->atom);
        std::free(reply);
    }
}

void X11Connection::selectRootEvents(uint32_t mask) {
    // The server keeps one mask per client and window, and setting it replaces the old one. The
    // masks are therefore added up: 0x1 and later 0x4 send 0x5, and a mask already covered sends
    // nothing.
    if ((rootMask_ | mask) == rootMask_) return;
    rootMask_ |= mask;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &rootMask_);
    xcb_flush(connection_);
}

int X11Connection::addListener(Listener listener) {
    const int id = nextListener_++;
    listeners_.emplace(id, std::move(listener));
    return id;
}

void X11Connection::removeListener(int id) {
    listeners_.erase(id);
}

void X11Connection::dispatch(xcb_generic_event_t* event) {
    // Key and button events carry the time of the user's action at one place.
    const uint8_t type = event->response_type & ~0x80;
    // Restored at the end, so the time of a user's action holds only while its event is handled,
    // and an event dispatched from within a listener gives the outer one its time back.
    const xcb_timestamp_t saved = eventTime_;
    // The range spans codes 2 to 5, key press to button release, which share one layout.
    if (type >= XCB_KEY_PRESS && type <= XCB_BUTTON_RELEASE)
        eventTime_ = reinterpret_cast<const xcb_key_press_event_t*>(event)->time;
    if (type == XCB_PROPERTY_NOTIFY && !timeWaiters_.empty()) {
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (notify->window == timeWindow_) {
            // Each waiter whose own question this answer follows: the time is after its call.
            const unsigned int answered = event->full_sequence;
            // The signed difference stays right when the counter wraps: a waiter at 0xFFFFFFFE and
            // an answer at 2 give 4. With waiters at 10 and 14, an answer at 12 serves the first
            // only.
            while (!timeWaiters_.empty() && int(answered - timeWaiters_.front().first) >= 0) {
                // Taken out of the queue before the call, so the callback may add a waiter of its
                // own.
                const auto then = std::move(timeWaiters_.front().second);
                timeWaiters_.pop_front();
                then(notify->time);
            }
        }
    }
    // A copy: a listener may add or remove listeners while it runs.
    const auto listeners = listeners_;
    for (const auto& [id, listener] : listeners) {
        // Skips a listener that an earlier one removed during this round. One added meanwhile is
        // not in the copy and starts with the next event.
        if (listeners_.count(id)) listener(event);
    }
    eventTime_ = saved;
    // The event ends here: a listener that needs its data later has to copy it.
    freeEvent(event);
}

void X11Connection::flush() {
    xcb_flush(connection_);
}

void X11Connection::dispatchPending() {
    if (!connection_) return;
    // Held events are older than those still to be read, so they go first. Each leaves the queue
    // before it is dispatched, so a nested call goes on with the next.
    while (!held_.empty()) {
        xcb_generic_event_t* event = held_.front();
        held_.pop_front();
        dispatch(event);
    }
    takeAnswers();
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        // Reading an event can bring replies in with it; work waiting for them runs before the
        // event is handed on.
        takeAnswers();
        dispatch(event);
    }
    takeAnswers();
    // A broken connection can leave its socket readable for good, and the notifier would then fire
    // without end.
    if (xcb_connection_has_error(connection_) && notifier_) notifier_->setEnabled(false);
}

void X11Connection::whenCaughtUp(std::function<void()> then) {
    // The server answers in order: the reply to a request sent last comes after every other.
    answers_.emplace_back(xcb_get_input_focus(connection_).sequence, std::move(then));
    // A request left in the output buffer gets no reply, and the work would wait until something
    // else flushed it.
    xcb_flush(connection_);
}

// Blocks until answers_ is empty, including work added by the work it runs. Called from inside
// such work it returns at once. On a broken connection the wait gives null and the work still
// runs.
void X11Connection::catchUp() {
    if (takingAnswers_) return;
    takingAnswers_ = true;
    while (!answers_.empty()) {
        std::free(xcb_wait_for_reply(connection_, answers_.front().first, nullptr));
        const std::function<void()> then = std::move(answers_.front().second);
        answers_.pop_front();
        then();
    }
    takingAnswers_ = false;
}

bool X11Connection::takeAnswers() {
    // Work that reads the connection while it runs would take the answers twice.
    if (takingAnswers_) return false;
    takingAnswers_ = true;
    bool any = false;
    while (!answers_.empty()) {
        void* reply = nullptr;
        // Replies come in order, so when the front one is not there yet, none behind it is. An
        // error in place of a reply counts as an answer too, with reply left null.
        if (!xcb_poll_for_reply(connection_, answers_.front().first, &reply, nullptr)) break;
        std::free(reply);
        const std::function<void()> then = std::move(answers_.front().second);
        // Removed before it runs, since the work may append to the queue.
        answers_.pop_front();
        then();
        any = true;
    }
    takingAnswers_ = false;
    return any;
}

bool X11Connection::dispatchQueued() {
    if (!connection_) return false;
    bool any = takeAnswers();
    while (!held_.empty()) {
        xcb_generic_event_t* event = held_.front();
        held_.pop_front();
        dispatch(event);
        any = true;
    }
    // Takes only what xcb has already read. Bytes still on the socket wake the loop through the
    // notifier.
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(connection_)) {
        takeAnswers();
        dispatch(event);
        any = true;
    }
    return any;
}

void X11Connection::askServerTime() {
    // Appending nothing leaves the property as it was, yet the server reports a change stamped
    // with its time. The request is not flushed here; serverTime() does that.
    xcb_change_property(connection_, XCB_PROP_MODE_APPEND, timeWindow_, atom("_SKIMBOLT_TIME"),
                        XCB_ATOM_STRING, 8, 0, nullptr);
    timeAsked_ = true;
}

void X11Connection::whenServerTime(std::function<void(xcb_timestamp_t)> then) {
    const xcb_void_cookie_t asked =
        xcb_change_property(connection_, XCB_PROP_MODE_APPEND, timeWindow_, atom("_SKIMBOLT_TIME"),
                            XCB_ATOM_STRING, 8, 0, nullptr);
    // This sequence is what dispatch() compares with the one in the property event.
    timeWaiters_.emplace_back(asked.sequence, std::move(then));
    xcb_flush(connection_);
}

xcb_timestamp_t X11Connection::serverTime() {
    // Another thread's connection: its events are read by its own thread, which may take the
    // answer first, and its tables are not guarded. Such a caller gets the current time.
    if (QThread::currentThread() != thread()) return XCB_CURRENT_TIME;
    const xcb_atom_t property = atom("_SKIMBOLT_TIME");
    // A question sent ahead by askServerTime() takes the place of a new one. The flag is then
    // cleared, so it spares one call only.
    if (!timeAsked_) askServerTime();
    timeAsked_ = false;
    xcb_flush(connection_);
    // A server that does not answer must not hold the caller for good.
    const auto deadline = std::chrono::steady_clock::now() + kServerTimeWait;
    for (;;) {
        xcb_generic_event_t* event = xcb_poll_for_event(connection_);
        if (!event) {
            if (xcb_connection_has_error(connection_)) break;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            // Sleeps for what is left of the wait: after 150 ms spent on other events, 50 ms.
            // Waking early does no harm, as the loop polls again and works out the rest anew.
            pollfd wait{xcb_get_file_descriptor(connection_), POLLIN, 0};
            ::poll(&wait, 1, int(left.count()));
            continue;
        }
        if ((event->response_type & ~0x80) == XCB_PROPERTY_NOTIFY) {
            const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (notify->window == timeWindow_ && notify->atom == property) {
                const xcb_timestamp_t time = notify->time;
                // Handed on later all the same: it may answer a whenServerTime() too.
                if (timeWaiters_.empty())
                    freeEvent(event);
                else
                    held_.push_back(event);
                return time;
            }
        }
        // Events of other kinds are set aside in order of arrival, so no listener runs in the
        // middle of the caller's work.
        held_.push_back(event);
    }
    // Reached when the connection broke or the wait ran out.
    return XCB_CURRENT_TIME;
}

// Waits for the server's verdict: 0 for success, the X error code for a refusal, -1 for a broken
// connection. The cookie must come from a checked request, since the error of an unchecked one
// arrives as an event instead.
int X11Connection::check(xcb_void_cookie_t cookie) {
    xcb_generic_error_t* error = xcb_request_check(connection_, cookie);
    if (!error) return xcb_connection_has_error(connection_) ? -1 : 0;
    const int code = error->error_code;
    std::free(error);
    return code;
}

std::vector<int> X11Connection::checkAll(const std::vector<xcb_void_cookie_t>& cookies) {
    std::vector<int> codes(cookies.size(), 0);
    // The last one first: once the server has answered it, it has answered every earlier one.
    for (size_t i = cookies.size(); i-- > 0;) codes[i] = check(cookies[i]);
    return codes;
}

// Sends the request and returns without waiting, so several reads made in a row share a round
// trip. The length counts units of four bytes.
X11PropertyRead::X11PropertyRead(xcb_connection_t* connection, xcb_window_t window,
                                 xcb_atom_t property, xcb_atom_t type, uint32_t longLength)
    : connection_(connection),
      cookie_(xcb_get_property(connection, 0, window, property, type, 0, longLength)) {}

X11PropertyRead::~X11PropertyRead() {
    // Without this, xcb would keep the unread reply for as long as the connection lives.
    if (!taken_) xcb_discard_reply(connection_, cookie_.sequence);
    std::free(reply_);
}

xcb_get_property_reply_t* X11PropertyRead::reply() {
    if (!taken_) {
        // A cookie can be redeemed once, so a failed read is remembered as null and not repeated.
        // The reply stays owned by this object, and the pointer is good only while it lives.
        reply_ = xcb_get_property_reply(connection_, cookie_, nullptr);
        taken_ = true;
    }
    return reply_;
}

bool X11PropertyRead::answered() {
    // True also for a property that is not set: the server then replies with no type. Null means
    // the request failed, for instance because the window is gone.
    return reply() != nullptr;
}

std::optional<std::vector<uint32_t>> X11PropertyRead::cardinals() {
    const xcb_get_property_reply_t* r = reply();
    // An unset property or items of another width give nothing, while a property that is set but
    // empty gives an empty vector.
    if (!r || r->type == XCB_ATOM_NONE || r->format != 32) return std::nullopt;
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(r));
    // The length is in bytes: 12 of them make 3 values.
    const int count = xcb_get_property_value_length(r) / 4;
    return std::vector<uint32_t>(values, values + count);
}

std::optional<uint32_t> X11PropertyRead::cardinal() {
    const auto values = cardinals();
    if (!values || values->empty()) return std::nullopt;
    return values->front();
}

std::optional<std::pair<std::string, xcb_atom_t>> X11PropertyRead::bytes() {
    const xcb_get_property_reply_t* r = reply();
    if (!r || r->type == XCB_ATOM_NONE || r->format != 8) return std::nullopt;
    const auto* text = static_cast<const char*>(xcb_get_property_value(r));
    // The type goes along because it tells the caller how the bytes are encoded.
    return std::pair(std::string(text, size_t(xcb_get_property_value_length(r))), r->type);
}

std::optional<std::vector<uint32_t>> X11Connection::cardinals(xcb_window_t window,
                                                              xcb_atom_t property,
                                                              xcb_atom_t type) {
    // Sends and waits in one expression, so each call costs a round trip; for many properties,
    // make the X11PropertyRead objects first and read them afterwards.
    return X11PropertyRead(connection_, window, property, type).cardinals();
}

std::optional<uint32_t> X11Connection::cardinal(xcb_window_t window, xcb_atom_t property,
                                                xcb_atom_t type) {
    return X11PropertyRead(connection_, window, property, type).cardinal();
}

std::optional<std::pair<std::string, xcb_atom_t>> X11Connection::bytes(xcb_window_t window,
                                                                       xcb_atom_t property) {
    // 16384 units of four bytes are 65536 bytes; a longer value is cut there.
    return X11PropertyRead(connection_, window, property, XCB_GET_PROPERTY_TYPE_ANY, 16384).bytes();
}

namespace {
xcb_client_message_event_t clientMessage(xcb_window_t window, xcb_atom_t type,
                                         const std::vector<uint32_t>& data) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    // The message has room for five values: further ones are dropped, and places not given stay
    // zero.
    for (size_t i = 0; i < data.size() && i < 5; ++i) message.data.data32[i] = data[i];
    return message;
}
// Window managers select these events on the root window, so messages sent with this mask reach
// them.
constexpr uint32_t kRootMessageMask =
    XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
}  // namespace

// The cookie belongs in check() or checkAll(), which lets several messages be queued and judged
// together.
xcb_void_cookie_t X11Connection::queueRootMessage(xcb_window_t window, xcb_atom_t type,
                                                  const std::vector<uint32_t>& data) {
    const xcb_client_message_event_t message = clientMessage(window, type, data);
    return xcb_send_event_checked(connection_, 0, root_, kRootMessageMask,
                                  reinterpret_cast<const char*>(&message));
}

// Sent unchecked, so a refusal turns up later among the events. Nothing is flushed here: the
// message may wait in the buffer until flush().
void X11Connection::postRootMessage(xcb_window_t window, xcb_atom_t type,
                                    const std::vector<uint32_t>& data) {
    const xcb_client_message_event_t message = clientMessage(window, type, data);
    xcb_send_event(connection_, 0, root_, kRootMessageMask,
                   reinterpret_cast<const char*>(&message));
}

void X11Connection::postStartupMessage(const QByteArray& text) {
    // The text with its terminating zero, the first piece of a kind of its own.
    const QByteArray bytes = text + '\0';
    xcb_atom_t type = atom("_NET_STARTUP_INFO_BEGIN");
    // A message carries 20 bytes: a text of 45 becomes 46 with its zero and goes out as 20, 20 and
    // 6, the rest of the last one staying zero.
    for (qsizetype at = 0; at < bytes.size(); at += 20) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 8;
        // The same window in each piece lets the receiver put the text together again.
        message.window = timeWindow_;
        message.type = type;
        std::memcpy(message.data.data8, bytes.constData() + at,
                    size_t(std::min<qsizetype>(20, bytes.size() - at)));
        xcb_send_event(connection_, 0, root_, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char*>(&message));
        type = atom("_NET_STARTUP_INFO");
    }
}

int X11Connection::sendRootMessage(xcb_window_t window, xcb_atom_t type,
                                   const std::vector<uint32_t>& data) {
    return check(queueRootMessage(window, type, data));
}

}  // namespace skimbolt
