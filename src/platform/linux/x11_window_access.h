#pragma once

#include <xcb/xcb.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/lifetime_guard.h"
#include "platform/window_access.h"

namespace skimbolt {

class X11Connection;
class X11WindowModel;

// Other applications' windows through the window manager's EWMH and ICCCM properties and
// requests. Results of requests are X error codes, 0 for success.
class X11WindowAccess : public WindowAccess {
public:
    // Always fails with this code when there is no display.
    static constexpr int kNoDisplay = -1;

    // On the main thread's connection, answering from the shared window model.
    static X11WindowAccess& shared();
    // `model`, when given, is on the same connection: the window lists and windows' facts are
    // then taken from it while it has caught up, without asking the server.
    explicit X11WindowAccess(X11Connection* connection, const X11WindowModel* model = nullptr);
    ~X11WindowAccess() override;
    X11WindowAccess(const X11WindowAccess&) = delete;
    X11WindowAccess& operator=(const X11WindowAccess&) = delete;

    bool isTrusted() override;
    void whenTrustKnown(std::function<void(bool)> then) override;
    std::optional<std::vector<WindowId>> windows(pid_t pid) override;
    std::optional<std::vector<WindowId>> applicationWindows(const RunningApp& app) override;
    std::optional<bool> isStandard(WindowId window) override;
    std::optional<QString> title(WindowId window) override;
    std::optional<QRect> frame(WindowId window) override;
    std::vector<Facts> facts(const std::vector<WindowId>& windows) override;
    std::optional<bool> isMinimized(WindowId window) override;
    int setMinimized(WindowId window, bool minimized) override;
    // Asks the window manager to minimise the window without waiting for the server (such a
    // request to the root window has no error to wait for); false when the display is gone.
    bool postMinimize(WindowId window);
    std::optional<WindowId> focusedWindow(pid_t pid) override;
    std::optional<WindowId> mainWindow(pid_t pid) override;
    FocusResults focusWindow(pid_t pid, WindowId window) override;
    // Asked without waiting: the answers are read as they come, from the event dispatch.
    void whenMinimizedKnown(WindowId window,
                            std::function<void(std::optional<bool>)> then) override;
    void unminimizeThen(WindowId window, std::function<void(int)> then) override;
    void focusWindowThen(pid_t pid, WindowId window,
                         std::function<void(FocusResults)> then) override;
    void whenFocusedKnown(
        pid_t pid,
        std::function<void(std::optional<WindowId>, std::optional<QString>)> then) override;

    // Whether each window is a standard one and whether it is minimised, asked all at once:
    // one round trip for them all.
    struct Kind {
        std::optional<bool> standard;
        std::optional<bool> minimized;
    };
    std::vector<Kind> kinds(const std::vector<WindowId>& windows);
    // The same questions sent now; the answers are read when the returned function is called
    // (at once when X11Connection::whenCaughtUp() has run since). It outlives this object.
    std::function<std::vector<Kind>()> askKinds(const std::vector<WindowId>& windows);

    // The same questions as facts(), sent now; the answers are read when the returned function
    // is called (at once when X11Connection::whenCaughtUp() has run since). It outlives this.
    std::function<std::vector<Facts>()> askFacts(const std::vector<WindowId>& windows);

    // Every managed top-level window, front to back.
    std::optional<std::vector<xcb_window_t>> clientsFrontToBack();
    xcb_window_t activeWindow();

private:
    // Forgets the trust answer when the window manager is replaced or ends; `known`, its
    // window when already read.
    void watchWindowManager(std::optional<xcb_window_t> known = std::nullopt);
    void trustLearned(bool trusted, xcb_window_t managerWindow);
    // Forgets the answer and asks again, without waiting.
    void windowManagerChanged();

    // The model, when it can answer now.
    const X11WindowModel* caughtUpModel() const;

    X11Connection* x_ = nullptr;
    const X11WindowModel* model_ = nullptr;
    std::optional<bool> trusted_;
    std::optional<bool> lastTrusted_;  // the answer before the window manager changed
    std::vector<std::function<void(bool)>> trustWaiters_;
    LifetimeGuard lifetime_;
    int listener_ = 0;
    xcb_window_t managerWindow_ = XCB_WINDOW_NONE;
};

}  // namespace skimbolt
