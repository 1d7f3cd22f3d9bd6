#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <QObject>
#include <QRect>
#include <QString>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/running_app.h"

namespace skimbolt {

class ApplicationIndex;
class X11Connection;

// The managed windows and their applications as the window manager lists them, kept up to date
// from X events (the root's _NET_CLIENT_LIST, _NET_CLIENT_LIST_STACKING, _NET_ACTIVE_WINDOW and
// desktops, each window's state, type, title, place, desktop and destruction), so a question
// about them needs no round trip.
// A process's application is described once, when its first window appears, and again only
// when the installed applications change. Main thread only.
class X11WindowModel : public QObject {
    Q_OBJECT
public:
    struct Window {
        xcb_window_t id = XCB_WINDOW_NONE;
        pid_t pid = 0;
        bool standard = true;    // an ordinary document window, not a dialog, panel or menu
        bool minimized = false;  // _NET_WM_STATE_HIDDEN, else ICCCM IconicState
        QString wmClass, wmInstance;
        // As X11WindowAccess::facts() reads them; followed as the window is renamed or moved.
        std::optional<QString> title;
        std::optional<QRect> frame;
        std::optional<uint32_t> desktop;  // _NET_WM_DESKTOP; kAllDesktops on every one
    };
    static constexpr uint32_t kAllDesktops = 0xFFFFFFFF;

    // The model on the main thread's connection and the shared application index.
    static X11WindowModel& shared();
    // Reads the window manager's lists at once; without a connection it stays empty.
    X11WindowModel(X11Connection* connection, ApplicationIndex& applications,
                   QObject* parent = nullptr);
    ~X11WindowModel() override;

    xcb_window_t activeWindow() const { return active_; }
    // Whether the model lists the window named active: its lists have caught up with the
    // window manager's, and a question about them can be answered from the model.
    bool caughtUp() const { return active_ != XCB_WINDOW_NONE && window(active_); }
    // Every managed window, front to back.
    std::vector<const Window*> windowsFrontToBack() const;
    // The process's windows, front to back.
    std::vector<const Window*> windowsOf(pid_t pid) const;
    // The windows of every process of the application (RunningApp::isSameApplication), front
    // to back.
    std::vector<const Window*> windowsOfApplication(const RunningApp& app) const;
    const Window* window(xcb_window_t id) const;
    // The application of a managed window, or of the active one while it is not listed yet;
    // nothing when the window names no process.
    std::optional<RunningApp> applicationOf(xcb_window_t window) const;
    // Applications with at least one window, in the order the window manager lists them.
    std::vector<RunningApp> runningApplications() const;
    // How many desktops the window manager keeps; nothing when it does not say.
    std::optional<int> desktopCount() const { return desktopCount_; }
    // The window is on the desktop shown now, or on all of them, or the window manager keeps
    // no desktops.
    bool onCurrentDesktop(const Window& window) const;

Q_SIGNALS:
    // The window manager names another window active (XCB_WINDOW_NONE: none); its owner is
    // known by then.
    void activeWindowChanged(unsigned int window);

private:
    void handleEvent(const xcb_generic_event_t* event);
    void readClientLists();
    void readActiveWindow();
    void adopt(const std::vector<xcb_window_t>& added);
    // Its state (minimised) or else its type (standard) read again.
    void readKinds(xcb_window_t id, bool state);
    // Its title and frame read again.
    void readFacts(xcb_window_t id);
    void readDesktop(xcb_window_t id);
    void readDesktops();
    // Runs `apply` once the questions sent so far are answered, unless the model is gone.
    void whenAnswered(std::function<void()> apply);
    void describeAll();
    RunningApp describe(const Window& window) const;

    X11Connection* x_ = nullptr;
    ApplicationIndex& applications_;
    int listener_ = 0;
    xcb_window_t active_ = XCB_WINDOW_NONE;
    std::vector<xcb_window_t> clients_;   // mapping order (_NET_CLIENT_LIST)
    std::vector<xcb_window_t> stacking_;  // bottom to top
    std::unordered_map<xcb_window_t, Window> windows_;
    std::unordered_map<pid_t, RunningApp> apps_;  // by process, described once
    // The active window when the window manager names it before listing it.
    std::optional<Window> unlisted_;
    unsigned int activeAsked_ = 0;  // the latest read of the active window
    std::optional<uint32_t> currentDesktop_;
    std::optional<int> desktopCount_;
};

}  // namespace skimbolt
