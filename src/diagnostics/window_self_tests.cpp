/*
 * Drives the window switcher and the browser's window menu through timed steps and writes what
 * happened to the debug log. Each run brings the browser to the front, waits, acts through
 * WindowTestServices, and in the menu and tab-search runs reads the state back later to judge it.
 * The run functions return at once: the remaining steps are clock callbacks, nested so that a
 * delay counts from the step before it. The callbacks hold copies of the services, but the clock
 * and whatever the service functions refer to must outlive the run. Registration fills the
 * services with the live program and ties the runs to their triggers.
 */
#include "diagnostics/window_self_tests.h"

#include <memory>

#include "core/browser_tabs.h"
#include "core/debug_log.h"
#include "core/window_switcher_service.h"
#include "diagnostics/debug_hooks.h"
#include "diagnostics/result_line.h"
#include "diagnostics/test_keys.h"
#include "platform/clock.h"
#include "platform/workspace.h"
#include "switcher/window_switcher.h"

namespace skimbolt::selftest {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kAfterActivation{500};
constexpr milliseconds kAdvanceDelay{250};
constexpr milliseconds kVerifyMenuDelay{1200};
// Must stay above the last key release of the tab-search run, which comes at 550 + 40 = 590 ms;
// the remaining 360 ms let the bar react before it is judged.
constexpr milliseconds kVerifyTabSearchDelay{950};
// Shorter than the 200 ms between two key presses, so one key is up again before the next goes
// down.
constexpr milliseconds kKeyHold{40};

// Stored key codes of the keys the tab-search test types.
constexpr uint16_t kKeyA = 0;
constexpr uint16_t kKeyT = 17;
constexpr uint16_t kKeyRight = 124;

// The shared first step: the browser in front, then `next` half a second later.
void startOnBrowser(const QString& tag, const WindowTestServices& services,
                    std::function<void(const RunningApp&)> next) {
    // Written before the browser is looked up, so a run without a browser still leaves two lines:
    // the start and the reason it ended.
    debugLog(tag + QLatin1String(": start"));
    const std::optional<RunningApp> browser = services.browser();
    if (!browser) {
        debugLog(tag + QLatin1String(": Chrome not running"));
        return;
    }
    services.activate(*browser);
    // The application is copied and `next` moved into the callback, since both locals are gone
    // when it fires.
    services.clock->after(kAfterActivation,
                          [app = *browser, next = std::move(next)] { next(app); });
}

// A key press the keyboard grab of a still-shown bar receives; never typed into the page
// behind a bar that has closed meanwhile.
void postTestKeyTap(const WindowTestServices& services, uint16_t key, milliseconds delay) {
    // The bar is checked when the key is due, not when it is scheduled, because it can close in
    // between.
    services.clock->after(delay, [services, key] {
        if (services.isShown()) services.postKey(key, true);
    });
    // The release does not depend on the bar: if it closes during the 40 ms hold, a key that went
    // down must still come up.
    services.clock->after(delay + kKeyHold, [services, key] { services.postKey(key, false); });
}

}  // namespace

// Walks the UTF-16 units of each entry, escaping quotes, backslashes and control characters, so
// that an entry stays on one log line and its end is unambiguous. Characters beyond ASCII, such as
// the tick mark, pass through unchanged. An empty list gives [].
QString arrayDescription(const QStringList& items) {
    QStringList quoted;
    for (const QString& item : items) {
        QString text = QStringLiteral("\"");
        for (const QChar c : item) {
            switch (c.unicode()) {
                case '"':
                    text += QLatin1String("\\\"");
                    break;
                case '\\':
                    text += QLatin1String("\\\\");
                    break;
                case '\n':
                    text += QLatin1String("\\n");
                    break;
                case '\r':
                    text += QLatin1String("\\r");
                    break;
                case '\t':
                    text += QLatin1String("\\t");
                    break;
                case 0:
                    text += QLatin1String("\\0");
                    break;
                default:
                    if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
                        text += QLatin1String("\\u{") + QString::number(c.unicode(), 16) +
                                QLatin1Char('}');
                    } else {
                        text += c;
                    }
            }
        }
        quoted << text + QLatin1Char('"');
    }
    return QLatin1Char('[') + quoted.join(QLatin1String(", ")) + QLatin1Char(']');
}

