/*
 * Answers one-off questions about windows, desktops and applications from the properties the
 * window manager keeps on the root window. The X11WindowList functions each open a connection,
 * read what they need and keep nothing for the next call, so two calls may see different states. A
 * failed open or a missing list gives an empty result, not an error. The WindowList functions at
 * the end forward to them, except applicationOf(), which works from an entry already read.
 */
#include "platform/linux/x11_window_list.h"

#include <algorithm>
#include <set>

#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_running_apps.h"

namespace skimbolt::X11WindowList {

std::optional<int> desktopCount() {
    auto x = X11Connection::open();
    if (!x) return std::nullopt;
    const auto count =
        x->cardinal(x->root(), x->atom("_NET_NUMBER_OF_DESKTOPS"), XCB_ATOM_CARDINAL);
    if (!count) return std::nullopt;
    // Capped while still unsigned, since a value such as 4294967295 does not fit an int; it gives
    // 1000.
    return int(std::min<uint32_t>(*count, 1000));
}

std::vector<OnScreenWindow> onScreenWindows() {
    std::vector<OnScreenWindow> out;
    auto x = X11Connection::open();
    if (!x) return out;
    const xcb_window_t root = x->root();
    auto stacking = x->cardinals(root, x->atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    // _NET_CLIENT_LIST is in mapping order, so with this fallback the reversed result is newest
    // first rather than truly front to back.
    if (!stacking) stacking = x->cardinals(root, x->atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    if (!stacking) return out;
    std::reverse(stacking->begin(), stacking->end());  // topmost first
    const auto current = x->cardinal(root, x->atom("_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL);
    const xcb_atom_t typeAtom = x->atom("_NET_WM_WINDOW_TYPE");
    const xcb_atom_t normal = x->atom("_NET_WM_WINDOW_TYPE_NORMAL");
    const xcb_atom_t stateAtom = x->atom("_NET_WM_STATE");
    const xcb_atom_t hidden = x->atom("_NET_WM_STATE_HIDDEN");
    const xcb_atom_t desktopAtom = x->atom("_NET_WM_DESKTOP");
    for (const uint32_t window : *stacking) {
        const auto types = x->cardinals(window, typeAtom, XCB_ATOM_ATOM);
        // The first type alone decides: a window listing a utility type before the normal one is
        // left out, and one with no type or an empty list stays.
        if (types && !types->empty() && types->front() != normal) continue;
        const auto states = x->cardinals(window, stateAtom, XCB_ATOM_ATOM);
        if (states && std::find(states->begin(), states->end(), hidden) != states->end()) continue;
        const auto desktop = x->cardinal(window, desktopAtom, XCB_ATOM_CARDINAL);
        // 0xFFFFFFFF marks a window shown on all desktops. With desktop 1 current, a window on 0
        // is skipped; when either number is unknown the window is kept.
        if (current && desktop && *desktop != *current && *desktop != 0xFFFFFFFFu) continue;
        OnScreenWindow entry;
        entry.window = window;
        entry.title = X11RunningApps::windowTitle(*x, window).value_or(QString());
        if (const auto pid = X11RunningApps::windowPid(*x, window)) entry.pid = *pid;
        if (const auto classes = X11RunningApps::wmClass(*x, window)) {
            // wmClass() gives the instance first and the class second.
            entry.wmClass = classes->second;
            entry.wmInstance = classes->first;
        }
        out.push_back(std::move(entry));
    }
    return out;
}

std::optional<RunningApp> activeApplication() {
    auto x = X11Connection::open();
    if (!x) return std::nullopt;
    const auto active = x->cardinal(x->root(), x->atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    // Window 0 is X's None: no window is active.
    if (!active || *active == 0) return std::nullopt;
    return X11RunningApps::forWindow(*x, *active);
}

std::vector<RunningApp> runningApplications() {
    std::vector<RunningApp> out;
    auto x = X11Connection::open();
    if (!x) return out;
    const auto clients = x->cardinals(x->root(), x->atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    if (!clients) return out;
    std::set<pid_t> seen;
    for (const uint32_t window : *clients) {
        const auto pid = X11RunningApps::windowPid(*x, window);
        // Windows of pids 40, 40 and 52 give two applications; the first window listed for a pid
        // supplies the class names.
        if (!pid || !seen.insert(*pid).second) continue;
        const auto classes = X11RunningApps::wmClass(*x, window);
        out.push_back(X11RunningApps::describe(*pid, classes ? classes->second : QString(),
                                               classes ? classes->first : QString()));
    }
    return out;
}

}  // namespace skimbolt::X11WindowList

namespace skimbolt::WindowList {

std::vector<OnScreenWindow> onScreenWindows() {
    return X11WindowList::onScreenWindows();
}

std::optional<RunningApp> activeApplication() {
    return X11WindowList::activeApplication();
}

std::optional<int> desktopCount() {
    return X11WindowList::desktopCount();
}

std::vector<RunningApp> runningApplications() {
    return X11WindowList::runningApplications();
}

// Uses the pid and class names stored in the entry, so it opens no connection.
RunningApp applicationOf(const OnScreenWindow& window) {
    return X11RunningApps::describe(window.pid, window.wmClass, window.wmInstance);
}

}  // namespace skimbolt::WindowList
