#pragma once

#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/app_windows.h"
#include "platform/browser_scripting.h"
#include "platform/running_app.h"

namespace skimbolt {

// What the window switcher needs of the desktop: the application's windows and tabs, raising
// one of them, the modifier keys held right now, and counting a jump. Main thread only.
class SwitcherDesktop {
public:
    virtual ~SwitcherDesktop() = default;

    // Whether other applications' windows can be read and raised at all.
    virtual bool isTrusted() = 0;
    // Whether the application is a browser whose tabs can be listed.
    virtual bool isKnownBrowser(const RunningApp& app) = 0;
    // The browser's tabs as last listed, at once; none before a first listing came back.
    virtual std::optional<std::vector<BrowserTab>> listedBrowserTabs(const RunningApp& app) = 0;
    // Lists the browser's tabs again off the main thread and hands the fresh listing to `done`
    // on the main thread (empty when they cannot be listed).
    virtual void refreshBrowserTabs(const RunningApp& app,
                                    std::function<void(std::vector<BrowserTab>)> done) = 0;
    virtual void activateTab(const BrowserTab& tab, const RunningApp& app) = 0;

    virtual std::vector<AppWindows::Info> standardWindows(const RunningApp& app) = 0;
    // The entries of the application's Window menu as last read, at once; none before a first
    // read came back. Reading them waits on the application (seconds for one that hangs).
    virtual std::optional<std::vector<AppWindows::MenuWindow>> listedMenuWindows(
        const RunningApp& app) = 0;
    // Reads them again off the main thread and hands them to `done` on the main thread.
    virtual void refreshMenuWindows(
        const RunningApp& app, std::function<void(std::vector<AppWindows::MenuWindow>)> done) = 0;
    // The index of the application's focused window among `windows`.
    virtual std::optional<size_t> focusedIndex(const RunningApp& app,
                                               const std::vector<AppWindows::Info>& windows) = 0;
    virtual void raise(WindowId element, const QString& title, const RunningApp& app) = 0;
    // Whether the window is still there, as known without asking the window system (true
    // while unknown).
    virtual bool windowExists(WindowId element) = 0;
    // Whether the application still runs (a browser killed while its tabs show does not).
    virtual bool isRunning(const RunningApp& app) = 0;
    // Presses the Window-menu entry of that title off the main thread; `done` learns on the
    // main thread whether it was pressed.
    virtual void menuRaise(const RunningApp& app, const QString& title,
                           std::function<void(bool)> done) = 0;
    // Brings the application forward without choosing a window.
    virtual void activateApp(const RunningApp& app) = 0;

    // The modifier keys held now, as the switcher's flag masks (Super 0x100000, Alt 0x80000,
    // Ctrl 0x40000, Shift 0x20000).
    virtual uint64_t heldFlags() = 0;

    virtual QString appName(const RunningApp& app) = 0;
    // The application's picture as known now (a stand-in while it is looked up); `arrived` runs
    // later on the main thread with the looked-up one when it was not known yet.
    virtual QImage appIcon(const RunningApp& app, std::function<void(const QImage&)> arrived) = 0;
    // The width of the primary screen's free area; none without a screen.
    virtual std::optional<double> visibleWidth() = 0;

    // Counts one jump made by the switcher.
    virtual void recordJump() = 0;
};

// The switcher's hold on the keyboard and its watch for clicks elsewhere while the bar is shown.
// Key presses and clicks come back through WindowSwitcher::handleTapEvent and clickOutside.
// Main thread only.
class SwitcherInput {
public:
    virtual ~SwitcherInput() = default;
    // Asks for every key press for the bar; false when there is nothing to ask. The desktop's
    // refusal, which comes later, reaches WindowSwitcher::tapRefused.
    virtual bool installTap() = 0;
    virtual void removeTap() = 0;
    // Starts watching for presses of the left or right button outside the bar; false when the
    // desktop cannot report them.
    virtual bool installClickAway() = 0;
    virtual void removeClickAway() = 0;
    // Whether the press is one of the registered hot keys. They keep working while the
    // keyboard is taken (a re-press advances, another shortcut ends the session) and run by
    // themselves; the bar leaves such a press alone. `flags` are the switcher's masks.
    virtual bool isHotKey(uint16_t keyCode, uint64_t flags) = 0;
};

// Where the switcher's bar is shown: the floating panel, or nothing in tests.
class SwitcherPanelHost {
public:
    virtual ~SwitcherPanelHost() = default;
    // Shows the panel (sized to the bar, centred on the screen under the pointer).
    virtual void showPanel() = 0;
    virtual void hidePanel() = 0;
};

}  // namespace skimbolt