// Shows the switcher for the browser and then advances it once, 750 ms after the start in all.
// Neither result stops the run, and the bar is not closed at the end.
void runSwitchTest(const WindowTestServices& services) {
    startOnBrowser(QStringLiteral("SELFTEST"), services, [services](const RunningApp& app) {
        debugLog(QLatin1String("SELFTEST: handle") + kArrow + boolText(services.handle(app)));
        services.clock->after(kAdvanceDelay, [services, app] {
            debugLog(QLatin1String("SELFTEST: advance") + kArrow +
                     boolText(services.advanceIfShown(app)));
        });
    });
}

// Picks the first window without a tick in the browser's menu, raises it by title and checks 1200
// ms later that it became the current one. With a menu of "✓Inbox" and "Notes" the target is
// "Notes"; if each window is ticked, or there is none, the run ends early.
void runMenuRaiseTest(const WindowTestServices& services) {
    startOnBrowser(QStringLiteral("MENUTEST"), services, [services](const RunningApp& app) {
        const std::vector<AppWindows::MenuWindow> entries = services.menuWindows(app);
        QStringList shown;
        // Points into `entries`, so that vector must stay unchanged while the pointer is in use.
        const AppWindows::MenuWindow* target = nullptr;
        for (const auto& entry : entries) {
            // The tick is added to the printed copy only; the title used for raising and comparing
            // stays bare.
            shown << (entry.marked ? QStringLiteral("\u2713") : QString()) + entry.title;
            if (!entry.marked && !target) target = &entry;
        }
        debugLog(QLatin1String("MENUTEST: menu windows=") + QString::number(entries.size()) +
                 QLatin1Char(' ') + arrayDescription(shown));
        if (!target) {
            debugLog(QStringLiteral("MENUTEST: no unmarked window to switch to"));
            return;
        }
        // Copied because `entries`, and the title inside it, no longer exist when the delayed
        // check runs.
        const QString wanted = target->title;
        debugLog(QLatin1String("MENUTEST: target '") + wanted + QLatin1Char('\''));
        // A false result is logged but does not end the run; the verdict comes from the state read
        // back later.
        debugLog(QLatin1String("MENUTEST: menu-raise") + kArrow +
                 boolText(services.menuRaise(app, wanted)));
        services.clock->after(kVerifyMenuDelay, [services, app, wanted] {
            const QString focused = services.focusedTitle(app).value_or(QStringLiteral("?"));
            QString marked = QStringLiteral("?");
            // The menu is read afresh, since the earlier entries still carry the ticks from before
            // the raise.
            for (const auto& entry : services.menuWindows(app)) {
                if (entry.marked) {
                    marked = entry.title;
                    break;
                }
            }
            // One matching source is enough: a browser whose focused title can't be read shows as
            // "?" and can still pass through the ticked menu entry.
            const bool ok =
                AppWindows::titlesMatch(focused, wanted) || AppWindows::titlesMatch(marked, wanted);
            debugLog(QLatin1String("MENUTEST: verify focused='") + focused +
                     QLatin1String("' menuMarked='") + marked + QLatin1String("' wanted='") +
                     wanted + QLatin1Char('\'') + kArrow +
                     (ok ? QLatin1String("OK") : QLatin1String("MISMATCH")));
        });
    });
}

