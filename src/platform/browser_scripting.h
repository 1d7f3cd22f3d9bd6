#pragma once

#include <QRect>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/running_app.h"

namespace skimbolt {

// One tab as a browser listed it. The indices are 1-based places in that listing: the window's
// place among the browser's windows, the tab's place within its window.
struct BrowserTab {
    int windowIndex = 0;
    int tabIndex = 0;
    QString title;
    bool active = false;  // the tab is its window's current tab
    QString url;          // empty when the browser gives none
    // Where the browser says the tab's window is on the screen; empty when it did not say.
    QRect windowBounds;

    bool operator==(const BrowserTab&) const = default;
};

// The error numbers a scripted request reports, in the browser-scripting numbering the rest of
// the program already knows.
namespace ScriptError {
inline constexpr int invalidRequest = -50;   // the request itself was refused before sending
inline constexpr int notRunning = -600;      // the application is not running
inline constexpr int badReply = -1702;       // the reply could not be read
inline constexpr int timedOut = -1712;       // no reply within the reply time-out
inline constexpr int noSuchTab = -1728;      // the addressed window or tab does not exist
inline constexpr int notAuthorised = -1743;  // the browser offers no scripting access to us
}  // namespace ScriptError

// What one scripted request gave: a value, or an error number with a description.
template <class T>
struct ScriptOutcome {
    std::optional<T> value;
    int errorNumber = 0;
    QString errorText;

    static ScriptOutcome success(T result) { return {std::move(result), 0, {}}; }
    static ScriptOutcome failure(int number, QString text) {
        return {std::nullopt, number, std::move(text)};
    }
    bool ok() const { return value.has_value(); }
};

// Scripting access to one browser family. Every call blocks until the browser answered or its
// reply time-out passed, so callers run them on a worker thread.
class BrowserScripting {
public:
    virtual ~BrowserScripting() = default;

    // A new scripting access to the Chromium family over its debugging protocol.
    static std::shared_ptr<BrowserScripting> chromium();

    // Every tab of every window, in window order and within a window in tab order. Details that
    // would only arrive after answerBy (which tab is the current one) are left out rather than
    // making the listing late.
    virtual ScriptOutcome<std::vector<BrowserTab>> listTabs(
        const RunningApp& app, std::chrono::steady_clock::time_point answerBy) = 0;
    ScriptOutcome<std::vector<BrowserTab>> listTabs(const RunningApp& app) {
        return listTabs(app, std::chrono::steady_clock::time_point::max());
    }
    // Finds the tab anew (see relocationMatch), selects it and raises its window: the tab as
    // the fresh listing has it (its window's bounds included); none when no tab matches.
    virtual ScriptOutcome<std::optional<BrowserTab>> relocate(const RunningApp& app,
                                                              const BrowserTab& tab) = 0;
    // Selects the tab at this place of a fresh listing and raises its window: the tab selected;
    // an error when that place does not exist.
    virtual ScriptOutcome<BrowserTab> activateAt(const RunningApp& app, int windowIndex,
                                                 int tabIndex) = 0;
    // Opens an http, https or file address in a new tab.
    virtual ScriptOutcome<bool> openInNewTab(const RunningApp& app, const QString& address) = 0;
    // Sets up, ahead of time, what the first conversation of the process would otherwise pay
    // for; talks to no browser.
    virtual void warmUp() {}
    // Keeps a connection to the browser and calls `changed` each time a tab is opened or closed
    // or its title or address changes, until the connection ends, `keepGoing` turns false
    // (asked once the watch is on, then after each message of the browser) or the calling
    // worker is told to stop (WorkerStop), which ends it at once. Blocks the calling thread all
    // that time, asleep while the browser sends nothing. False when no such connection could be
    // made (or the family has none).
    virtual bool watchTabs(const RunningApp& app, const std::function<void()>& changed,
                           const std::function<bool()>& keepGoing) {
        (void)app, (void)changed, (void)keepGoing;
        return false;
    }
};

// Where a tab listed earlier is now, in a fresh listing: its old place when that place still
// holds its address, else the first tab with its address, else the first with its title.
// Empty addresses and titles match nothing.
std::optional<std::size_t> relocationMatch(const std::vector<BrowserTab>& fresh,
                                           const BrowserTab& wanted);

}  // namespace skimbolt
