/*
 * Drives desktops and windows through the window manager, with EWMH messages sent to the root
 * window instead of acting on windows directly. Each request reads the root's current properties
 * over the main thread's shared connection, checks or picks its target from them, and then sends
 * one message for each target.
 */
#include <algorithm>

#include "platform/linux/x11_connection.h"
#include "platform/synthetic_keyboard.h"

namespace skimbolt {

namespace {

class X11DesktopControl final : public DesktopControl {
public:
    bool switchToDesktop(int index) override {
        X11Connection* x = X11Connection::main();
        if (!x || index < 0) return false;
        const auto count =
            x->cardinal(x->root(), x->atom("_NET_NUMBER_OF_DESKTOPS"), XCB_ATOM_CARDINAL);
        // An unset count lets the request through; a known one bounds it, so with 4 desktops index
        // 3 passes and index 4 is refused.
        if (count && uint32_t(index) >= *count) return false;
        return x->sendRootMessage(x->root(), x->atom("_NET_CURRENT_DESKTOP"),
                                  {uint32_t(index), x->serverTime()}) == 0;
    }

    bool closeWindows(pid_t pid) override {
        X11Connection* x = X11Connection::main();
        if (!x || pid <= 0) return false;
        const auto windows = ordinaryWindows(*x, pid, "_NET_CLIENT_LIST");
        if (!windows) return false;
        bool ok = true;
        // askToClose() stands before the && so that one refusal does not keep the remaining
        // windows from being asked. An empty list leaves the result true.
        for (const uint32_t window : *windows) ok = askToClose(*x, window) && ok;
        return ok;
    }

    bool closeFrontWindow(pid_t pid) override {
        X11Connection* x = X11Connection::main();
        if (!x || pid <= 0) return false;
        const auto windows = ordinaryWindows(*x, pid, "_NET_CLIENT_LIST_STACKING");
        if (!windows || windows->empty()) return false;
        const auto active = x->cardinal(x->root(), x->atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
        const bool activeIsOwn =
            active && std::find(windows->begin(), windows->end(), *active) != windows->end();
        // With the focus elsewhere, the last entry is the topmost of the process's windows; the
        // emptiness check above keeps back() valid.
        return askToClose(*x, activeIsOwn ? *active : windows->back());
    }

private:
    // The process's ordinary windows in the order of the root's `list` property (the stacking
    // list runs bottom to top).
    static std::optional<std::vector<uint32_t>> ordinaryWindows(X11Connection& x, pid_t pid,
                                                                const char* list) {
        const auto windows = x.cardinals(x.root(), x.atom(list), XCB_ATOM_WINDOW);
        if (!windows) return std::nullopt;
        const xcb_atom_t pidAtom = x.atom("_NET_WM_PID");
        const xcb_atom_t typeAtom = x.atom("_NET_WM_WINDOW_TYPE");
        const xcb_atom_t normal = x.atom("_NET_WM_WINDOW_TYPE_NORMAL");
        std::vector<uint32_t> own;
        for (const uint32_t window : *windows) {
            const auto owner = x.cardinal(window, pidAtom, XCB_ATOM_CARDINAL);
            if (!owner || pid_t(*owner) != pid) continue;
            const auto types = x.cardinals(window, typeAtom, XCB_ATOM_ATOM);
            // The first type decides, and a window without a type counts as ordinary.
            if (types && !types->empty() && types->front() != normal) continue;
            own.push_back(window);
        }
        return own;
    }
    // True tells that the message went out without error, not that the window closed: the
    // application may still ask its user or stay open.
    static bool askToClose(X11Connection& x, uint32_t window) {
        // Source 2: a pager, as a voice command is the user's own request.
        return x.sendRootMessage(window, x.atom("_NET_CLOSE_WINDOW"), {x.serverTime(), 2}) == 0;
    }
};

}  // namespace

DesktopControl& DesktopControl::shared() {
    static X11DesktopControl control;
    return control;
}

}  // namespace skimbolt
