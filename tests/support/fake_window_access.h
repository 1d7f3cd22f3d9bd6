/*
 * Answers window queries from tables the test fills, and applies requests to the same tables, so
 * later queries see their effect. Focus and main window are kept per process, apart from the
 * windows, and the values that requests return are set by the test. Neither focusing nor
 * minimizing changes the window order.
 */
#pragma once

#include <QString>
#include <map>
#include <string>
#include <vector>

#include "platform/window_access.h"

namespace skimbolt::testing {

// Windows of made-up applications, with a log of every request made to them.
class FakeWindowAccess : public WindowAccess {
public:
    struct Window {
        pid_t pid = 0;
        std::optional<bool> standard = true;
        std::optional<QString> title;
        std::optional<QRect> frame;
        std::optional<bool> minimized = false;
    };

    // Adds a window behind the process's others.
    void add(WindowId id, const Window& window) {
        // Each id should be added once: a second add replaces the window but lists the id again.
        windows_[id] = window;
        order_[window.pid].push_back(id);
    }
    // Throws for an unknown id, where the queries below answer with no value.
    Window& window(WindowId id) { return windows_.at(id); }

    bool isTrusted() override { return trusted; }
    std::optional<std::vector<WindowId>> windows(pid_t pid) override {
        if (unreadable) return std::nullopt;
        // A process without windows gives an empty list; no value at all is kept for `unreadable`.
        return order_[pid];
    }
    std::optional<bool> isStandard(WindowId w) override { return find(w).standard; }
    std::optional<QString> title(WindowId w) override { return find(w).title; }
    std::optional<QRect> frame(WindowId w) override { return find(w).frame; }
    std::optional<bool> isMinimized(WindowId w) override { return find(w).minimized; }
    int setMinimized(WindowId w, bool minimized) override {
        log.push_back("setMinimized " + std::to_string(w) + (minimized ? " true" : " false"));
        // The state changes whatever setMinimizedResult says. The check keeps an unknown id from
        // being created by the lookup.
        if (windows_.count(w)) windows_[w].minimized = minimized;
        return setMinimizedResult;
    }
    std::optional<WindowId> focusedWindow(pid_t pid) override {
        const auto it = focused.find(pid);
        if (it == focused.end()) return std::nullopt;
        return it->second;
    }
    std::optional<WindowId> mainWindow(pid_t pid) override {
        const auto it = main.find(pid);
        if (it == main.end()) return std::nullopt;
        return it->second;
    }
    FocusResults focusWindow(pid_t pid, WindowId w) override {
        log.push_back("focus " + std::to_string(w));
        if (focusTakes) focused[pid] = w;
        return focusResults;
    }

    bool trusted = true;
    bool unreadable = false;
    bool focusTakes = true;  // whether a focus request really moves the focus
    int setMinimizedResult = 0;
    FocusResults focusResults;
    std::map<pid_t, WindowId> focused;
    std::map<pid_t, WindowId> main;
    std::vector<std::string> log;

private:
    Window find(WindowId w) const {
        const auto it = windows_.find(w);
        // Spelled out because a default Window counts as standard and not minimized, which would
        // make an unknown id look real.
        if (it == windows_.end())
            return Window{0, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
        return it->second;
    }
    std::map<WindowId, Window> windows_;
    std::map<pid_t, std::vector<WindowId>> order_;
};

}  // namespace skimbolt::testing
