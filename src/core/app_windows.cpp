/*
 * Lists another application's windows, from the window system or from its Window menu, and brings
 * one of them to the front. The operations share one process-wide set of services, filled with the
 * desktop's own where none was set. Raising is a chain of callbacks: ask whether the window is
 * minimised, restore it and pause if so, focus it, then after another pause log which title has
 * the focus. Raising through the menu is synchronous instead: read the entries, match a title,
 * press its item.
 */
#include "core/app_windows.h"

#include <QStringList>

#include "core/debug_log.h"

namespace skimbolt {

namespace {

// Function-local, so it is built on first use, whatever order other static objects start in.
AppWindows::Services& installedServices() {
    static AppWindows::Services services;
    return services;
}

// Looked up on each use, so a newly installed set also serves callbacks that are already waiting.
WindowAccess& windowAccess() {
    return *AppWindows::services().windows;
}
MenuAccess& menuAccess() {
    return *AppWindows::services().menus;
}
void after(std::chrono::milliseconds delay, std::function<void()> work) {
    AppWindows::services().clock->after(delay, std::move(work));
}

const QChar kEllipsis(0x2026);

}  // namespace

// The pointers are not owned: an installed service must live until it is replaced.
void AppWindows::setServices(const Services& services) {
    installedServices() = services;
}

// Writes the defaults back into the shared set. Passing an empty set to setServices therefore
// returns to the desktop's own services at the next use.
AppWindows::Services AppWindows::services() {
    Services& s = installedServices();
    if (!s.windows) s.windows = &WindowAccess::shared();
    if (!s.menus) s.menus = &MenuAccess::shared();
    if (!s.clock) s.clock = &Clock::system();
    return s;
}

std::optional<QString> AppWindows::title(WindowId element) {
    return windowAccess().title(element);
}

std::optional<QRect> AppWindows::frame(WindowId element) {
    return windowAccess().frame(element);
}

std::vector<AppWindows::Info> AppWindows::standardWindows(const RunningApp& app) {
    if (!windowAccess().isTrusted()) return {};
    // An application may run a process per window: its windows are grouped as one.
    const auto windows = windowAccess().applicationWindows(app);
    // An unreadable list ends the same way as an application without windows: empty.
    if (!windows) return {};
    return standardWindows(*windows);
}

std::vector<AppWindows::Info> AppWindows::standardWindows(const std::vector<WindowId>& windows) {
    // Checked here too, because callers that already hold a list come in directly.
    if (!windowAccess().isTrusted()) return {};
    // All asked at once: a press lists every window of the application in front.
    const std::vector<WindowAccess::Facts> facts = windowAccess().facts(windows);
    // Positions are kept rather than windows: the facts must come back in the order of `windows`,
    // as position is all that ties the two together.
    std::vector<size_t> kept;
    for (size_t i = 0; i < facts.size(); ++i)
        if (facts[i].standard.value_or(false)) kept.push_back(i);
    if (kept.empty()) {
        // Applications that mark no window as a normal one still show their titled windows.
        for (size_t i = 0; i < facts.size(); ++i)
            if (facts[i].title && !facts[i].title->isEmpty()) kept.push_back(i);
    }
    std::vector<Info> result;
    result.reserve(kept.size());
    for (const size_t i : kept)
        result.push_back(Info{facts[i].title.value_or(QString()), windows[i], facts[i].frame});
    return result;
}

std::vector<AppWindows::MenuWindow> AppWindows::menuWindows(const RunningApp& app) {
    if (!windowAccess().isTrusted()) return {};
    return menuWindows(menuAccess(), app);
}

std::vector<AppWindows::MenuWindow> AppWindows::menuWindows(MenuAccess& access,
                                                            const RunningApp& app) {
    // An absent menu bar becomes an empty list, so one size check covers it as well. The check
    // also keeps the unsigned subtraction below from wrapping round for a bar of one item.
    const auto barItems = access.menuBarItems(app.pid).value_or(std::vector<AccessibleElement>{});
    if (barItems.size() < 2) return {};
    // The Window menu sits second to last in the usual layout.
    const auto menus = access.menus(barItems[barItems.size() - 2]);
    if (!menus || menus->empty()) return {};

    // The first menu holding a marked item wins, and later ones are not read. Without a mark in
    // any menu the result is empty, even if the items are windows.
    std::optional<std::vector<AccessibleElement>> items;
    for (const auto& menu : *menus) {
        auto candidate = access.items(menu);
        if (!candidate || candidate->empty()) continue;
        bool anyMarked = false;
        for (const auto& item : *candidate) {
            const auto mark = access.markChar(item);
            if (mark && !mark->isEmpty()) {
                anyMarked = true;
                break;
            }
        }
        if (!anyMarked) continue;
        items = std::move(candidate);
        break;
    }
    if (!items) return {};

    // The window entries are the items after the last untitled one (a separator).
    std::vector<MenuWindow> entries;
    for (const auto& item : *items) {
        const auto itemTitle = access.title(item);
        // Starting over at each separator leaves just the last group: Minimize, separator, Draft,
        // Notes gives Draft and Notes. A menu that ends in a separator gives nothing.
        if (!itemTitle || itemTitle->isEmpty()) {
            entries.clear();
            continue;
        }
        const auto mark = access.markChar(item);
        entries.push_back(MenuWindow{*itemTitle, item, mark && !mark->isEmpty()});
    }
    return entries;
}

// Accepts a title cut short on either side and plain containment, so "Inbox" matches "Inbox (3)".
// Emptiness is tested before the ellipsis goes, so a lone ellipsis passes, becomes empty and then
// matches every title that is not empty.
bool AppWindows::titlesMatch(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty()) return false;
    QString left = a;
    QString right = b;
    if (left.endsWith(kEllipsis)) left.chop(1);
    if (right.endsWith(kEllipsis)) right.chop(1);
    return left == right || left.startsWith(right) || right.startsWith(left) ||
           left.contains(right) || right.contains(left);
}

