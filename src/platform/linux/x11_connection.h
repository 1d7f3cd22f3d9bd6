#pragma once

#include <xcb/xcb.h>

#include <QByteArray>
#include <QObject>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QSocketNotifier;

namespace skimbolt {

// The source indication of EWMH requests: made on the user's behalf by a pager-like tool, so the
// window manager honours them rather than treating them as an application stealing focus.
inline constexpr uint32_t kEwmhSourcePager = 2;

// A bare connection to the display (DISPLAY when empty) and the root window of its default
// screen in *root; null, with nothing left open, without a usable display.
xcb_connection_t* connectToDisplay(const std::string& display, xcb_window_t* root);

// Qt's own connection to the display, where its windows live; null off X or before the
// application object exists.
xcb_connection_t* qtConnection();

// One connection to the X server, read on the thread that made it through the Qt event loop.
// Components on that thread share it: each adds a listener and sees every event.
class X11Connection : public QObject {
    Q_OBJECT
public:
    using Listener = std::function<void(const xcb_generic_event_t*)>;

    // The main thread's connection, made on first use; nothing without a usable display.
    static X11Connection* main();
    // A connection of its own to the given display (DISPLAY when empty).
    static std::unique_ptr<X11Connection> open(const std::string& display = {});
    // A connection of its own to DISPLAY, its greeting and first questions waited for on a
    // worker: `done` gets it on the main thread (null without a usable display), so the main
    // thread never waits for a busy server to let it in.
    static void openInBackground(std::function<void(std::unique_ptr<X11Connection>)> done);
    ~X11Connection() override;

    xcb_connection_t* connection() const { return connection_; }
    xcb_window_t root() const { return root_; }

    // The atom of a name, interned on first use.
    xcb_atom_t atom(const char* name);
    // Interns the names not yet known, all in one round trip.
    void internAtoms(std::initializer_list<const char*> names);
    // Adds events to what this connection selects on the root window.
    void selectRootEvents(uint32_t mask);

    int addListener(Listener listener);
    void removeListener(int id);
    // Hands every event already received to the listeners.
    void dispatchPending();
    // Runs `then` on this thread, from the event dispatch, once the server has answered every
    // request sent before this call: their replies are then read without waiting. Events read
    // in after the answers are handed on after `then`.
    void whenCaughtUp(std::function<void()> then);
    // Waits for the server's answers and runs every whenCaughtUp() work, also what that work
    // adds; for a reader's first read, whose users expect an answer from its start.
    void catchUp();

    // A current server timestamp, for requests that ask for the time of the user's action.
    // Waits for the server (a bounded wait), unless askServerTime() went out with requests
    // whose replies were taken since: the answer then came along with them. On another
    // thread than the connection's, or when the server does not answer, XCB_CURRENT_TIME.
    xcb_timestamp_t serverTime();
    // Asks for the server time without waiting or flushing; serverTime() takes the answer.
    void askServerTime();
    // Hands `then` a current server timestamp on this thread, from the event dispatch, once the
    // server has answered: the caller never waits. Replies to requests sent before this call
    // are in by then, and read without waiting.
    void whenServerTime(std::function<void(xcb_timestamp_t)> then);
    // The time of the key or button event being handed to the listeners now; 0 outside one.
    xcb_timestamp_t eventTime() const { return eventTime_; }
    void flush();
    // The request's error code, 0 when it succeeded.
    int check(xcb_void_cookie_t cookie);

    // The XKB extension on this connection: its first event code and the core keyboard.
    bool hasXkb() const { return xkbFirstEvent_ >= 0; }
    uint8_t xkbFirstEvent() const { return uint8_t(xkbFirstEvent_); }
    int32_t xkbDeviceId() const { return xkbDeviceId_; }