// Opens the bar, types A, T and Right into it, and compares its state before and after. The
// verdict needs both the exact query and some visible change.
void runTabSearchTest(const WindowTestServices& services) {
    startOnBrowser(QStringLiteral("TABSEARCH"), services, [services](const RunningApp& app) {
        // Kept in a variable because the call itself opens the bar and must not be repeated for
        // the check below.
        const bool shown = services.handle(app);
        debugLog(QLatin1String("TABSEARCH: handleTabs") + kArrow + boolText(shown));
        if (!shown) {
            debugLog(QStringLiteral("TABSEARCH: not shown (need >1 scriptable tab) \u2192 SKIP"));
            return;
        }
        // Taken before a key is scheduled, so it is the baseline for the comparison.
        const SwitcherState first = services.snapshot();
        debugLog(QLatin1String("TABSEARCH: initial query='") + first.query +
                 QLatin1String("' visible=") + QString::number(first.count) +
                 QLatin1String(" selected=") + QString::number(first.selected));
        postTestKeyTap(services, kKeyA, milliseconds(150));
        postTestKeyTap(services, kKeyT, milliseconds(350));
        postTestKeyTap(services, kKeyRight, milliseconds(550));
        services.clock->after(kVerifyTabSearchDelay, [services, first] {
            const SwitcherState after = services.snapshot();
            debugLog(QLatin1String("TABSEARCH: after query='") + after.query +
                     QLatin1String("' visible=") + QString::number(after.count) +
                     QLatin1String(" selected=") + QString::number(after.selected) +
                     QLatin1String(" pinned=") + boolText(after.pinned));
            // An exact match: a lost key, a swapped order or text already in the query fails it.
            const bool query = after.query == QLatin1String("at");
            // A pinned bar counts as changed by itself; the other three fields are compared with
            // the baseline. The typed query alone also satisfies this, even if Right moves
            // nothing.
            const bool changed = after.query != first.query || after.count != first.count ||
                                 after.selected != first.selected || after.pinned;
            debugLog(QLatin1String("TABSEARCH: query updated") + kArrow + verdict(query));
            debugLog(QLatin1String("TABSEARCH: filter/selection changed") + kArrow +
                     verdict(changed));
            debugLog(QLatin1String("TABSEARCH: overall") + kArrow + verdict(query && changed));
            // A bar that has closed meanwhile is left alone, and then no "cancelled" line appears.
            if (services.isShown()) {
                debugLog(QStringLiteral("switcher: cancelled"));
                services.cancel();
            }
        });
    });
}

void registerWindowSelfTests(DebugHooks& hooks) {
    // Shared by the three hooks and alive as long as one of them is; each run takes its own copies
    // for its callbacks.
    auto services = std::make_shared<WindowTestServices>();
    services->clock = &Clock::system();
    services->browser = []() -> std::optional<RunningApp> {
        // Looked up on each run, so a browser started after registration is found; the first match
        // in the list wins.
        for (const RunningApp& app : Workspace::shared().runningApplications()) {
            if (BrowserTabs::canonicalIdentifier(BrowserTabs::bundleIdentifier(app)) ==
                QLatin1String("com.google.Chrome"))
                return app;
        }
        return std::nullopt;
    };
    services->activate = [](const RunningApp& app) { Workspace::shared().activate(app, false); };
    // The launch may install another switcher after the hooks: always ask for the current one.
    services->handle = [](const RunningApp& app) {
        WindowSwitcherService* switcher = WindowSwitcherService::shared();
        return switcher && switcher->handle(app, std::nullopt);
    };
    services->advanceIfShown = [](const RunningApp& app) {
        WindowSwitcherService* switcher = WindowSwitcherService::shared();
        return switcher && switcher->advanceIfShown(app);
    };
    services->snapshot = [] {
        // The cast also gives null when there is no switcher or it is another implementation, and
        // the caller then gets an empty query with zero counts.
        const auto* live = dynamic_cast<const WindowSwitcher*>(WindowSwitcherService::shared());
        if (!live) return SwitcherState{};
        const WindowSwitcher::Snapshot s = live->snapshot();
        return SwitcherState{s.query, s.count, s.selected, s.pinned};
    };
    services->isShown = [] {
        WindowSwitcherService* switcher = WindowSwitcherService::shared();
        return switcher && switcher->isShown();
    };
    services->cancel = [] {
        if (WindowSwitcherService* switcher = WindowSwitcherService::shared()) switcher->cancel();
    };
    services->menuWindows = [](const RunningApp& app) { return AppWindows::menuWindows(app); };
    services->menuRaise = [](const RunningApp& app, const QString& title) {
        return AppWindows::menuRaise(app, title);
    };
    services->focusedTitle = [](const RunningApp& app) -> std::optional<QString> {
        const auto window = AppWindows::focusedWindow(app);
        if (!window) return std::nullopt;
        const auto title = AppWindows::title(*window);
        // An empty title is reported as none, so the log shows "?" for it and it is not compared
        // as a title.
        if (!title || title->isEmpty()) return std::nullopt;
        return title;
    };
    services->postKey = &postTestKey;
    hooks.setTest(QStringLiteral("switchtest"), [services] { runSwitchTest(*services); });
    hooks.setTest(QStringLiteral("menuraise"), [services] { runMenuRaiseTest(*services); });
    hooks.setTest(QStringLiteral("tabsearchtest"), [services] { runTabSearchTest(*services); });
}

}  // namespace skimbolt::selftest
