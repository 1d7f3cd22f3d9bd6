#pragma once

#include <QRect>
#include <QString>
#include <chrono>
#include <optional>
#include <vector>

#include "platform/clock.h"
#include "platform/menu_access.h"
#include "platform/running_app.h"
#include "platform/window_access.h"

namespace skimbolt {

// Reads and raises other applications' windows: their standard windows, the window entries of
// their Window menu, the focused window, and raising one window directly or through its menu.
// Keeps no state; every call reads the live windows (the desktop's window access may answer from
// the windows it follows). Main thread only, but for the calls that are given menus of their own.
class AppWindows {
public:
    AppWindows() = delete;

    struct Info {
        QString title;
        WindowId element = 0;
        std::optional<QRect> frame;
        bool operator==(const Info&) const = default;
    };

    struct MenuWindow {
        QString title;
        AccessibleElement item;
        bool marked = false;
        bool operator==(const MenuWindow&) const = default;
    };

    // The standard windows of every process of the application, front to back.
    static std::vector<Info> standardWindows(const RunningApp& app);
    // The same among these windows of the application, front to back, as already listed.
    static std::vector<Info> standardWindows(const std::vector<WindowId>& windows);
    // The window entries of the application's Window menu. Waits for the application: up to
    // seconds for one that does not answer (WindowMenuReader asks off the main thread).
    static std::vector<MenuWindow> menuWindows(const RunningApp& app);
    // The same through the given menus, on the thread that owns them; no trust check.
    static std::vector<MenuWindow> menuWindows(MenuAccess& menus, const RunningApp& app);
    // Un-minimises when needed, then focuses and raises the window; traced, verified later.
    // Returns at once: each step goes on as the window system answers.
    static void raise(WindowId element, const QString& title, const RunningApp& app);
    static bool menuRaise(const RunningApp& app, const QString& wanted);
    static bool menuRaise(MenuAccess& menus, const RunningApp& app, const QString& wanted);
    static bool titlesMatch(const QString& a, const QString& b);
    static std::optional<QString> title(WindowId element);
    static std::optional<WindowId> focusedWindow(const RunningApp& app);
    static std::optional<size_t> isFocused(const RunningApp& app, const std::vector<Info>& windows);

    static constexpr std::chrono::milliseconds kUnminimizeDelay{180};
    static constexpr std::chrono::milliseconds kVerifyDelay{250};

    // The services the operations use; the desktop's own until set (tests set fakes).
    struct Services {
        WindowAccess* windows = nullptr;
        MenuAccess* menus = nullptr;
        Clock* clock = nullptr;
    };
    static void setServices(const Services& services);
    static Services services();

private:
    static std::optional<QRect> frame(WindowId element);
    static void focusWindow(WindowId element, const QString& title, const RunningApp& app);
    static void verifyRaise(const QString& wanted, const RunningApp& app);
    // Presses the last entry whose title matches; traced either way.
    static bool pressEntry(MenuAccess& access, const std::vector<MenuWindow>& entries,
                           const QString& wanted);
};

}  // namespace skimbolt
