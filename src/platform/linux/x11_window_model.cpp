/*
 * Keeps a local picture of the managed windows, their order, the active window and the desktops,
 * so that most questions are answered from memory. The constructor subscribes to root changes and
 * makes the first reads; from then on handleEvent() picks the read that matches each change. A
 * read sends its requests at once and stores the answers later through whenAnswered(), so the
 * state may have moved on in between and is looked up afresh. readClientLists() decides which
 * windows belong, and adopt() fills in the new ones. windows_ is keyed by window and apps_ by pid,
 * and an id can be in the lists before its entry exists.
 */
#include "platform/linux/x11_window_model.h"

#include <QPointer>
#include <algorithm>
#include <memory>
#include <unordered_set>

#include "platform/application_index.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_running_apps.h"
#include "platform/linux/x11_window_access.h"
#include "platform/window_list.h"

namespace skimbolt {

// Created on first use and never deleted, so the reference stays valid while the program shuts
// down.
X11WindowModel& X11WindowModel::shared() {
    static X11WindowModel* model =
        new X11WindowModel(X11Connection::main(), ApplicationIndex::shared());
    return *model;
}

X11WindowModel::X11WindowModel(X11Connection* connection, ApplicationIndex& applications,
                               QObject* parent)
    : QObject(parent), x_(connection), applications_(applications) {
    // Without a display nothing is subscribed or read, and the lists stay empty.
    if (!x_) return;
    // Selected before the first reads, so a change made after an answer was given is still
    // reported and read again.
    x_->selectRootEvents(XCB_EVENT_MASK_PROPERTY_CHANGE);
    listener_ = x_->addListener([this](const xcb_generic_event_t* e) { handleEvent(e); });
    // New desktop entries may name processes that ran unnamed, or name them otherwise.
    connect(&applications_, &ApplicationIndex::changed, this, &X11WindowModel::describeAll);
    // Read at once, so the model answers from its start; later reads never wait.
    readClientLists();
    readActiveWindow();
    readDesktops();
    x_->catchUp();
}

X11WindowModel::~X11WindowModel() {
    // The listener holds a bare `this` and must go before the model does. Answers still on their
    // way are covered by the guard in whenAnswered().
    if (x_) x_->removeListener(listener_);
}

// Both lists run from the back, or the oldest, to the front, hence the reverse walk. Ids without
// an entry yet are skipped: a stacking order of 5, 9, 7 with 9 still unanswered gives 7, 5. The
// pointers lead into windows_, so do not keep them past the next dispatch of events, which may
// erase or replace entries.
std::vector<const X11WindowModel::Window*> X11WindowModel::windowsFrontToBack() const {
    std::vector<const Window*> result;
    const auto& order = stacking_.empty() ? clients_ : stacking_;
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (const Window* w = window(*it)) result.push_back(w);
    return result;
}

std::vector<const X11WindowModel::Window*> X11WindowModel::windowsOf(pid_t pid) const {
    std::vector<const Window*> result;
    for (const Window* w : windowsFrontToBack())
        if (w->pid == pid) result.push_back(w);
    return result;
}

// Gathers windows across processes. A window of pid 52 belongs to an app with pid 40 when its
// description counts as the same application, while an equal pid is enough by itself. Windows with
// no known pid are left out, as they cannot be described.
std::vector<const X11WindowModel::Window*> X11WindowModel::windowsOfApplication(
    const RunningApp& app) const {
    std::vector<const Window*> result;
    for (const Window* w : windowsFrontToBack()) {
        if (w->pid <= 0) continue;
        const auto described = apps_.find(w->pid);
        const bool member = w->pid == app.pid ||
                            (described != apps_.end() ? described->second.isSameApplication(app)
                                                      : describe(*w).isSameApplication(app));
        if (member) result.push_back(w);
    }
    return result;
}

const X11WindowModel::Window* X11WindowModel::window(xcb_window_t id) const {
    const auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : &it->second;
}

// Looks in the listed windows first, then in the active window that was named before being listed,
// and asks the server last.
std::optional<RunningApp> X11WindowModel::applicationOf(xcb_window_t id) const {
    const Window* w = window(id);
    if (!w && unlisted_ && unlisted_->id == id) w = &*unlisted_;
    if (!w) {
        // Neither listed nor active: asked directly.
        if (!x_ || id == XCB_WINDOW_NONE) return std::nullopt;
        return X11RunningApps::forWindow(*x_, id);
    }
    if (w->pid <= 0) return std::nullopt;
    const auto app = apps_.find(w->pid);
    // The description in apps_ is preferred, so that all windows of one process give the same
    // answer.
    if (app != apps_.end()) return app->second;
    return describe(*w);
}

// Walks clients_ rather than apps_ to keep the window manager's list order. The set lets through
// the first window of each pid, so pids 40, 52, 40 give two applications.
std::vector<RunningApp> X11WindowModel::runningApplications() const {
    std::vector<RunningApp> result;
    std::unordered_set<pid_t> seen;
    for (const xcb_window_t id : clients_) {
        const Window* w = window(id);
        if (!w || w->pid <= 0 || !seen.insert(w->pid).second) continue;
        const auto app = apps_.find(w->pid);
        result.push_back(app != apps_.end() ? app->second : describe(*w));
    }
    return result;
}

// What is unknown counts as here: a window manager without desktops, or a window that names none,
// hides nothing. With desktop 1 current, a window on 1 or on all desktops passes and one on 0 does
// not.
bool X11WindowModel::onCurrentDesktop(const Window& window) const {
    return !currentDesktop_ || !window.desktop || *window.desktop == *currentDesktop_ ||
           *window.desktop == kAllDesktops;
}

RunningApp X11WindowModel::describe(const Window& window) const {
    return X11RunningApps::describe(window.pid, window.wmClass, window.wmInstance);
}

// Starts afresh, because descriptions made from the former desktop entries may be wrong. The first
// listed window with an entry describes its pid, and later windows of that pid are passed over.
void X11WindowModel::describeAll() {
    apps_.clear();
    for (const xcb_window_t id : clients_) {
        const Window* w = window(id);
        if (w && w->pid > 0 && !apps_.count(w->pid)) apps_.emplace(w->pid, describe(*w));
    }
}

void X11WindowModel::whenAnswered(std::function<void()> apply) {
    // The questions just sent are answered once the server has caught up with them: read then,
    // from the event dispatch, the main thread never waits for them.
    QPointer<X11WindowModel> self(this);
    // The functions passed in hold a bare `this`. The QPointer turns null when the model is
    // destroyed, so an answer that comes after that is dropped. Requests must be sent before this
    // call, or catching up would not cover them.
    x_->whenCaughtUp([self, apply = std::move(apply)] {
        if (self) apply();
    });
}

// Both halves of the kind are asked, but `state` picks the one stored: true for minimised, false
// for standard. An answer that could not be had is stored as false.
void X11WindowModel::readKinds(xcb_window_t id, bool state) {
    // The access object lives for this statement only; the function it returns may outlive it.
    auto kinds = X11WindowAccess(x_).askKinds({WindowId(id)});
    whenAnswered([this, id, state, kinds = std::move(kinds)] {
        const X11WindowAccess::Kind kind = kinds().front();
        // Found again by id, since the window may have been destroyed or unlisted while the answer
        // was coming.
        const auto it = windows_.find(id);
        if (it == windows_.end()) return;
        if (state)
            it->second.minimized = kind.minimized.value_or(false);
        else
            it->second.standard = kind.standard.value_or(false);
    });
}

// Title and frame are always refreshed together, so a move also renews the title. A missing answer
// replaces the old value instead of leaving it in place.
void X11WindowModel::readFacts(xcb_window_t id) {
    auto facts = X11WindowAccess(x_).askFacts({WindowId(id)});
    whenAnswered([this, id, facts = std::move(facts)] {
        const WindowAccess::Facts read = facts().front();
        const auto it = windows_.find(id);
        if (it == windows_.end()) return;
        it->second.title = read.title;
        it->second.frame = read.frame;
    });
}

void X11WindowModel::readDesktop(xcb_window_t id) {
    // Creating the read sends the request. It is shared because std::function needs a copyable
    // callback, and the callback keeps it alive until the answer is used.
    auto desktop = std::make_shared<X11PropertyRead>(
        x_->connection(), id, x_->atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 1);
    whenAnswered([this, id, desktop] {
        const auto it = windows_.find(id);
        if (it != windows_.end()) it->second.desktop = desktop->cardinal();
    });
}

void X11WindowModel::readDesktops() {
    const xcb_window_t root = x_->root();
    auto current = std::make_shared<X11PropertyRead>(
        x_->connection(), root, x_->atom("_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL, 1);
    auto count = std::make_shared<X11PropertyRead>(
        x_->connection(), root, x_->atom("_NET_NUMBER_OF_DESKTOPS"), XCB_ATOM_CARDINAL, 1);
    whenAnswered([this, current, count] {
        // An absent property clears the value, after which onCurrentDesktop() accepts every
        // window.
        currentDesktop_ = current->cardinal();
        const auto number = count->cardinal();
        // Limited before the cast so that any 32-bit value fits an int: 5000 becomes 1000.
        desktopCount_ =
            number ? std::optional<int>(int(std::min<uint32_t>(*number, 1000))) : std::nullopt;
    });
}

// Windows enter windows_ here, and only when the answers arrive, not when this returns. Until then
// lookups do not find them and changes to their properties are ignored by handleEvent().
void X11WindowModel::adopt(const std::vector<xcb_window_t>& added) {
    if (added.empty()) return;
    // Every question about every new window goes out before any answer is read: one round
    // trip for them all, however many windows appeared.
    const xcb_atom_t pidAtom = x_->atom("_NET_WM_PID");
    const xcb_atom_t desktopAtom = x_->atom("_NET_WM_DESKTOP");
    // The answers line up by position: index i in each of these belongs to added[i].
    struct Reads {
        std::vector<std::unique_ptr<X11PropertyRead>> pids, classes, desktops;
        std::function<std::vector<X11WindowAccess::Kind>()> kinds;
        std::function<std::vector<WindowAccess::Facts>()> facts;
    };
    auto reads = std::make_shared<Reads>();
    reads->pids.reserve(added.size());
    reads->classes.reserve(added.size());
    reads->desktops.reserve(added.size());
    for (const xcb_window_t id : added) {
        // Its changes and its end are reported to us from now on.
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        // Sent ahead of the property requests, so that a change following the answers is reported.
        // It replaces the set of events this connection selected on the window before.
        xcb_change_window_attributes(x_->connection(), id, XCB_CW_EVENT_MASK, &mask);
        reads->pids.push_back(
            std::make_unique<X11PropertyRead>(x_->connection(), id, pidAtom, XCB_ATOM_CARDINAL, 1));
        reads->classes.push_back(std::make_unique<X11PropertyRead>(
            x_->connection(), id, XCB_ATOM_WM_CLASS, XCB_GET_PROPERTY_TYPE_ANY));
        reads->desktops.push_back(std::make_unique<X11PropertyRead>(
            x_->connection(), id, desktopAtom, XCB_ATOM_CARDINAL, 1));
    }
    X11WindowAccess access(x_);
    const std::vector<WindowId> ids(added.begin(), added.end());
    reads->kinds = access.askKinds(ids);
    reads->facts = access.askFacts(ids);
    whenAnswered([this, added, reads] {
        const std::vector<X11WindowAccess::Kind> kinds = reads->kinds();
        const std::vector<WindowAccess::Facts> facts = reads->facts();
        for (size_t i = 0; i < added.size(); ++i) {
            // Left the list while its answers were on their way.
            if (std::find(clients_.begin(), clients_.end(), added[i]) == clients_.end()) continue;
            Window w;
            w.id = added[i];
            // 0 stands for a window that names no process; other methods test for pid > 0 before
            // describing it.
            w.pid = pid_t(reads->pids[i]->cardinal().value_or(0));
            if (const auto bytes = reads->classes[i]->bytes()) {
                const auto [instance, windowClass] = X11RunningApps::splitWmClass(bytes->first);
                w.wmInstance = instance;
                w.wmClass = windowClass;
            }
            // A window whose kind could not be learned counts as not standard, which keeps it out
            // of onScreenWindows().
            w.standard = kinds[i].standard.value_or(false);
            w.minimized = kinds[i].minimized.value_or(false);
            w.title = facts[i].title;
            w.frame = facts[i].frame;
            w.desktop = reads->desktops[i]->cardinal();
            // Done before `w` is moved from below. A process that already has a description keeps
            // it.
            if (w.pid > 0 && !apps_.count(w.pid)) apps_.emplace(w.pid, describe(w));
            // The same window can be asked about twice, when the lists change again before its
            // first answers are in. The later answers then replace the entry.
            windows_.insert_or_assign(w.id, std::move(w));
        }
    });
}

// Brings windows_ and apps_ in line with the lists: entries no longer listed go, known ones keep
// their facts without being asked again, and new ids are handed to adopt(). With entries 3 and 5
// and a new list of 5, 8, window 3 is erased and only 8 is asked about.
void X11WindowModel::readClientLists() {
    const xcb_window_t root = x_->root();
    // Both asked before either answer is read.
    auto clients = std::make_shared<X11PropertyRead>(x_->connection(), root,
                                                     x_->atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    auto stacking = std::make_shared<X11PropertyRead>(
        x_->connection(), root, x_->atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    whenAnswered([this, clients, stacking] {
        // A missing or unreadable property becomes an empty list, which also empties windows_
        // below.
        clients_ = clients->cardinals().value_or(std::vector<uint32_t>{});
        stacking_ = stacking->cardinals().value_or(std::vector<uint32_t>{});
        const std::unordered_set<xcb_window_t> listed(clients_.begin(), clients_.end());
        for (auto it = windows_.begin(); it != windows_.end();)
            it = listed.count(it->first) ? std::next(it) : windows_.erase(it);
        std::vector<xcb_window_t> added;
        for (const xcb_window_t id : clients_)
            if (!windows_.count(id)) added.push_back(id);
        adopt(added);
        // A process whose last window went is no running application any more.
        std::unordered_set<pid_t> alive;
        // Windows just given to adopt() are not in windows_ yet. If their process loses its
        // description here because its former windows are gone, adopt() makes a new one when the
        // answers come.
        for (const auto& [id, w] : windows_) alive.insert(w.pid);
        for (auto it = apps_.begin(); it != apps_.end();)
            it = alive.count(it->first) ? std::next(it) : apps_.erase(it);
    });
}

// Runs in one step when the active window is already known or there is none, and in two when its
// owner has to be asked first. The signal goes out at the end of either path.
void X11WindowModel::readActiveWindow() {
    auto active = std::make_shared<X11PropertyRead>(
        x_->connection(), x_->root(), x_->atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 1);
    // Numbers each read so that a slow one cannot overrule a newer one: when read 3 finishes after
    // read 4 was started, 3 no longer matches and is dropped.
    const unsigned int asked = ++activeAsked_;
    const auto name = [this, asked](xcb_window_t window) {
        // A later read has the say.
        if (asked != activeAsked_ || window == active_) return;
        // Stored before the signal, so a listener that asks the model sees the new window. An
        // unchanged window sends no signal.
        active_ = window;
        Q_EMIT activeWindowChanged(active_);
    };
    whenAnswered([this, active, asked, name] {
        const xcb_window_t window = active->cardinal().value_or(0);
        if (window == XCB_WINDOW_NONE || windows_.count(window)) {
            name(window);
            return;
        }
        // Named before it is listed (or adopted): its owner is asked first, so that whoever
        // hears of it finds its application without asking the server again.
        auto pid = std::make_shared<X11PropertyRead>(x_->connection(), window,
                                                     x_->atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 1);
        auto classes = std::make_shared<X11PropertyRead>(
            x_->connection(), window, XCB_ATOM_WM_CLASS, XCB_GET_PROPERTY_TYPE_ANY);
        whenAnswered([this, window, asked, name, pid, classes] {
            // Checked here as well as in `name`, because an outdated read must not overwrite
            // unlisted_ either.
            if (asked != activeAsked_) return;
            Window w;
            w.id = window;
            w.pid = pid_t(pid->cardinal().value_or(0));
            if (const auto bytes = classes->bytes()) {
                const auto [instance, windowClass] = X11RunningApps::splitWmClass(bytes->first);
                w.wmInstance = instance;
                w.wmClass = windowClass;
            }
            // Set before the signal, as listeners may call applicationOf() straight away, which
            // looks here for a window with no entry.
            unlisted_ = std::move(w);
            name(window);
        });
    });
}

void X11WindowModel::handleEvent(const xcb_generic_event_t* event) {
    // The top bit marks events sent by another client with SendEvent. The window manager's own
    // notice of a move comes that way and would match no type with the bit left in.
    const uint8_t type = event->response_type & ~0x80;
    if (type == XCB_DESTROY_NOTIFY) {
        const auto* destroyed = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        // Only the entry goes now. The id may remain in the lists until the window manager updates
        // them, and lookups skip it meanwhile; apps_ is tidied by readClientLists().
        windows_.erase(destroyed->window);
        return;
    }
    if (type == XCB_CONFIGURE_NOTIFY) {
        // Resized by the window manager, or moved (it tells the window so, ICCCM 4.1.5).
        const auto* configured = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        // Takes the report made to the window itself, not one delivered through its parent, and
        // only for windows already adopted.
        if (configured->event == configured->window && windows_.count(configured->window))
            readFacts(configured->window);
        return;
    }
    if (type != XCB_PROPERTY_NOTIFY) return;
    const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    const xcb_atom_t atom = notify->atom;
    if (notify->window == x_->root()) {
        if (atom == x_->atom("_NET_CLIENT_LIST") || atom == x_->atom("_NET_CLIENT_LIST_STACKING"))
            readClientLists();
        else if (atom == x_->atom("_NET_ACTIVE_WINDOW"))
            readActiveWindow();
        else if (atom == x_->atom("_NET_CURRENT_DESKTOP") ||
                 atom == x_->atom("_NET_NUMBER_OF_DESKTOPS"))
            readDesktops();
        // Root properties are done with here; the rest concerns single windows.
        return;
    }
    const auto it = windows_.find(notify->window);
    if (it == windows_.end()) return;
    Window& w = it->second;
    if (atom == x_->atom("_NET_WM_STATE") || atom == x_->atom("WM_STATE")) {
        // Minimising may show in either property, so a change to either one asks again.
        readKinds(w.id, true);
    } else if (atom == x_->atom("_NET_WM_WINDOW_TYPE") || atom == XCB_ATOM_WM_TRANSIENT_FOR) {
        readKinds(w.id, false);
    } else if (atom == x_->atom("_NET_WM_NAME") || atom == XCB_ATOM_WM_NAME) {
        readFacts(w.id);
    } else if (atom == x_->atom("_NET_WM_DESKTOP")) {
        readDesktop(w.id);
    } else if (atom == x_->atom("_NET_WM_PID") || atom == XCB_ATOM_WM_CLASS) {
        // Copied first, because `w` refers to the entry that is about to be erased.
        const xcb_window_t id = w.id;
        // A new pid or class changes which application the window belongs to, so it is adopted
        // anew with all its facts. Until those answers come, the window is absent from the model's
        // results.
        windows_.erase(it);
        adopt({id});
    }
}

namespace WindowList {

std::vector<OnScreenWindow> onScreenWindows() {
    const X11WindowModel& model = X11WindowModel::shared();
    std::vector<OnScreenWindow> out;
    for (const X11WindowModel::Window* w : model.windowsFrontToBack()) {
        // The model holds all listed windows, so the choice of what is on screen is made here, on
        // each call.
        if (!w->standard || w->minimized || !model.onCurrentDesktop(*w)) continue;
        OnScreenWindow entry;
        entry.window = w->id;
        // The model's 0 for an unknown process becomes -1 in the entry, and such a window keeps
        // its default owner.
        entry.pid = w->pid > 0 ? w->pid : -1;
        entry.title = w->title.value_or(QString());
        if (w->pid > 0) entry.owner = model.applicationOf(w->id).value_or(RunningApp());
        out.push_back(std::move(entry));
    }
    return out;
}

std::optional<RunningApp> activeApplication() {
    const X11WindowModel& model = X11WindowModel::shared();
    // With no active window the id is 0, for which applicationOf() returns nothing without asking
    // the server.
    return model.applicationOf(model.activeWindow());
}

std::optional<int> desktopCount() {
    return X11WindowModel::shared().desktopCount();
}

std::vector<RunningApp> runningApplications() {
    return X11WindowModel::shared().runningApplications();
}

}  // namespace WindowList

}  // namespace skimbolt
