#pragma once

#include <QDateTime>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/window_switcher_service.h"
#include "platform/clock.h"
#include "platform/lifetime_guard.h"
#include "switcher/switcher_desktop.h"
#include "switcher/switcher_model.h"
#include "switcher/window_gathering.h"
#include "switcher/window_thumbnails.h"

namespace skimbolt {

// The window switcher: takes over a shortcut's press when its application is already in front,
// shows that application's windows (a browser's windows and tabs), cycles while the shortcut's
// modifiers stay held and commits on their release, or stays open for the pointer when tapped.
// Platform-free: the desktop, the clock and the panel are injected. Main thread only.
class WindowSwitcher final : public WindowSwitcherService {
public:
    enum class Level { windows = 0, tabs = 1, search = 2 };

    // What a commit acts on: a window of the session, or a browser tab.
    struct Target {
        std::optional<int> window;
        std::optional<TabRef> tab;
    };
    struct SearchHit {
        ResultVM row;
        Target target;
    };
    struct Snapshot {
        QString query;
        int count = 0;
        int selected = 0;
        bool pinned = false;
    };

    struct Services {
        SwitcherDesktop* desktop = nullptr;
        Clock* clock = nullptr;
        SwitcherInput* input = nullptr;         // none: no keys, no click-away
        ThumbnailSource* thumbnails = nullptr;  // none: icons only
    };

    // One key press seen while the keyboard is taken. `text` is what the key types under the
    // modifiers and locks in effect, when it types anything.
    struct KeyPress {
        uint16_t keyCode = 0;
        bool autorepeat = false;
        uint64_t flags = 0;
        std::optional<QString> text;
    };

    // The modifier masks of the held flags.
    static constexpr uint64_t kCommandFlag = 0x100000;
    static constexpr uint64_t kOptionFlag = 0x80000;
    static constexpr uint64_t kControlFlag = 0x40000;
    static constexpr uint64_t kShiftFlag = 0x20000;

    static constexpr std::chrono::milliseconds kPollInterval{30};
    static constexpr std::chrono::milliseconds kAutoAdvanceInterval{700};
    static constexpr std::chrono::milliseconds kPinnedIdleTimeout{20000};
    static constexpr std::chrono::milliseconds kSafetyTimeout{20000};

    explicit WindowSwitcher(Services services);
    ~WindowSwitcher() override;

    // Where the bar is shown; null shows nothing. Kept by the caller.
    void setPanel(SwitcherPanelHost* panel) { panel_ = panel; }

    bool isShown() const override { return isShown_; }
    bool advanceIfShown(const RunningApp& app) override;
    bool handle(const RunningApp& app, std::optional<KeyCombo::ModifierFlags> hold) override;
    void cancel() override;
    void setThemeProvider(std::function<AppTheme()> provider) override {
        themeProvider_ = std::move(provider);
    }

    // Moves the selection by one at the current level, wrapping around.
    void advance(int step);
    // Opens the selected browser window's tabs (windows level of a browser session only).
    void drillIntoTabs();
    // Moves a row up or down in the tab grid; up from the first row backs out to the windows.
    void stepTabRow(int direction);
    // Back to the windows level with an empty query; the drilled window stays selected.
    void backOutToWindows();
    void commit(const QString& reason);
    std::optional<Target> currentTarget() const;
    Snapshot snapshot() const;

    // A key press while the keyboard is taken: true when the bar swallows it, false when it
    // goes on to the application in front.
    bool handleTapEvent(const KeyPress& key);
    // A button pressed outside the bar while it is shown.
    void clickOutside();
    // The desktop refused the keyboard the session asked for: holding and clicks still work.
    void tapRefused();
    // What a key types into the query: one printable character, lower-cased.
    static std::optional<QString> typedCharacter(const std::optional<QString>& text);
    // Pairs captured pictures with the session's windows (on the main thread).
    void applyShots(std::vector<Shot> shots);
    // Brings a browser's bar up to date with a fresh listing of its tabs.
    void applyTabs(const std::vector<BrowserTab>& rows);
    void becomeBrowserBar(const std::vector<BrowserTab>& rows);

    // The bar's clicks and hovers.
    void pickWindow(int index);
    void pickTab(int index);
    void pickResult(int index);
    void hoverWindow(int index);

    // One look at the held modifiers and the time-outs; runs every kPollInterval while shown.
    void pollTick();
    // Takes the cards of windows closed since the bar opened off it.
    void dropGoneWindows();

    // The held-flag masks of a shortcut's modifiers; none gives 0.
    static uint64_t holdFlagsFor(std::optional<KeyCombo::ModifierFlags> hold);

    SwitcherModel& model() { return model_; }
    Level level() const { return level_; }
    int selWin() const { return selWin_; }
    int selTab() const { return selTab_; }
    bool isPinned() const { return isPinned_; }
    uint64_t holdFlags() const { return holdFlags_; }
    const std::vector<Win>& wins() const { return wins_; }

private:
    void refreshTabs();
    // Reads the application's Window menu again; the bar follows when its entries changed.
    void refreshMenu();
    void applyMenu(const std::vector<AppWindows::MenuWindow>& menu);
    void begin(const RunningApp& app, std::vector<Win> wins, bool isBrowser, bool currentIsFirst,
               std::optional<KeyCombo::ModifierFlags> hold);
    void publishWindows();
    void publishTabs();
    void showPanel();
    void startPollTimer();
    void installTap();
    void removeTap();
    void removeClickAwayMonitor();
    void touch();
    void typeCharacter(const QString& c);
    void deleteBackward();
    void runSearch();
    void requestThumbnails();
    bool allHeld();
    qint64 msSince(const QDateTime& moment) const;

    Services services_;
    SwitcherModel model_;
    std::function<AppTheme()> themeProvider_;
    SwitcherPanelHost* panel_ = nullptr;
    std::unique_ptr<Timer> pollTimer_;
    uint64_t holdFlags_ = 0;
    QDateTime lastInteraction_;
    QDateTime sessionStart_;
    std::optional<RunningApp> app_;
    std::vector<Win> wins_;
    // The application's own windows as the press found them, for a later read of its menu.
    std::vector<AppWindows::Info> standard_;
    std::optional<size_t> focused_;
    bool isBrowserSession_ = false;
    // The bar shows a browser's windows while its first tab listing is under way.
    bool tabsToCome_ = false;
    bool currentIsFirst_ = false;
    bool isShown_ = false;
    bool holdCycled_ = false;
    Level level_ = Level::windows;
    int selWin_ = 0;
    int selTab_ = 0;
    std::vector<SearchHit> searchHits_;
    int selResult_ = 0;
    bool isPinned_ = false;
    bool tapInstalled_ = false;
    bool clickAwayInstalled_ = false;
    uint64_t session_ = 0;
    // Watched by late captures; session_ above drops a capture of an ended session.
    LifetimeGuard lifetime_;
};

}  // namespace skimbolt
