/*
 * Runs a window bar from the key press that opens it to the jump or dismissal that ends it. handle
 * gathers windows or browser tabs, begin sets up the session, and the publish methods and
 * runSearch copy the list and selection into model_ and show the panel. Menu, tabs, icon and
 * pictures may arrive later and are dropped if their session is over. Keys, clicks and the poll
 * timer move the selection or call commit, which copies its target, closes the bar through cancel
 * and then activates the choice. level_ decides which of the three selection indexes counts.
 */
#include "switcher/window_switcher.h"

#include <QFileInfo>
#include <algorithm>

#include "core/debug_log.h"
#include "core/jump_generation.h"
#include "platform/key_table.h"
#include "platform/paths.h"
#include "switcher/window_card.h"

namespace skimbolt {

namespace {

// Index 5 of 3 entries becomes 2. An empty list gives 0, which is no valid index, so users of the
// result still check with valid() where the list may be empty.
int clampIndex(int index, size_t count) {
    return std::clamp(index, 0, std::max(int(count) - 1, 0));
}

// The sign is tested first, as a negative index cast to size_t would turn into a huge number.
bool valid(int index, size_t count) {
    return index >= 0 && size_t(index) < count;
}

}  // namespace

WindowSwitcher::WindowSwitcher(Services services)
    : services_(services), pollTimer_(services_.clock->createTimer()) {
    lastInteraction_ = sessionStart_ = services_.clock->now();
    model_.onPickWindow = [this](int i) { pickWindow(i); };
    model_.onPickTab = [this](int i) { pickTab(i); };
    model_.onPickResult = [this](int i) { pickResult(i); };
    model_.onHoverWindow = [this](int i) { hoverWindow(i); };
}

WindowSwitcher::~WindowSwitcher() {
    pollTimer_->stop();
    removeTap();
    removeClickAwayMonitor();
    // Clears the shared pointer only while it still points here, so a switcher registered since
    // then stays registered.
    if (WindowSwitcherService::shared() == this) WindowSwitcherService::setShared(nullptr);
}

// Gives 0 both for no hold and for a hold without any of these four modifiers. begin takes 0 to
// mean that no release will come, and opens the bar pinned.
uint64_t WindowSwitcher::holdFlagsFor(std::optional<KeyCombo::ModifierFlags> hold) {
    if (!hold) return 0;
    uint64_t flags = 0;
    if (hold->contains(KeyCombo::ModifierFlags::command())) flags |= kCommandFlag;
    if (hold->contains(KeyCombo::ModifierFlags::option())) flags |= kOptionFlag;
    if (hold->contains(KeyCombo::ModifierFlags::control())) flags |= kControlFlag;
    if (hold->contains(KeyCombo::ModifierFlags::shift())) flags |= kShiftFlag;
    return flags;
}

qint64 WindowSwitcher::msSince(const QDateTime& moment) const {
    return moment.msecsTo(services_.clock->now());
}

bool WindowSwitcher::allHeld() {
    // Every modifier of the hold must be down; letting go of one of two counts as release. The
    // test for 0 is needed because an empty mask would otherwise always compare as held.
    return holdFlags_ != 0 && (services_.desktop->heldFlags() & holdFlags_) == holdFlags_;
}

// Returns true when a bar is up after the call, either advanced or newly opened, and false when
// there is nothing to switch between. What is already known is shown at once, and the fresh
// listings asked for at the end correct the bar later.
bool WindowSwitcher::handle(const RunningApp& app, std::optional<KeyCombo::ModifierFlags> hold) {
    SwitcherDesktop& desktop = *services_.desktop;
    if (!desktop.isTrusted()) {
        // No prompt exists here: the desktop itself lacks what window switching needs.
        debugLog(QStringLiteral("switcher: Accessibility missing → prompting"));
        return false;
    }
    // Comes before any listing, so a repeated press only moves the selection and does not start a
    // new session.
    if (advanceIfShown(app)) return true;

    // A browser not listed yet, or that did not answer its last listing, shows its windows at
    // once; its tabs join when they come.
    bool neverListed = false;
    bool tabsToCome = false;
    if (desktop.isKnownBrowser(app)) {
        // The tabs as listed ahead of the press. A fresh listing follows the bar and brings it
        // up to date.
        std::optional<std::vector<BrowserTab>> listed = desktop.listedBrowserTabs(app);
        neverListed = !listed.has_value();
        const std::vector<BrowserTab> rows =
            listed ? std::move(*listed) : std::vector<BrowserTab>{};
        // True both for a browser never listed and for one whose last listing was empty. A listing
        // of exactly one tab is an answer, so the bar then does not wait for more.
        tabsToCome = rows.empty();
        if (neverListed) {
            debugLog(
                QStringLiteral("switcher: browser not listed yet — windows until its tabs come"));
        } else if (rows.size() <= 1) {
            debugLog(QStringLiteral("switcher: browser has %1 tab(s) — window fallback")
                         .arg(rows.size()));
        } else {
            std::vector<Win> wins = WindowGathering::browserWindows(rows);
            debugLog(QStringLiteral("switcher: browser windows=%1 tabs=%2")
                         .arg(wins.size())
                         .arg(rows.size()));
            begin(app, std::move(wins), true, true, hold);
            refreshTabs();
            return true;
        }
        // Exactly one tab is known here. The refresh has no callback, so it does not touch this
        // bar. With tabs still to come, the request is made further down instead.
        if (!tabsToCome) desktop.refreshBrowserTabs(app, nullptr);
    }

    std::vector<AppWindows::Info> standard = desktop.standardWindows(app);
    const std::optional<size_t> focused = desktop.focusedIndex(app, standard);
    // The Window menu as read ahead: reading it waits on the application. A fresh read follows
    // the bar and brings the windows only the menu knows up to date.
    const auto menu = desktop.listedMenuWindows(app);
    bool currentIsFirst = false;
    std::vector<Win> wins = WindowGathering::accessibilityWindows(
        standard, menu.value_or(std::vector<AppWindows::MenuWindow>{}), focused, currentIsFirst);
    // The one window of a browser never listed may still hold many tabs: its bar waits for them.
    if (wins.size() <= 1 && !(neverListed && !wins.empty())) {
        debugLog(QStringLiteral("switcher: only %1 window(s) total").arg(wins.size()));
        desktop.refreshMenuWindows(app, nullptr);
        if (tabsToCome) desktop.refreshBrowserTabs(app, nullptr);
        return false;
    }
    begin(app, std::move(wins), false, currentIsFirst, hold);
    // Kept with the focused index so applyMenu can repeat the merge with a newer menu. `focused_`
    // is an index into exactly this list, so the two belong together.
    standard_ = std::move(standard);
    focused_ = focused;
    // Must follow begin, which clears the flag. The refreshes below must follow it too, as they
    // capture the session number begin has just raised.
    tabsToCome_ = tabsToCome;
    refreshMenu();
    if (tabsToCome) refreshTabs();
    return true;
}

void WindowSwitcher::refreshMenu() {
    if (!app_) return;
    services_.desktop->refreshMenuWindows(
        *app_, [this, alive = lifetime_.watch(),
                session = session_](std::vector<AppWindows::MenuWindow> menu) {
            // The lifetime is tested first because the other tests read members. The session
            // number drops an answer meant for an earlier bar when a new one is already up.
            if (!alive.alive() || !isShown_ || session_ != session) return;
            applyMenu(menu);
        });
}

// Merges the fresh menu with the standard windows saved at the press and replaces the list only if
// a window id, a title or the order differs. An unchanged list returns early, so the cards are not
// published again.
void WindowSwitcher::applyMenu(const std::vector<AppWindows::MenuWindow>& menu) {
    if (isBrowserSession_) return;
    bool currentIsFirst = false;
    std::vector<Win> wins =
        WindowGathering::accessibilityWindows(standard_, menu, focused_, currentIsFirst);
    const auto sameWindow = [](const Win& a, const Win& b) {
        return a.element == b.element && a.title == b.title;
    };
    if (std::equal(wins.begin(), wins.end(), wins_.begin(), wins_.end(), sameWindow)) return;
    // The pictures already taken stay with their windows, and the selection on its window.
    for (Win& win : wins) {
        // Menu-only entries have no id to be recognised by, so their cards start without a
        // picture.
        if (!win.element) continue;
        const auto same = std::find_if(wins_.begin(), wins_.end(),
                                       [&](const Win& old) { return old.element == win.element; });
        if (same != wins_.end()) {
            win.image = same->image;
            win.pictures = same->pictures;
        }
    }
    // The selected window is looked up by id and title, as its place may have moved. If it is
    // gone, the selection returns to the first card.
    int selected = 0;
    if (valid(selWin_, wins_.size())) {
        const auto found = std::find_if(wins.begin(), wins.end(), [&](const Win& win) {
            return sameWindow(win, wins_[size_t(selWin_)]);
        });
        if (found != wins.end()) selected = int(found - wins.begin());
    }
    wins_ = std::move(wins);
    currentIsFirst_ = currentIsFirst;
    selWin_ = selected;
    model_.totalTabs = int(wins_.size());
    debugLog(QStringLiteral("switcher: window menu read — windows=%1").arg(wins_.size()));
    // There is no tabs level to handle: drillIntoTabs is the only way there and refuses sessions
    // that are not a browser's.
    if (level_ == Level::search)
        runSearch();
    else
        publishWindows();
}

// Resets all session state, publishes the first cards and then starts the input and the timer. The
// order matters: publishWindows reads the name, icon and theme set before it, and
// requestThumbnails needs the card width it computes.
void WindowSwitcher::begin(const RunningApp& app, std::vector<Win> wins, bool isBrowser,
                           bool currentIsFirst, std::optional<KeyCombo::ModifierFlags> hold) {
    SwitcherDesktop& desktop = *services_.desktop;
    // Raised before anything is requested, so callbacks of earlier sessions no longer match.
    ++session_;
    tabsToCome_ = false;
    app_ = app;
    wins_ = std::move(wins);
    isBrowserSession_ = isBrowser;
    currentIsFirst_ = currentIsFirst;
    isShown_ = true;
    lastInteraction_ = sessionStart_ = services_.clock->now();
    holdFlags_ = holdFlagsFor(hold);
    level_ = Level::windows;
    selWin_ = selTab_ = selResult_ = 0;
    searchHits_.clear();
    const bool down = allHeld();
    debugLog(QStringLiteral("switcher: begin hold=%1 down=%2 browser=%3 windows=%4")
                 .arg(QString::number(holdFlags_),
                      down ? QStringLiteral("true") : QStringLiteral("false"),
                      isBrowser ? QStringLiteral("true") : QStringLiteral("false"),
                      QString::number(wins_.size())));

    model_.theme = Theme(themeProvider_ ? themeProvider_() : AppTheme::brand);
    model_.isBrowser = isBrowser;
    const QString name = desktop.appName(app);
    model_.appName = name.isEmpty() ? QStringLiteral("App") : name;
    // The image returned now serves the first cards; a later one may come through the callback.
    model_.appIcon = desktop.appIcon(
        app, [this, alive = lifetime_.watch(), session = session_](const QImage& icon) {
            if (!alive.alive() || session != session_ || !isShown_) return;
            model_.appIcon = icon;
            // Published cards hold their own copy of the icon, so changing the model's alone would
            // not reach them.
            for (WinVM& vm : model_.windows) vm.fallbackIcon = icon;
            model_.announce();
        });
    model_.query.clear();
    model_.results.clear();
    int total = 0;
    for (const Win& w : wins_) total += int(w.tabs.size());
    // Counts tabs in a browser session and windows otherwise, though the field's name speaks only
    // of tabs.
    model_.totalTabs = isBrowser ? total : int(wins_.size());

    // Set once the selection has been moved by a repeated press or by holding. pollTick reads it
    // to tell a release that chooses from a quick tap.
    holdCycled_ = false;
    publishWindows();
    if (isBrowser && wins_.size() == 1 && !wins_.front().tabs.empty()) drillIntoTabs();
    // Without a hold there is no release to wait for, so the bar is interactive from the start and
    // closes by choice, dismissal or idle time.
    isPinned_ = holdFlags_ == 0;
    installTap();
    startPollTimer();
    requestThumbnails();
}

// The process id is compared besides the session number, so tabs are applied only to the process
// they were asked of.
void WindowSwitcher::refreshTabs() {
    if (!app_) return;
    services_.desktop->refreshBrowserTabs(
        *app_, [this, alive = lifetime_.watch(), session = session_,
                pid = app_->pid](std::vector<BrowserTab> rows) {
            if (!alive.alive()) return;
            if (!isShown_ || session_ != session || !app_ || app_->pid != pid) return;
            applyTabs(rows);
        });
}

void WindowSwitcher::applyTabs(const std::vector<BrowserTab>& rows) {
    // The first answer for a bar opened with plain windows uses up the flag. Two or more tabs turn
    // it into a browser bar; with none or one the window cards stay.
    if (tabsToCome_) {
        tabsToCome_ = false;
        if (rows.size() > 1) becomeBrowserBar(rows);
        return;
    }
    // An unreachable browser lists nothing: what the bar shows stays.
    if (!isBrowserSession_ || rows.empty()) return;
    std::vector<Win> wins = WindowGathering::browserWindows(rows);
    // The pictures already shown stay with their windows.
    for (Win& win : wins) {
        const auto same = std::find_if(wins_.begin(), wins_.end(), [&](const Win& old) {
            return old.browserWindowIndex == win.browserWindowIndex;
        });
        if (same != wins_.end()) {
            win.image = same->image;
            win.pictures = same->pictures;
        }
    }
    // The sizes are compared first because this form of std::equal walks wins_ over the length of
    // the new list. An equal listing leaves the bar alone, which spares the cards new ids.
    const bool changed =
        wins.size() != wins_.size() ||
        !std::equal(wins.begin(), wins.end(), wins_.begin(), [](const Win& a, const Win& b) {
            return a.title == b.title && a.tabs.size() == b.tabs.size() &&
                   std::equal(a.tabs.begin(), a.tabs.end(), b.tabs.begin(),
                              [](const TabRef& x, const TabRef& y) {
                                  return x.title == y.title && x.tabIndex == y.tabIndex;
                              });
        });
    if (!changed) return;
    wins_ = std::move(wins);
    int total = 0;
    for (const Win& w : wins_) total += int(w.tabs.size());
    model_.totalTabs = total;
    debugLog(
        QStringLiteral("switcher: tabs refreshed windows=%1 tabs=%2").arg(wins_.size()).arg(total));
    // The selection is kept by place: with card 3 selected and two windows left it becomes 1. The
    // rows are not empty here, so at least one window exists.
    selWin_ = clampIndex(selWin_, wins_.size());
    switch (level_) {
        case Level::windows:
            publishWindows();
            break;
        case Level::tabs:
            // Indexing is sound here because browserWindows makes a window only from a row, which
            // gives each at least one tab.
            selTab_ = clampIndex(selTab_, wins_[size_t(selWin_)].tabs.size());
            publishTabs();
            break;
        case Level::search:
            runSearch();
            break;
    }
}

void WindowSwitcher::becomeBrowserBar(const std::vector<BrowserTab>& rows) {
    // The window cards turn into the browser's windows, the selection kept by place; pictures
    // are taken anew, as the browser's windows pair with them differently.
    wins_ = WindowGathering::browserWindows(rows);
    isBrowserSession_ = true;
    model_.isBrowser = true;
    int total = 0;
    for (const Win& w : wins_) total += int(w.tabs.size());
    model_.totalTabs = total;
    selWin_ = clampIndex(selWin_, wins_.size());
    // The line a press with the tabs listed ahead logs: the bar ends the same either way.
    debugLog(QStringLiteral("switcher: browser windows=%1 tabs=%2").arg(wins_.size()).arg(total));
    if (level_ == Level::search) {
        runSearch();
    } else {
        // The cards are published before a single window drills in, so a bar that received its
        // tabs late ends at the same level as one that begin opened with them.
        publishWindows();
        if (wins_.size() == 1 && !wins_.front().tabs.empty()) drillIntoTabs();
    }
    requestThumbnails();
}

// Treats a press for the application already shown as a step forward. False tells handle to build
// a bar, also when the one on screen belongs to another application.
bool WindowSwitcher::advanceIfShown(const RunningApp& app) {
    // Another process of the same application (a terminal's next window) is the same press.
    if (!isShown_ || !app_ || !app_->isSameApplication(app)) return false;
    lastInteraction_ = services_.clock->now();
    holdCycled_ = true;
    // With a single browser window, a repeated press walks its tabs. With several, the press
    // leaves the tabs or the search and moves on to the next window.
    if (level_ == Level::windows || (level_ == Level::tabs && wins_.size() == 1)) {
        advance(+1);
    } else {
        backOutToWindows();
        advance(+1);
    }
    return true;
}

void WindowSwitcher::advance(int step) {
    switch (level_) {
        case Level::windows: {
            const int n = int(wins_.size());
            if (n < 2) return;
            // Adding n keeps a step of -1 from going negative: from 0 of 4 windows, (0 - 1 + 4) %
            // 4 gives 3. With fewer than two windows there is nowhere to go.
            selWin_ = (selWin_ + step + n) % n;
            model_.selWin = selWin_;
            break;
        }
        case Level::tabs: {
            if (!valid(selWin_, wins_.size())) return;
            const int n = int(wins_[size_t(selWin_)].tabs.size());
            if (n < 2) return;
            selTab_ = (selTab_ + step + n) % n;
            model_.selTab = selTab_;
            break;
        }
        case Level::search: {
            const int n = int(searchHits_.size());
            // A single hit is allowed through, unlike a single window or tab: it wraps onto itself
            // and is announced again.
            if (n == 0) return;
            selResult_ = (selResult_ + step + n) % n;
            model_.selResult = selResult_;
            break;
        }
    }
    model_.announce();
}

// Rebuilds all cards from wins_ with new ids, so call it after any change to the list. It also
// sets the model's level, but not level_, which the caller must already have set to windows.
void WindowSwitcher::publishWindows() {
    model_.level = int(Level::windows);
    model_.selWin = clampIndex(selWin_, wins_.size());
    model_.windows.clear();
    model_.windows.reserve(wins_.size());
    for (const Win& w : wins_) {
        WinVM vm;
        vm.id = QUuid::createUuid();
        // An untitled window carries the application's name on its card, while its own title stays
        // empty for matching.
        vm.title = w.title.isEmpty() ? model_.appName : w.title;
        vm.image = w.image;
        vm.pictures = w.pictures;
        vm.fallbackIcon = model_.appIcon;
        if (isBrowserSession_) vm.tabCount = int(w.tabs.size());
        model_.windows.push_back(std::move(vm));
    }
    const std::optional<double> visibleWidth = services_.desktop->visibleWidth();
    // A lone card is sized as one of two. The width is worked out anew on each publish, as the
    // number of cards or the screen may have changed.
    model_.cardWidth =
        switcher::WindowCard::fittingWidth(std::max(int(wins_.size()), 2), visibleWidth);
    model_.rowWidth = switcher::WindowCard::rowWidth(visibleWidth);
    model_.announce();
    showPanel();
}

// The only way into the tabs level. It needs the windows level, a browser session and a selected
// window that has tabs; otherwise nothing changes. The selection starts on the active tab, or on
// the first when none is marked.
void WindowSwitcher::drillIntoTabs() {
    if (level_ != Level::windows || !isBrowserSession_ || !valid(selWin_, wins_.size())) return;
    const auto& tabs = wins_[size_t(selWin_)].tabs;
    if (tabs.empty()) return;
    level_ = Level::tabs;
    const auto active =
        std::find_if(tabs.begin(), tabs.end(), [](const TabRef& t) { return t.active; });
    selTab_ = active == tabs.end() ? 0 : int(active - tabs.begin());
    publishTabs();
}

void WindowSwitcher::publishTabs() {
    model_.level = int(Level::tabs);
    const bool validWin = valid(selWin_, wins_.size());
    model_.drillWinName = validWin ? wins_[size_t(selWin_)].title : model_.appName;
    model_.tabs.clear();
    if (validWin) {
        // The tabs are copied in order, so an index in the model is the same index in the window's
        // own list, which currentTarget relies on.
        for (const TabRef& t : wins_[size_t(selWin_)].tabs)
            model_.tabs.push_back(
                TabVM{QUuid::createUuid(), t.title, WindowGathering::initialLetter(t.title)});
    }
    model_.selTab = clampIndex(selTab_, model_.tabs.size());
    model_.announce();
    showPanel();
}

// Moves by one row of three tabs. With 7 tabs, down from 5 aims at 8 and stops at 6, the last; up
// from 5 gives 2, and up from there leaves for the windows, as 0 to 2 form the first row.
void WindowSwitcher::stepTabRow(int direction) {
    if (level_ != Level::tabs || !valid(selWin_, wins_.size())) return;
    const int n = int(wins_[size_t(selWin_)].tabs.size());
    if (n < 1) return;
    if (direction < 0) {
        if (selTab_ < 3) {
            backOutToWindows();
            return;
        }
        selTab_ -= 3;
    } else {
        selTab_ = std::min(selTab_ + 3, n - 1);
    }
    model_.selTab = selTab_;
    model_.announce();
}

// Keeps selWin_, so the bar returns to the window it was left at. The query is cleared, so typing
// again starts a new search.
void WindowSwitcher::backOutToWindows() {
    level_ = Level::windows;
    model_.query.clear();
    publishWindows();
}

// A window is returned by its index and a tab as a copy. Each selection is checked against the
// list it points into, so an empty list or a stale index gives no target.
std::optional<WindowSwitcher::Target> WindowSwitcher::currentTarget() const {
    switch (level_) {
        case Level::windows:
            if (valid(selWin_, wins_.size())) return Target{selWin_, std::nullopt};
            return std::nullopt;
        case Level::tabs:
            if (valid(selWin_, wins_.size()) && valid(selTab_, wins_[size_t(selWin_)].tabs.size()))
                return Target{std::nullopt, wins_[size_t(selWin_)].tabs[size_t(selTab_)]};
            return std::nullopt;
        case Level::search:
            if (valid(selResult_, searchHits_.size()))
                return searchHits_[size_t(selResult_)].target;
            return std::nullopt;
    }
    return std::nullopt;
}

// Chooses what is selected and closes the bar. Everything needed is copied first, because cancel
// empties the list, resets the level and forgets the application. The bar closes even if there is
// no target.
void WindowSwitcher::commit(const QString& reason) {
    if (!isShown_) return;
    const std::optional<Target> target = currentTarget();
    const bool moved = level_ != Level::windows || selWin_ != 0;
    const bool currentIsFirst = currentIsFirst_;
    const std::optional<RunningApp> app = app_;
    std::optional<Win> win;
    if (target && target->window && valid(*target->window, wins_.size()))
        win = wins_[size_t(*target->window)];
    cancel();
    if (!target || !app) return;
    debugLog(QStringLiteral("switcher: commit(%1)").arg(reason));
    // A tab activation still under way for an earlier jump gives way to this one.
    JumpGeneration::begin();

    SwitcherDesktop& desktop = *services_.desktop;
    // A tab is addressed by its window and tab index in the browser, with its title passed along.
    if (target->tab) {
        const TabRef& t = *target->tab;
        desktop.activateTab(BrowserTab{t.windowIndex, t.tabIndex, t.title, t.active, QString()},
                            *app);
        desktop.recordJump();
        return;
    }
    const int index = target->window.value_or(-1);
    // The window in front was left selected, so there is nothing to raise and no jump to record.
    // The same window picked from a search counts as moved and is raised.
    if (index == 0 && !moved && currentIsFirst) return;
    if (!win) return;
    if (win->browserWindowIndex && !win->tabs.empty()) {
        // A browser window is reached through one of its tabs: the active one, so that its page
        // stays the same, or the first when none is marked.
        const auto active = std::find_if(win->tabs.begin(), win->tabs.end(),
                                         [](const TabRef& t) { return t.active; });
        const TabRef& t = active != win->tabs.end() ? *active : win->tabs.front();
        desktop.activateTab(
            BrowserTab{*win->browserWindowIndex, t.tabIndex, t.title, true, QString()}, *app);
    } else if (win->element) {
        // The window may have closed since it was listed. The bar is then already gone and no jump
        // is recorded.
        if (!desktop.windowExists(*win->element)) {
            debugLog(QStringLiteral("switcher: the chosen window is gone"));
            return;
        }
        desktop.raise(*win->element, win->title, *app);
    } else {
        // Pressing the menu entry waits on the application: done off the main thread.
        desktop.menuRaise(*app, win->title,
                          [this, alive = lifetime_.watch(), app = *app](bool pressed) {
                              // If the menu entry could not be pressed, the application as a whole
                              // is activated instead. The callback holds its own copy of the
                              // application, as cancel has already reset app_.
                              if (!!alive.alive() && !pressed) services_.desktop->activateApp(app);
                          });
    }
    desktop.recordJump();
}

// Ends the session without choosing. Clearing isShown_ makes late answers and further clicks
// return early, and the remove helpers do nothing when their part is not installed, so calling it
// twice is harmless. commit relies on it to take the bar away before the jump.
void WindowSwitcher::cancel() {
    pollTimer_->stop();
    removeTap();
    removeClickAwayMonitor();
    isPinned_ = false;
    if (panel_) panel_->hidePanel();
    isShown_ = false;
    app_.reset();
    wins_.clear();
    standard_.clear();
    focused_.reset();
    searchHits_.clear();
    isBrowserSession_ = false;
    currentIsFirst_ = false;
    level_ = Level::windows;
}

WindowSwitcher::Snapshot WindowSwitcher::snapshot() const {
    Snapshot s;
    s.query = model_.query;
    s.pinned = isPinned_;
    switch (level_) {
        case Level::windows:
            s.count = int(wins_.size());
            s.selected = selWin_;
            break;
        case Level::tabs:
            s.count = valid(selWin_, wins_.size()) ? int(wins_[size_t(selWin_)].tabs.size()) : 0;
            s.selected = selTab_;
            break;
        case Level::search:
            s.count = int(searchHits_.size());
            s.selected = selResult_;
            break;
    }
    return s;
}

void WindowSwitcher::pickWindow(int index) {
    // The click carries an index from the model, which may be older than the list, so it is
    // checked before the selection moves.
    if (!isShown_ || level_ != Level::windows || !valid(index, wins_.size())) return;
    selWin_ = index;
    model_.selWin = index;
    commit(QStringLiteral("click window"));
}

void WindowSwitcher::pickTab(int index) {
    if (!isShown_ || level_ != Level::tabs) return;
    selTab_ = index;
    model_.selTab = index;
    commit(QStringLiteral("click tab"));
}

void WindowSwitcher::pickResult(int index) {
    if (!isShown_ || level_ != Level::search || !valid(index, searchHits_.size())) return;
    selResult_ = index;
    model_.selResult = index;
    commit(QStringLiteral("click result"));
}

void WindowSwitcher::hoverWindow(int index) {
    // The pointer moves the selection only in a pinned bar. During a held shortcut, a pointer that
    // happens to rest on a card would otherwise change what the release chooses.
    if (!isShown_ || !isPinned_ || level_ != Level::windows || !valid(index, wins_.size()) ||
        index == selWin_)
        return;
    selWin_ = index;
    model_.selWin = index;
    // Counts as activity, so moving over the cards puts off the idle timeout.
    lastInteraction_ = services_.clock->now();
    model_.announce();
}

void WindowSwitcher::showPanel() {
    if (!isShown_) return;
    if (panel_) panel_->showPanel();
    // Every publish passes here, but the monitor is installed only once per bar. If the attempt
    // reports failure, the flag stays false and the next publish tries again.
    if (services_.input && !clickAwayInstalled_) {
        removeClickAwayMonitor();
        clickAwayInstalled_ = services_.input->installClickAway();
    }
}

void WindowSwitcher::installTap() {
    removeTap();
    if (!services_.input) return;
    // Raised before the attempt because tapRefused acts only while it is set. That method lowers
    // it again, so one refusal is logged once and removeTap has nothing to undo.
    tapInstalled_ = true;
    if (!services_.input->installTap()) {
        tapRefused();
        return;
    }
    debugLog(QStringLiteral("switcher: CGEventTap installed"));
}

// The bar stays open without its keys: the poll timer still steps through the windows, sees the
// release and applies the timeouts.
void WindowSwitcher::tapRefused() {
    if (!tapInstalled_) return;
    tapInstalled_ = false;
    debugLog(
        QStringLiteral("switcher: CGEventTap create failed — arrows/search off (hold-cycle only)"));
}

void WindowSwitcher::removeTap() {
    // The flag is raised only when an input service exists, so passing this test also means
    // services_.input can be used.
    if (!tapInstalled_) return;
    tapInstalled_ = false;
    services_.input->removeTap();
}

void WindowSwitcher::removeClickAwayMonitor() {
    if (!clickAwayInstalled_) return;
    clickAwayInstalled_ = false;
    services_.input->removeClickAway();
}

void WindowSwitcher::clickOutside() {
    if (!isShown_) return;
    debugLog(QStringLiteral("switcher: click outside — dismissing"));
    cancel();
}

// Marks the bar as used by hand. Once it is pinned, letting go of the shortcut's modifiers no
// longer chooses anything, and the idle timeout applies instead of the hold timing.
void WindowSwitcher::touch() {
    lastInteraction_ = services_.clock->now();
    if (isPinned_) return;
    isPinned_ = true;
    debugLog(QStringLiteral("switcher: pinned (interactive)"));
}

std::optional<QString> WindowSwitcher::typedCharacter(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    const QList<uint> scalars = text->toUcs4();
    // Counts code points, so a character stored as a surrogate pair is one character. No text,
    // several characters, controls below 32 and delete (127) are turned away.
    if (scalars.size() != 1 || scalars.front() < 32 || scalars.front() == 127) return std::nullopt;
    return text->toLower();
}

// Returns true for a key the bar keeps and false for one it leaves alone. Modifiers and hot keys
// are sorted out first, then the navigation keys, and only what remains can become search text.
bool WindowSwitcher::handleTapEvent(const KeyPress& key) {
    if (!isShown_) return false;
    // Modifier and lock keys only change what later keys mean; they are no key presses of their
    // own. The server toggles a lock under the grab too, so passing one on would undo it.
    if ((key.keyCode >= KeyCode::firstModifier && key.keyCode <= KeyCode::lastModifier) ||
        key.keyCode == KeyCode::numLock)
        return true;
    // A hot key runs by itself, even under the grab: a re-press of the shortcut advances,
    // another shortcut ends the session.
    if (!key.autorepeat && services_.input && services_.input->isHotKey(key.keyCode, key.flags))
        return true;

    switch (key.keyCode) {
        case KeyCode::returnKey:
        case KeyCode::keypadEnter:
            // A repeat of a held Return is kept but does not choose.
            if (!key.autorepeat) commit(QStringLiteral("return"));
            return true;
        case KeyCode::tab:
            touch();
            advance(key.flags & kShiftFlag ? -1 : +1);
            return true;
        case KeyCode::backspace:
        case KeyCode::forwardDelete:
            touch();
            // Outside the search there is no text to delete, so the key only pins the bar.
            if (level_ == Level::search) deleteBackward();
            return true;
        case KeyCode::escape:
            // Holding Escape must not first back out to the windows and then, by its repeat, close
            // the bar as well.
            if (key.autorepeat) return true;
            lastInteraction_ = services_.clock->now();
            isPinned_ = true;
            // A browser of one window opens at its tabs: nothing lies behind them to go back to.
            if (level_ == Level::windows || (level_ == Level::tabs && wins_.size() == 1)) {
                debugLog(QStringLiteral("switcher: Escape → cancel"));
                cancel();
            } else {
                backOutToWindows();
            }
            return true;
        case KeyCode::left:
            touch();
            advance(-1);
            return true;
        case KeyCode::right:
            touch();
            advance(+1);
            return true;
        case KeyCode::down:
            touch();
            if (level_ == Level::windows)
                drillIntoTabs();
            else if (level_ == Level::tabs)
                stepTabRow(+1);
            else
                advance(+1);
            return true;
        case KeyCode::up:
            touch();
            // At the windows level nothing lies above, so the key only pins the bar.
            if (level_ == Level::tabs)
                stepTabRow(-1);
            else if (level_ == Level::search)
                advance(-1);
            return true;
        default:
            break;
    }

    // Navigation keys have been handled by now, so they work even with Command held. Other Command
    // combinations are left alone on their first press, and their repeats are kept.
    if (key.flags & kCommandFlag) return key.autorepeat;
    // Comes before typing, so a letter held down is entered once.
    if (key.autorepeat) return true;
    if (key.flags & kControlFlag) return false;
    if (const auto c = typedCharacter(key.text)) {
        touch();
        typeCharacter(*c);
        return true;
    }
    return false;
}

void WindowSwitcher::typeCharacter(const QString& c) {
    // The first character enters the search from either other level, with an empty query and the
    // first hit selected. Later characters keep the selection's place, which runSearch limits to
    // the hits that remain.
    if (level_ != Level::search) {
        level_ = Level::search;
        model_.query.clear();
        selResult_ = 0;
    }
    model_.query += c;
    runSearch();
}

void WindowSwitcher::deleteBackward() {
    if (level_ != Level::search) return;
    // Deleting the last character leaves an empty query that lists everything; one more press goes
    // back to the windows.
    if (model_.query.isEmpty()) {
        backOutToWindows();
        return;
    }
    // A character outside the basic plane takes two units of the string. Removing only one would
    // leave half a character in the query.
    const bool pair = model_.query.size() >= 2 && model_.query.back().isLowSurrogate();
    model_.query.chop(pair ? 2 : 1);
    runSearch();
}

// Rebuilds the hits from wins_ and the query. Window hits hold an index into wins_, so whoever
// replaces or reorders that list during a search must call this again. applyShots may skip it,
// because it only appends, which leaves earlier indexes valid.
void WindowSwitcher::runSearch() {
    model_.level = int(Level::search);
    const QString q = model_.query.toLower();
    const auto contains = [&q](const QString& text) { return text.toLower().contains(q); };
    std::vector<SearchHit> hits;
    int total = 0;
    for (size_t w = 0; w < wins_.size(); ++w) {
        const Win& win = wins_[w];
        if (isBrowserSession_) {
            total += int(win.tabs.size());
            for (const TabRef& tab : win.tabs) {
                // A tab is a hit by its title or its host, ignoring case, and an empty query
                // accepts every tab. Outside a browser session only the window titles are
                // searched.
                if (!q.isEmpty() && !contains(tab.title) && !contains(tab.domain)) continue;
                ResultVM row{QUuid::createUuid(), tab.title, tab.domain, win.title,
                             WindowGathering::initialLetter(tab.title)};
                hits.push_back(SearchHit{std::move(row), Target{std::nullopt, tab}});
            }
        } else if (q.isEmpty() || contains(win.title)) {
            ResultVM row{QUuid::createUuid(), win.title, QString(), model_.appName,
                         WindowGathering::initialLetter(win.title)};
            hits.push_back(SearchHit{std::move(row), Target{int(w), std::nullopt}});
        }
    }
    searchHits_ = std::move(hits);
    // With hit 4 selected and two hits left, the selection becomes 1; without hits it is 0, which
    // currentTarget then rejects.
    selResult_ = std::min(selResult_, std::max(int(searchHits_.size()) - 1, 0));
    model_.results.clear();
    for (const SearchHit& hit : searchHits_) model_.results.push_back(hit.row);
    model_.selResult = selResult_;
    model_.totalTabs = isBrowserSession_ ? total : int(wins_.size());
    // What is typed here may be a password meant for the window behind the bar: only the
    // self-tests, behind their marker, may see it in the log.
    if (QFileInfo::exists(Paths::debugHooksMarker()))
        // One arg() for both: a "%1" typed into the query is text, not a place for the count.
        debugLog(QStringLiteral("switcher: query='%1' matches=%2")
                     .arg(model_.query, QString::number(searchHits_.size())));
    else
        debugLog(QStringLiteral("switcher: query=(%1 chars) matches=%2")
                     .arg(model_.query.toUcs4().size())
                     .arg(searchHits_.size()));
    model_.announce();
    showPanel();
}

void WindowSwitcher::requestThumbnails() {
    ThumbnailSource* source = services_.thumbnails;
    if (!app_) return;
    // Outside an X session there is no source at all: the cards fall back to icons all the same.
    if (!source || !source->isAvailable()) {
        debugLog(QStringLiteral("switcher: Composite missing — AX windows + icons only"));
        return;
    }
    const RunningApp app = *app_;
    const uint64_t session = session_;
    // The width is the one publishWindows last set, so the cards must have been published at least
    // once before this call.
    source->grab(app, model_.cardWidth,
                 [this, alive = lifetime_.watch(), app, session](std::vector<Shot> shots) {
                     if (!alive.alive()) return;
                     // Pictures of a session that has ended belong to no bar.
                     if (!isShown_ || session_ != session || !app_ || !app_->isSameApplication(app))
                         return;
                     applyShots(std::move(shots));
                 });
}

// Pairs each picture with one card, trying the window, then the frame, then the title. `used`
// keeps a second picture from taking a card already paired.
void WindowSwitcher::applyShots(std::vector<Shot> shots) {
    if (!isShown_) return;
    Thumbnails::orderShots(shots);
    std::vector<bool> used(wins_.size(), false);
    for (Shot& shot : shots) {
        std::optional<size_t> partner = Thumbnails::indexMatchingWindow(wins_, used, shot);
        if (!partner) partner = Thumbnails::indexMatchingFrame(wins_, used, shot);
        if (!partner) partner = Thumbnails::indexMatchingTitle(wins_, used, shot);
        if (partner) {
            used[*partner] = true;
            // A shot without an image still claims its card but leaves the picture there as it
            // was.
            if (!shot.image.isNull()) {
                wins_[*partner].image = shot.image;
                wins_[*partner].pictures = shot.pictures;
            }
        } else if (!isBrowserSession_) {
            // A window the listing missed: it becomes a card after the others.
            wins_.push_back(Win{
                shot.title, std::nullopt, shot.frame, shot.image, std::nullopt, {}, shot.pictures});
            used.push_back(false);
        }
    }
    // Away from the windows level the keys act on tabs or hits: the cards wait for the
    // back-out, which publishes them.
    if (level_ == Level::windows) publishWindows();
}

// The poll covers what arrives as no key event here: the modifiers being released, time passing,
// and windows or the browser going away.
void WindowSwitcher::startPollTimer() {
    pollTimer_->stop();
    pollTimer_->start(kPollInterval, true, [this] { pollTick(); });
}

void WindowSwitcher::dropGoneWindows() {
    SwitcherDesktop& desktop = *services_.desktop;
    if (isBrowserSession_ && app_ && !desktop.isRunning(*app_)) {
        // Its tabs went with it: nothing is left to choose.
        debugLog(QStringLiteral("switcher: the browser quit — dismissing"));
        cancel();
        return;
    }
    // A search keeps its list as it is, since its hits point into wins_ by index. A window that
    // closes meanwhile is caught by the check in commit.
    if (isBrowserSession_ || level_ != Level::windows) return;
    const auto gone = [&](const Win& win) {
        // Menu-only cards have no id to ask about and are kept.
        return win.element && !desktop.windowExists(*win.element);
    };
    if (std::none_of(wins_.begin(), wins_.end(), gone)) return;
    // The selection stays on its window, else on the card that takes its place.
    const int before = std::clamp(selWin_, 0, int(wins_.size()));
    // Counts the cards before the selection that remain: with 3 selected and window 1 gone, it
    // becomes 2. If the selected card itself went, the same number now points at its successor,
    // and clampIndex below pulls it back when it was the last.
    const int selected = int(std::count_if(wins_.begin(), wins_.begin() + before,
                                           [&](const Win& w) { return !gone(w); }));
    std::erase_if(wins_, gone);
    debugLog(QStringLiteral("switcher: a window closed — windows=%1").arg(wins_.size()));
    if (wins_.empty()) {
        cancel();
        return;
    }
    selWin_ = clampIndex(selected, wins_.size());
    model_.totalTabs = int(wins_.size());
    publishWindows();
}

// Decides by the state of the hold. A pinned bar only watches its idle time. A held bar steps on
// by itself or is committed by the safety timeout. A released one either chooses or becomes
// interactive.
void WindowSwitcher::pollTick() {
    if (!isShown_) return;
    dropGoneWindows();
    // dropGoneWindows may have closed the bar, and the rest must not act on an ended session.
    if (!isShown_) return;
    if (isPinned_) {
        if (msSince(lastInteraction_) > kPinnedIdleTimeout.count()) {
            debugLog(QStringLiteral("switcher: pinned idle timeout — dismissing"));
            cancel();
        }
        return;
    }
    if (holdFlags_ == 0) return;
    if (allHeld()) {
        // Each step resets the interaction time, so the selection moves once per interval while
        // the keys stay down.
        if (level_ == Level::windows && wins_.size() >= 2 &&
            msSince(lastInteraction_) > kAutoAdvanceInterval.count()) {
            lastInteraction_ = services_.clock->now();
            holdCycled_ = true;
            advance(+1);
        } else if (msSince(sessionStart_) > kSafetyTimeout.count()) {
            commit(QStringLiteral("safety timeout"));
        }
        return;
    }
    // Releasing after a step chooses the selected window. A quick tap that moved nothing falls
    // through and leaves the bar open for keys and pointer, with its idle time starting now.
    if (holdCycled_) {
        commit(QStringLiteral("modifier released"));
        return;
    }
    debugLog(QStringLiteral("switcher: tap-open → interactive"));
    lastInteraction_ = services_.clock->now();
    isPinned_ = true;
}

}  // namespace skimbolt
