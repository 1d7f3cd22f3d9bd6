#include "platform/linux/x11_window_access.h"

#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>

#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_desktop_permissions.h"
#include "platform/linux/x11_running_apps.h"
#include "platform/linux/x11_window_model.h"

namespace skimbolt {

namespace {
constexpr uint32_t kIconicState = 3;
constexpr uint32_t kAllDesktops = 0xFFFFFFFF;
}  // namespace

WindowAccess& WindowAccess::shared() {
    return X11WindowAccess::shared();
}

X11WindowAccess& X11WindowAccess::shared() {
    static X11WindowAccess* access = [] {
        auto* made = new X11WindowAccess(X11Connection::main(), &X11WindowModel::shared());
        // Asked at once, so that the first press finds the answer.
        made->whenTrustKnown([](bool) {});
        return made;
    }();
    return *access;
}

X11WindowAccess::X11WindowAccess(X11Connection* connection, const X11WindowModel* model)
    : x_(connection), model_(model) {
    // Every name the requests below use, at once rather than one round trip each.
    if (x_)
        x_->internAtoms({"_NET_CLIENT_LIST_STACKING",
                         "_NET_CLIENT_LIST",
                         "_NET_ACTIVE_WINDOW",
                         "_NET_WM_PID",
                         "_NET_WM_WINDOW_TYPE",
                         "_NET_WM_WINDOW_TYPE_DESKTOP",
                         "_NET_WM_WINDOW_TYPE_DOCK",
                         "_NET_WM_WINDOW_TYPE_TOOLBAR",
                         "_NET_WM_WINDOW_TYPE_MENU",
                         "_NET_WM_WINDOW_TYPE_UTILITY",
                         "_NET_WM_WINDOW_TYPE_SPLASH",
                         "_NET_WM_WINDOW_TYPE_DIALOG",
                         "_NET_WM_WINDOW_TYPE_NORMAL",
                         "_NET_WM_NAME",
                         "UTF8_STRING",
                         "_NET_WM_STATE",
                         "_NET_WM_STATE_HIDDEN",
                         "WM_STATE",
                         "WM_CHANGE_STATE",
                         "_NET_WM_DESKTOP",
                         "_NET_CURRENT_DESKTOP",
                         "_NET_NUMBER_OF_DESKTOPS",
                         "_NET_RESTACK_WINDOW",
                         "_NET_SUPPORTING_WM_CHECK",
                         "_SKIMBOLT_TIME"});
}

X11WindowAccess::~X11WindowAccess() {
    if (x_ && listener_) x_->removeListener(listener_);
}

namespace {

// What decides whether a window is a normal one, asked for together.
struct TypeReads {
    X11PropertyRead types, transientFor;
    TypeReads(X11Connection& x, xcb_window_t w)
        : types(x.connection(), w, x.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM),
          transientFor(x.connection(), w, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 1) {}

    std::optional<bool> standard(X11Connection& x) {
        const auto list = types.cardinals();
        if (list && !list->empty()) {
            // The first type the window names that the window manager standard knows decides.
            static const char* const kKnown[] = {
                "_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_WINDOW_TYPE_DOCK",
                "_NET_WM_WINDOW_TYPE_TOOLBAR", "_NET_WM_WINDOW_TYPE_MENU",
                "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_SPLASH",
                "_NET_WM_WINDOW_TYPE_DIALOG",  "_NET_WM_WINDOW_TYPE_NORMAL"};
            const xcb_atom_t normal = x.atom("_NET_WM_WINDOW_TYPE_NORMAL");
            for (const uint32_t type : *list) {
                for (const char* name : kKnown)
                    if (x.atom(name) == type) return type == normal;
            }
            return false;
        }
        // Without a type, a window that is nobody's transient is a normal one.
        if (!transientFor.answered()) return std::nullopt;
        const auto owner = transientFor.cardinals();
        return !owner || owner->empty();
    }
};

// Where a window is on the screen, asked for together.
struct FrameRead {
    xcb_connection_t* c;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t origin;
    bool taken = false;
    FrameRead(X11Connection& x, xcb_window_t w)
        : c(x.connection()),
          geometry(xcb_get_geometry(c, w)),
          origin(xcb_translate_coordinates(c, w, x.root(), 0, 0)) {}
    ~FrameRead() {
        if (taken) return;
        xcb_discard_reply(c, geometry.sequence);
        xcb_discard_reply(c, origin.sequence);
    }