std::optional<WindowId> AppWindows::focusedWindow(const RunningApp& app) {
    if (const auto focused = windowAccess().focusedWindow(app.pid)) return focused;
    return windowAccess().mainWindow(app.pid);
}

// Gives a position, not a yes or no: the first window is 0, so callers must test whether a value
// is present.
std::optional<size_t> AppWindows::isFocused(const RunningApp& app,
                                            const std::vector<Info>& windows) {
    const auto focused = focusedWindow(app);
    if (!focused) return std::nullopt;
    for (size_t i = 0; i < windows.size(); ++i)
        if (windows[i].element == *focused) return i;
    return std::nullopt;
}

void AppWindows::raise(WindowId element, const QString& title, const RunningApp& app) {
    // Each step goes on as the window system answers: a busy display must not hold the screen.
    windowAccess().whenMinimizedKnown(element, [element, title,
                                                app](std::optional<bool> minimized) {
        // An unknown state counts as not minimised, so focusing is still tried.
        if (!minimized.value_or(false)) {
            focusWindow(element, title, app);
            return;
        }
        windowAccess().unminimizeThen(element, [element, title, app](int result) {
            debugLog(QStringLiteral("raise: un-minimize err=%1").arg(result));
            // Focusing follows even when restoring reported an error; the result is only logged.
            after(kUnminimizeDelay, [element, title, app] { focusWindow(element, title, app); });
        });
    });
}

void AppWindows::focusWindow(WindowId element, const QString& title, const RunningApp& app) {
    windowAccess().focusWindowThen(
        app.pid, element, [title, app](WindowAccess::FocusResults results) {
            // One pass of arg(): a title holding "%2" must stay as it is.
            debugLog(QStringLiteral("raise '%1': main=%2 focus=%3 raise=%4 front=%5")
                         .arg(title, QString::number(results.main), QString::number(results.focus),
                              QString::number(results.raise), QString::number(results.front)));
            after(kVerifyDelay, [title, app] { verifyRaise(title, app); });
        });
}

// Logs and nothing more: a mismatch starts no retry. The comparison is exact, unlike titlesMatch,
// so a title that changed during the wait is reported as a mismatch.
void AppWindows::verifyRaise(const QString& wanted, const RunningApp& app) {
    windowAccess().whenFocusedKnown(
        app.pid, [wanted](std::optional<WindowId>, std::optional<QString> focusedTitle) {
            const QString shown = focusedTitle.value_or(QStringLiteral("?"));
            debugLog(QStringLiteral("raise verify: focused='%1' wanted='%2' → %3")
                         .arg(shown, wanted,
                              shown == wanted ? QStringLiteral("OK") : QStringLiteral("MISMATCH")));
        });
}

bool AppWindows::menuRaise(const RunningApp& app, const QString& wanted) {
    return pressEntry(menuAccess(), menuWindows(app), wanted);
}

// The items are pressed through the same access that read them.
bool AppWindows::menuRaise(MenuAccess& access, const RunningApp& app, const QString& wanted) {
    return pressEntry(access, menuWindows(access, app), wanted);
}

bool AppWindows::pressEntry(MenuAccess& access, const std::vector<MenuWindow>& entries,
                            const QString& wanted) {
    // One press at most: if it fails, the search ends there with false and no higher match is
    // tried.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (!titlesMatch(it->title, wanted)) continue;
        const int result = access.press(it->item);
        debugLog(QStringLiteral("menu-raise: press '%1' err=%2")
                     .arg(it->title, QString::number(result)));
        return result == 0;
    }
    // Also reached when the menu could not be read, in which case the log shows an empty list.
    QStringList titles;
    for (const auto& entry : entries) titles << QLatin1Char('"') + entry.title + QLatin1Char('"');
    debugLog(QStringLiteral("menu-raise: no matching item for '%1' among [%2]")
                 .arg(wanted, titles.join(QStringLiteral(", "))));
    return false;
}

}  // namespace skimbolt
