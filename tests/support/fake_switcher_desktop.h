#pragma once

#include <QSet>
#include <QStringList>

#include "switcher/switcher_desktop.h"

namespace skimbolt::testing {

// A desktop with one application's windows (or a browser's tabs) and a record of each action.
class FakeSwitcherDesktop : public SwitcherDesktop {
public:
    bool isTrusted() override { return trusted; }
    bool isKnownBrowser(const RunningApp&) override { return browser; }
    std::optional<std::vector<BrowserTab>> listedBrowserTabs(const RunningApp&) override {
        if (!listed && listsAhead) return tabs;
        return listed;
    }
    void refreshBrowserTabs(const RunningApp&,
                            std::function<void(std::vector<BrowserTab>)> done) override {
        refreshes.push_back(std::move(done));
    }
    // Answers every refresh asked for so far with `tabs`, as the listing thread would.
    void finishRefreshes() {
        listed = tabs;
        auto pending = std::move(refreshes);
        refreshes.clear();
        for (auto& done : pending)
            if (done) done(tabs);
    }
    void activateTab(const BrowserTab& tab, const RunningApp&) override {
        actions << QStringLiteral("tab w%1 t%2 %3")
                       .arg(tab.windowIndex)
                       .arg(tab.tabIndex)
                       .arg(tab.title);
    }
    std::vector<AppWindows::Info> standardWindows(const RunningApp&) override { return windows; }
    std::optional<std::vector<AppWindows::MenuWindow>> listedMenuWindows(
        const RunningApp&) override {
        return listedMenu;
    }
    void refreshMenuWindows(
        const RunningApp&, std::function<void(std::vector<AppWindows::MenuWindow>)> done) override {
        menuReads.push_back(std::move(done));
    }
    // Answers every menu read asked for so far with `menu`, as the reading thread would.
    void finishMenuReads() {
        listedMenu = menu;
        auto pending = std::move(menuReads);
        menuReads.clear();
        for (auto& done : pending)
            if (done) done(menu);
    }
    std::optional<size_t> focusedIndex(const RunningApp&,
                                       const std::vector<AppWindows::Info>&) override {
        return focused;
    }
    void raise(WindowId element, const QString& title, const RunningApp&) override {
        actions << QStringLiteral("raise %1 %2").arg(element).arg(title);
    }
    bool windowExists(WindowId element) override { return !gone.contains(element); }
    bool isRunning(const RunningApp&) override { return running; }
    void menuRaise(const RunningApp&, const QString& title,
                   std::function<void(bool)> done) override {
        actions << "menuRaise " + title;
        if (done) done(menuRaiseWorks);
    }
    void activateApp(const RunningApp&) override { actions << "activate"; }
    uint64_t heldFlags() override { return held; }
    QString appName(const RunningApp&) override { return name; }
    QImage appIcon(const RunningApp&, std::function<void(const QImage&)> arrived) override {
        iconArrivals.push_back(std::move(arrived));
        return {};
    }
    std::optional<double> visibleWidth() override { return 1440; }
    void recordJump() override { actions << "jump"; }

    void setWindows(const QStringList& titles) {
        windows.clear();
        for (int i = 0; i < titles.size(); ++i)
            windows.push_back(AppWindows::Info{titles[i], WindowId(100 + i), std::nullopt});
    }

    bool trusted = true;
    bool running = true;
    bool browser = false;
    bool menuRaiseWorks = true;
    // The browser's tabs now, and as listed ahead of a press (none before a first listing).
    std::vector<BrowserTab> tabs;
    std::optional<std::vector<BrowserTab>> listed;
    std::vector<std::function<void(std::vector<BrowserTab>)>> refreshes;
    bool listsAhead = false;  // `tabs` count as listed ahead of every press
    std::vector<AppWindows::Info> windows;
    // The Window menu now, and as read ahead of a press (none before a first read).
    std::vector<AppWindows::MenuWindow> menu;
    std::optional<std::vector<AppWindows::MenuWindow>> listedMenu;
    std::vector<std::function<void(std::vector<AppWindows::MenuWindow>)>> menuReads;
    std::optional<size_t> focused = 0;
    std::vector<std::function<void(const QImage&)>> iconArrivals;  // icons asked for
    uint64_t held = 0;
    QString name = "Editor";
    QStringList actions;
    QSet<WindowId> gone;  // windows closed since they were listed
};

}  // namespace skimbolt::testing