    std::optional<QRect> frame() {
        if (taken) return std::nullopt;
        taken = true;
        auto* g = xcb_get_geometry_reply(c, geometry, nullptr);
        auto* o = xcb_translate_coordinates_reply(c, origin, nullptr);
        std::optional<QRect> result;
        if (g && o) result = QRect(o->dst_x, o->dst_y, g->width, g->height);
        std::free(g);
        std::free(o);
        return result;
    }
};

// What decides whether a window is minimised, asked for together.
struct StateReads {
    X11PropertyRead netState, wmState;
    xcb_get_window_attributes_cookie_t attributes;
    xcb_connection_t* c;
    bool attributesTaken = false;
    StateReads(X11Connection& x, xcb_window_t w)
        : netState(x.connection(), w, x.atom("_NET_WM_STATE"), XCB_ATOM_ATOM),
          wmState(x.connection(), w, x.atom("WM_STATE"), x.atom("WM_STATE")),
          attributes(xcb_get_window_attributes(x.connection(), w)),
          c(x.connection()) {}
    ~StateReads() {
        if (!attributesTaken) xcb_discard_reply(c, attributes.sequence);
    }

    std::optional<bool> minimized(X11Connection& x) {
        if (const auto states = netState.cardinals()) {
            const xcb_atom_t hidden = x.atom("_NET_WM_STATE_HIDDEN");
            return std::find(states->begin(), states->end(), hidden) != states->end();
        }
        if (const auto state = wmState.cardinal()) return *state == kIconicState;
        // A window that is gone answers no property at all; one without state is not minimised.
        attributesTaken = true;
        auto* reply = xcb_get_window_attributes_reply(c, attributes, nullptr);
        if (!reply) return std::nullopt;
        std::free(reply);
        return false;
    }
};

// What the focus requests depend on, asked for together.
struct FocusReads {
    X11PropertyRead desktop, current, active;
    FocusReads(X11Connection& x, xcb_window_t w)
        : desktop(x.connection(), w, x.atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 1),
          current(x.connection(), x.root(), x.atom("_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL, 1),
          active(x.connection(), x.root(), x.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 1) {}
};

// The focus requests, sent in one flush; their errors are read after, once they are on their way.
struct FocusSent {
    std::vector<xcb_void_cookie_t> cookies;
    bool switchDesktop = false;

    FocusSent(X11Connection& x, xcb_window_t w, FocusReads& reads, xcb_timestamp_t time) {
        const auto desktop = reads.desktop.cardinal();
        const auto current = reads.current.cardinal();
        const xcb_window_t active = reads.active.cardinal().value_or(XCB_WINDOW_NONE);
        switchDesktop = desktop && current && *desktop != kAllDesktops && *desktop != *current;
        // Front: the desktop the window lives on becomes the current one.
        if (switchDesktop)
            cookies.push_back(
                x.queueRootMessage(x.root(), x.atom("_NET_CURRENT_DESKTOP"), {*desktop, time}));
        // Main: on top of its application's other windows.
        cookies.push_back(
            x.queueRootMessage(w, x.atom("_NET_RESTACK_WINDOW"),
                               {kEwmhSourcePager, XCB_WINDOW_NONE, XCB_STACK_MODE_ABOVE}));
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        cookies.push_back(
            xcb_configure_window_checked(x.connection(), w, XCB_CONFIG_WINDOW_STACK_MODE, &above));
        cookies.push_back(
            x.queueRootMessage(w, x.atom("_NET_ACTIVE_WINDOW"), {kEwmhSourcePager, time, active}));
        x.flush();
    }

    WindowAccess::FocusResults results(const std::vector<int>& codes) const {
        WindowAccess::FocusResults results;
        const size_t first = switchDesktop ? 1 : 0;
        if (switchDesktop) results.front = codes[0];
        results.main = codes[first];
        results.raise = codes[first + 1];
        results.focus = codes[first + 2];
        return results;
    }
};

// Asks every window's reads at once, for one round trip in all: the function returned takes the
// answers, each window's by `take`, in the windows' order (defaults without a connection).
template <typename Reads, typename Take>
auto askEach(X11Connection* x, const std::vector<WindowId>& windows, Take take) {
    using Result = decltype(take(std::declval<Reads&>(), *x));
    if (!x)
        return std::function<std::vector<Result>()>(
            [count = windows.size()] { return std::vector<Result>(count); });
    auto reads = std::make_shared<std::vector<std::unique_ptr<Reads>>>();
    reads->reserve(windows.size());
    for (const WindowId w : windows) reads->push_back(std::make_unique<Reads>(*x, xcb_window_t(w)));
    return std::function<std::vector<Result>()>([x, reads, take] {
        std::vector<Result> result;
        result.reserve(reads->size());
        for (const auto& read : *reads) result.push_back(take(*read, *x));
        return result;
    });
}

}  // namespace

bool X11WindowAccess::isTrusted() {
    if (!x_ || DesktopPermissions::underWayland()) return false;
    // Asked on this connection, and again only once the window manager is replaced or gone:
    // every window operation checks it, and a connection of its own each time costs more
    // than the operation.
    if (trusted_) return *trusted_;
    // The main thread never waits for the server's answers: they are asked for, and until
    // they come what was known before stands (a desktop that had what window control needs
    // keeps it across a change of window manager, mostly).
    if (lastTrusted_ && QCoreApplication::instance() &&
        QThread::currentThread() == QCoreApplication::instance()->thread()) {
        whenTrustKnown([](bool) {});
        return *lastTrusted_;
    }
    watchWindowManager();
    trusted_ = DesktopPermissions::controlGapOn(x_->connection(), x_->root()) == ControlGap::none;
    lastTrusted_ = trusted_;
    return *trusted_;
}

void X11WindowAccess::watchWindowManager(std::optional<xcb_window_t> known) {
    if (!listener_) {
        x_->selectRootEvents(XCB_EVENT_MASK_PROPERTY_CHANGE);
        const xcb_atom_t check = x_->atom("_NET_SUPPORTING_WM_CHECK");
        listener_ = x_->addListener([this, check](const xcb_generic_event_t* event) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_PROPERTY_NOTIFY) {
                const auto* changed = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                if (changed->window == x_->root() && changed->atom == check) windowManagerChanged();
            } else if (type == XCB_DESTROY_NOTIFY) {
                const auto* gone = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
                if (gone->window != XCB_WINDOW_NONE && gone->window == managerWindow_)
                    windowManagerChanged();
            }
        });
    }
    // A window manager that ends leaves its window's name on the root: its window's end says so.
    managerWindow_ =
        known ? *known : DesktopPermissions::windowManagerCheckWindow(x_->connection(), x_->root());
    if (managerWindow_ != XCB_WINDOW_NONE) {
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(x_->connection(), managerWindow_, XCB_CW_EVENT_MASK, &mask);
    }
}

void X11WindowAccess::whenTrustKnown(std::function<void(bool)> then) {
    if (!x_ || DesktopPermissions::underWayland() || trusted_) {
        then(isTrusted());
        return;
    }
    trustWaiters_.push_back(std::move(then));
    if (trustWaiters_.size() > 1) return;  // already asked
    // The same questions as isTrusted()'s, sent together and read as their answers come in
    // with the events: on a busy server they take longer than the screen may wait.
    xcb_connection_t* c = x_->connection();
    xcb_prefetch_extension_data(c, &xcb_test_id);
    xcb_prefetch_extension_data(c, &xcb_input_id);
    const xcb_atom_t check = x_->atom("_NET_SUPPORTING_WM_CHECK");
    auto root = std::make_shared<X11PropertyRead>(c, x_->root(), check, XCB_ATOM_WINDOW, 1);
    x_->whenCaughtUp([this, watch = lifetime_.watch(), c, check, root] {
        if (!watch.alive()) return;
        const xcb_window_t manager = root->cardinal().value_or(XCB_WINDOW_NONE);
        if (!DesktopPermissions::hasExtension(c, &xcb_test_id) ||
            !DesktopPermissions::hasExtension(c, &xcb_input_id) || manager == XCB_WINDOW_NONE) {
            trustLearned(false, manager);
            return;
        }
        auto own = std::make_shared<X11PropertyRead>(c, manager, check, XCB_ATOM_WINDOW, 1);
        const xcb_input_xi_query_version_cookie_t version = xcb_input_xi_query_version(c, 2, 0);
        x_->whenCaughtUp([this, watch, c, manager, own, version] {
            if (!watch.alive()) return;
            std::unique_ptr<xcb_input_xi_query_version_reply_t, decltype(&std::free)> reply(
                xcb_input_xi_query_version_reply(c, version, nullptr), &std::free);
            trustLearned(reply && reply->major_version >= 2 && own->cardinal() == manager, manager);
        });
    });
    x_->flush();
}

void X11WindowAccess::windowManagerChanged() {
    trusted_.reset();
    // Asked again now, without waiting: the next press finds the answer.
    whenTrustKnown([](bool) {});
}

void X11WindowAccess::trustLearned(bool trusted, xcb_window_t managerWindow) {
    if (!trusted_) {
        watchWindowManager(managerWindow);
        trusted_ = trusted;
        lastTrusted_ = trusted;
    }
    const std::vector<std::function<void(bool)>> waiting = std::move(trustWaiters_);
    trustWaiters_.clear();
    for (const auto& then : waiting) then(*trusted_);
}

std::optional<std::vector<xcb_window_t>> X11WindowAccess::clientsFrontToBack() {
    if (!x_) return std::nullopt;
    X11PropertyRead stacking(x_->connection(), x_->root(), x_->atom("_NET_CLIENT_LIST_STACKING"),
                             XCB_ATOM_WINDOW);
    X11PropertyRead mapping(x_->connection(), x_->root(), x_->atom("_NET_CLIENT_LIST"),
                            XCB_ATOM_WINDOW);
    auto list = stacking.cardinals();
    if (!list) list = mapping.cardinals();
    if (!list) return std::nullopt;
    std::reverse(list->begin(), list->end());  // the property lists bottom to top
    return std::vector<xcb_window_t>(list->begin(), list->end());
}

xcb_window_t X11WindowAccess::activeWindow() {
    if (!x_) return XCB_WINDOW_NONE;
    return x_->cardinal(x_->root(), x_->atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW).value_or(0);
}

std::optional<std::vector<WindowId>> X11WindowAccess::windows(pid_t pid) {
    const auto clients = clientsFrontToBack();
    if (!clients) return std::nullopt;
    const xcb_atom_t pidAtom = x_->atom("_NET_WM_PID");
    std::vector<std::unique_ptr<X11PropertyRead>> pids;
    pids.reserve(clients->size());
    for (const xcb_window_t w : *clients)
        pids.push_back(
            std::make_unique<X11PropertyRead>(x_->connection(), w, pidAtom, XCB_ATOM_CARDINAL, 1));
    std::vector<WindowId> result;
    for (size_t i = 0; i < clients->size(); ++i)
        if (pids[i]->cardinal() == uint32_t(pid)) result.push_back((*clients)[i]);
    return result;
}

const X11WindowModel* X11WindowAccess::caughtUpModel() const {
    return model_ && model_->caughtUp() ? model_ : nullptr;
}

std::optional<std::vector<WindowId>> X11WindowAccess::applicationWindows(const RunningApp& app) {
    if (const X11WindowModel* model = caughtUpModel()) {
        std::vector<WindowId> result;
        for (const X11WindowModel::Window* window : model->windowsOfApplication(app))
            result.push_back(window->id);
        return result;
    }
    const auto clients = clientsFrontToBack();
    if (!clients) return std::nullopt;
    const xcb_atom_t pidAtom = x_->atom("_NET_WM_PID");
    std::vector<std::unique_ptr<X11PropertyRead>> pids;
    std::vector<std::unique_ptr<X11PropertyRead>> classes;
    pids.reserve(clients->size());
    classes.reserve(clients->size());
    for (const xcb_window_t w : *clients) {
        pids.push_back(
            std::make_unique<X11PropertyRead>(x_->connection(), w, pidAtom, XCB_ATOM_CARDINAL, 1));
        classes.push_back(std::make_unique<X11PropertyRead>(x_->connection(), w, XCB_ATOM_WM_CLASS,
                                                            XCB_GET_PROPERTY_TYPE_ANY, 256));
    }
    // Each other process is described once: its desktop entry decides.
    std::map<pid_t, bool> same;
    std::vector<WindowId> result;
    for (size_t i = 0; i < clients->size(); ++i) {
        const auto pid = pids[i]->cardinal();
        const auto classBytes = classes[i]->bytes();
        if (!pid || *pid == 0) continue;
        auto known = same.find(pid_t(*pid));
        if (known == same.end()) {
            bool member = pid_t(*pid) == app.pid;
            if (!member) {
                const auto [instance, windowClass] =
                    X11RunningApps::splitWmClass(classBytes ? classBytes->first : std::string());
                member = X11RunningApps::describe(pid_t(*pid), windowClass, instance)
                             .isSameApplication(app);
            }
            known = same.emplace(pid_t(*pid), member).first;
        }
        if (known->second) result.push_back((*clients)[i]);
    }
    return result;
}

std::optional<bool> X11WindowAccess::isStandard(WindowId window) {
    if (!x_) return std::nullopt;
    return TypeReads(*x_, xcb_window_t(window)).standard(*x_);
}

std::optional<QString> X11WindowAccess::title(WindowId window) {
    if (!x_) return std::nullopt;
    return X11RunningApps::windowTitle(*x_, xcb_window_t(window));
}

std::optional<QRect> X11WindowAccess::frame(WindowId window) {
    if (!x_) return std::nullopt;
    return FrameRead(*x_, xcb_window_t(window)).frame();
}

std::vector<WindowAccess::Facts> X11WindowAccess::facts(const std::vector<WindowId>& windows) {
    if (!x_) return WindowAccess::facts(windows);
    if (const X11WindowModel* model = caughtUpModel()) {
        // As the model keeps them, when it knows every one.
        std::vector<Facts> known;
        for (const WindowId id : windows) {
            const X11WindowModel::Window* window = model->window(xcb_window_t(id));
            if (!window) break;
            known.push_back(Facts{window->standard, window->title, window->frame});
        }
        if (known.size() == windows.size()) return known;
    }
    return askFacts(windows)();
}

std::function<std::vector<WindowAccess::Facts>()> X11WindowAccess::askFacts(
    const std::vector<WindowId>& windows) {
    struct Reads {
        Reads(X11Connection& x, xcb_window_t w) : type(x, w), title(x, w), frame(x, w) {}
        TypeReads type;
        X11RunningApps::TitleRead title;
        FrameRead frame;
    };
    return askEach<Reads>(x_, windows, [](Reads& read, X11Connection& x) {
        return Facts{read.type.standard(x), read.title.title(), read.frame.frame()};
    });
}

std::vector<X11WindowAccess::Kind> X11WindowAccess::kinds(const std::vector<WindowId>& windows) {
    return askKinds(windows)();
}

std::function<std::vector<X11WindowAccess::Kind>()> X11WindowAccess::askKinds(
    const std::vector<WindowId>& windows) {
    struct Reads {
        Reads(X11Connection& x, xcb_window_t w) : type(x, w), state(x, w) {}
        TypeReads type;
        StateReads state;
    };
    return askEach<Reads>(x_, windows, [](Reads& read, X11Connection& x) {
        return Kind{read.type.standard(x), read.state.minimized(x)};
    });
}

std::optional<bool> X11WindowAccess::isMinimized(WindowId window) {
    if (!x_) return std::nullopt;
    return StateReads(*x_, xcb_window_t(window)).minimized(*x_);
}

int X11WindowAccess::setMinimized(WindowId window, bool minimized) {
    if (!x_) return kNoDisplay;
    const auto w = xcb_window_t(window);
    if (minimized) return x_->sendRootMessage(w, x_->atom("WM_CHANGE_STATE"), {kIconicState});
    // Mapping an iconic window asks the window manager to bring it back (ICCCM 4.1.4).
    return x_->check(xcb_map_window_checked(x_->connection(), w));
}

bool X11WindowAccess::postMinimize(WindowId window) {
    if (!x_) return false;
    x_->postRootMessage(xcb_window_t(window), x_->atom("WM_CHANGE_STATE"), {kIconicState});
    x_->flush();
    return !xcb_connection_has_error(x_->connection());
}

std::optional<WindowId> X11WindowAccess::focusedWindow(pid_t pid) {
    if (!x_) return std::nullopt;
    const xcb_window_t active = activeWindow();
    if (active == XCB_WINDOW_NONE) return std::nullopt;
    const auto owner = X11RunningApps::windowPid(*x_, active);
    if (!owner || *owner != pid) return std::nullopt;
    return WindowId(active);
}

std::optional<WindowId> X11WindowAccess::mainWindow(pid_t pid) {
    const auto list = windows(pid);
    if (!list) return std::nullopt;
    // Every window's type and state asked for at once.
    std::vector<std::unique_ptr<TypeReads>> types;
    std::vector<std::unique_ptr<StateReads>> states;
    for (const WindowId w : *list) {
        types.push_back(std::make_unique<TypeReads>(*x_, xcb_window_t(w)));
        states.push_back(std::make_unique<StateReads>(*x_, xcb_window_t(w)));
    }
    for (size_t i = 0; i < list->size(); ++i) {
        if (types[i]->standard(*x_).value_or(false) && !states[i]->minimized(*x_).value_or(true))
            return (*list)[i];
    }
    return std::nullopt;
}

WindowAccess::FocusResults X11WindowAccess::focusWindow(pid_t pid, WindowId window) {
    Q_UNUSED(pid);
    if (!x_) return {kNoDisplay, kNoDisplay, kNoDisplay, kNoDisplay};
    const auto w = xcb_window_t(window);
    // The time of the key press being handled, else the server's, asked along with the reads.
    xcb_timestamp_t time = x_->eventTime();
    if (!time) x_->askServerTime();
    FocusReads reads(*x_, w);
    x_->flush();
    if (!time) time = x_->serverTime();
    const FocusSent sent(*x_, w, reads, time);
    return sent.results(x_->checkAll(sent.cookies));
}

void X11WindowAccess::focusWindowThen(pid_t pid, WindowId window,
                                      std::function<void(FocusResults)> then) {
    Q_UNUSED(pid);
    if (!x_) {
        then({kNoDisplay, kNoDisplay, kNoDisplay, kNoDisplay});
        return;
    }
    X11Connection* x = x_;
    const auto w = xcb_window_t(window);
    auto reads = std::make_shared<FocusReads>(*x, w);
    auto send = [x, w, reads, then = std::move(then)](xcb_timestamp_t time) {
        auto sent = std::make_shared<FocusSent>(*x, w, *reads, time);
        // Their errors are in once the server has caught up with them: read without waiting.
        x->whenCaughtUp([x, sent, then] { then(sent->results(x->checkAll(sent->cookies))); });
    };
    // The time of the key press being handled, else the server's: its answer comes after the
    // reads', so both are in when it is handed on.
    if (const xcb_timestamp_t pressed = x->eventTime())
        x->whenCaughtUp([send = std::move(send), pressed] { send(pressed); });
    else
        x->whenServerTime(std::move(send));
}

void X11WindowAccess::whenMinimizedKnown(WindowId window,
                                         std::function<void(std::optional<bool>)> then) {
    if (!x_) {
        then(std::nullopt);
        return;
    }
    auto reads = std::make_shared<StateReads>(*x_, xcb_window_t(window));
    x_->whenCaughtUp([x = x_, reads, then = std::move(then)] { then(reads->minimized(*x)); });
}

void X11WindowAccess::unminimizeThen(WindowId window, std::function<void(int)> then) {
    if (!x_) {
        then(kNoDisplay);
        return;
    }
    // Mapping an iconic window asks the window manager to bring it back (ICCCM 4.1.4). Its error,
    // if any, is in once the server has caught up, and read then without a round trip.
    const xcb_void_cookie_t cookie = xcb_map_window_checked(x_->connection(), xcb_window_t(window));
    x_->whenCaughtUp([x = x_, cookie, then = std::move(then)] { then(x->check(cookie)); });
}

namespace {

// Whether the processes show windows of one application, as the window model knows them.
bool sameApplication(const X11WindowModel* model, pid_t a, pid_t b) {
    if (!model || !model->caughtUp()) return false;
    const auto applicationOf = [model](pid_t pid) -> std::optional<RunningApp> {
        const auto windows = model->windowsOf(pid);
        return windows.empty() ? std::nullopt : model->applicationOf(windows.front()->id);
    };
    const auto first = applicationOf(a), second = applicationOf(b);
    return first && second && first->isSameApplication(*second);
}

}  // namespace

void X11WindowAccess::whenFocusedKnown(
    pid_t pid, std::function<void(std::optional<WindowId>, std::optional<QString>)> then) {
    if (!x_) {
        then(std::nullopt, std::nullopt);
        return;
    }
    // The same questions as focusedWindow() and mainWindow(), each step's sent together and read
    // as the server answers: the active window and the client list, then their owners, then
    // the process's windows' kinds.
    X11Connection* x = x_;
    xcb_connection_t* c = x->connection();
    auto active = std::make_shared<X11PropertyRead>(c, x->root(), x->atom("_NET_ACTIVE_WINDOW"),
                                                    XCB_ATOM_WINDOW, 1);
    auto stacking = std::make_shared<X11PropertyRead>(
        c, x->root(), x->atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    auto mapping = std::make_shared<X11PropertyRead>(c, x->root(), x->atom("_NET_CLIENT_LIST"),
                                                     XCB_ATOM_WINDOW);
    using Then = std::function<void(std::optional<WindowId>, std::optional<QString>)>;
    auto done = std::make_shared<Then>(std::move(then));
    const X11WindowModel* model = model_;
    x->whenCaughtUp([x, c, pid, active, stacking, mapping, done, model] {
        const xcb_window_t focused = active->cardinal().value_or(XCB_WINDOW_NONE);
        auto listed = stacking->cardinals();
        if (!listed) listed = mapping->cardinals();
        // Front to back: the property lists bottom to top.
        auto clients = std::make_shared<std::vector<xcb_window_t>>(
            listed ? std::vector<xcb_window_t>(listed->rbegin(), listed->rend())
                   : std::vector<xcb_window_t>{});
        const xcb_atom_t pidAtom = x->atom("_NET_WM_PID");
        struct Owners {
            std::vector<std::unique_ptr<X11PropertyRead>> pids;
            std::unique_ptr<X11PropertyRead> focusedPid;
            std::unique_ptr<X11RunningApps::TitleRead> focusedTitle;
        };
        auto owners = std::make_shared<Owners>();
        if (focused != XCB_WINDOW_NONE) {
            owners->focusedPid =
                std::make_unique<X11PropertyRead>(c, focused, pidAtom, XCB_ATOM_CARDINAL, 1);
            owners->focusedTitle = std::make_unique<X11RunningApps::TitleRead>(*x, focused);
        }
        for (const xcb_window_t w : *clients)
            owners->pids.push_back(
                std::make_unique<X11PropertyRead>(c, w, pidAtom, XCB_ATOM_CARDINAL, 1));
        x->whenCaughtUp([x, pid, focused, clients, owners, done, model] {
            // The focused window of another process of the application (a terminal's other
            // window) is the application's focused window.
            const std::optional<uint32_t> focusedOwner =
                owners->focusedPid ? owners->focusedPid->cardinal() : std::nullopt;
            if (focusedOwner && (*focusedOwner == uint32_t(pid) ||
                                 sameApplication(model, pid_t(*focusedOwner), pid))) {
                (*done)(WindowId(focused), owners->focusedTitle->title());
                return;
            }
            // Its front window that is a standard one and not minimised.
            struct Candidate {
                xcb_window_t id;
                TypeReads type;
                StateReads state;
                X11RunningApps::TitleRead title;
                Candidate(X11Connection& x, xcb_window_t w)
                    : id(w), type(x, w), state(x, w), title(x, w) {}
            };
            auto candidates = std::make_shared<std::vector<std::unique_ptr<Candidate>>>();
            for (size_t i = 0; i < clients->size(); ++i)
                if (owners->pids[i]->cardinal() == uint32_t(pid))
                    candidates->push_back(std::make_unique<Candidate>(*x, (*clients)[i]));
            if (candidates->empty()) {
                (*done)(std::nullopt, std::nullopt);
                return;
            }
            x->whenCaughtUp([x, candidates, done] {
                for (const auto& candidate : *candidates) {
                    if (candidate->type.standard(*x).value_or(false) &&
                        !candidate->state.minimized(*x).value_or(true)) {
                        (*done)(WindowId(candidate->id), candidate->title.title());
                        return;
                    }
                }
                (*done)(std::nullopt, std::nullopt);
            });
        });
    });
}

}  // namespace skimbolt
