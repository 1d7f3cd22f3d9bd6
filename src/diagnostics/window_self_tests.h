#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/app_windows.h"
#include "platform/running_app.h"

namespace skimbolt {
class Clock;
class DebugHooks;
}  // namespace skimbolt

namespace skimbolt::selftest {

// What the switcher shows at its current level.
struct SwitcherState {
    QString query;
    int count = 0;
    int selected = 0;
    bool pinned = false;
};

// What the window self-tests drive: the live switcher, the browser's windows and XTest keys.
struct WindowTestServices {
    Clock* clock = nullptr;
    // The first running Chromium-family browser.
    std::function<std::optional<RunningApp>()> browser;
    std::function<void(const RunningApp&)> activate;
    std::function<bool(const RunningApp&)> handle;  // as the application's hot key would
    std::function<bool(const RunningApp&)> advanceIfShown;
    std::function<SwitcherState()> snapshot;
    std::function<bool()> isShown;
    std::function<void()> cancel;
    std::function<std::vector<AppWindows::MenuWindow>(const RunningApp&)> menuWindows;
    std::function<bool(const RunningApp&, const QString&)> menuRaise;
    // The title of the application's focused window, or none.
    std::function<std::optional<QString>(const RunningApp&)> focusedTitle;
    // One key (stored key code) going down or up, posted while the bar is still shown.
    std::function<void(uint16_t, bool)> postKey;
};

// The list as the test lines print it: ["a", "✓b"] with the usual backslash escapes.
QString arrayDescription(const QStringList& items);

void runSwitchTest(const WindowTestServices& services);
void runMenuRaiseTest(const WindowTestServices& services);
void runTabSearchTest(const WindowTestServices& services);

// Gives the window triggers of `hooks` their tests on the live program.
void registerWindowSelfTests(DebugHooks& hooks);

}  // namespace skimbolt::selftest