    // Reads a property of 32-bit values (atoms, windows, cardinals); nothing when it is unset.
    std::optional<std::vector<uint32_t>> cardinals(xcb_window_t window, xcb_atom_t property,
                                                   xcb_atom_t type);
    std::optional<uint32_t> cardinal(xcb_window_t window, xcb_atom_t property, xcb_atom_t type);
    // Reads a text property as its bytes and type; nothing when it is unset.
    std::optional<std::pair<std::string, xcb_atom_t>> bytes(xcb_window_t window,
                                                            xcb_atom_t property);
    // Sends a 32-bit client message to the root window the way the window manager listens.
    int sendRootMessage(xcb_window_t window, xcb_atom_t type, const std::vector<uint32_t>& data);
    // The same without waiting for the server's answer, and not yet flushed.
    void postRootMessage(xcb_window_t window, xcb_atom_t type, const std::vector<uint32_t>& data);
    // The same, its error to be read later with check() or checkAll().
    xcb_void_cookie_t queueRootMessage(xcb_window_t window, xcb_atom_t type,
                                       const std::vector<uint32_t>& data);
    // Broadcasts a startup-notification message ("new: ID=..."), in the 20-byte pieces window
    // managers read it in, from a window of this connection; not yet flushed.
    void postStartupMessage(const QByteArray& text);
    // The error codes of requests already sent, 0 for each that succeeded: one round trip for
    // all of them.
    std::vector<int> checkAll(const std::vector<xcb_void_cookie_t>& cookies);

private:
    // What is learned from the server before the connection is read: asked on the thread that
    // opens it.
    struct Greeting {
        xcb_connection_t* connection = nullptr;
        xcb_window_t root = 0;
        int xkbFirstEvent = -1;
        int32_t xkbDeviceId = -1;
    };
    static Greeting greet(const std::string& display);
    explicit X11Connection(const Greeting& greeting);
    void dispatch(xcb_generic_event_t* event);
    // Hands on the events already read in with replies; true when there were any.
    bool dispatchQueued();
    // Runs the whenCaughtUp() work whose answer came; true when any ran.
    bool takeAnswers();

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_window_t timeWindow_ = 0;
    uint32_t rootMask_ = 0;
    xcb_timestamp_t eventTime_ = 0;
    bool timeAsked_ = false;
    int xkbFirstEvent_ = -1;
    int32_t xkbDeviceId_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    std::unordered_map<std::string, xcb_atom_t> atoms_;
    std::map<int, Listener> listeners_;
    int nextListener_ = 1;
    std::deque<xcb_generic_event_t*> held_;  // read while waiting for the server time
    // whenCaughtUp() work by the sequence number of the request that marks its place.
    std::deque<std::pair<unsigned int, std::function<void()>>> answers_;
    bool takingAnswers_ = false;
    // whenServerTime() work by the sequence number of the property change that asks the time.
    std::deque<std::pair<unsigned int, std::function<void(xcb_timestamp_t)>>> timeWaiters_;
};

// A property read sent at once and its reply taken when first wanted, so reads sent together
// share one round trip. Nothing read when the property is unset or the window is gone.
class X11PropertyRead {
public:
    X11PropertyRead(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                    xcb_atom_t type, uint32_t longLength = 4096);
    ~X11PropertyRead();
    X11PropertyRead(const X11PropertyRead&) = delete;
    X11PropertyRead& operator=(const X11PropertyRead&) = delete;

    // A property of 32-bit values (atoms, windows, cardinals).
    std::optional<std::vector<uint32_t>> cardinals();
    std::optional<uint32_t> cardinal();
    // A text property as its bytes and type.
    std::optional<std::pair<std::string, xcb_atom_t>> bytes();
    // Whether the server answered at all (it does not for a window that is gone).
    bool answered();

private:
    xcb_get_property_reply_t* reply();

    xcb_connection_t* connection_;
    xcb_get_property_cookie_t cookie_;
    xcb_get_property_reply_t* reply_ = nullptr;
    bool taken_ = false;
};

}  // namespace skimbolt
