#pragma once

#include <QString>
#include <QStringList>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/app_activator.h"
#include "platform/browser_scripting.h"
#include "platform/user_alert.h"

namespace skimbolt::testing {

// `count` tabs of one window, titled "Tab 1" … with addresses https://example.test/1 ….
inline std::vector<BrowserTab> numberedTabs(int count) {
    std::vector<BrowserTab> tabs;
    for (int i = 1; i <= count; ++i) {
        tabs.push_back({1, i, QStringLiteral("Tab %1").arg(i), i == 1,
                        QStringLiteral("https://example.test/%1").arg(i)});
    }
    return tabs;
}

// A browser whose answers the test scripts. Calls are recorded as "start list#1", "end list#1"
// …; while held, every call waits between its start and its end until the test releases it.
class FakeBrowserScripting final : public BrowserScripting {
public:
    using Listing = ScriptOutcome<std::vector<BrowserTab>>;

    // Listings answered in order; the last one repeats.
    void setListings(std::vector<Listing> listings) {
        std::lock_guard guard(lock_);
        listings_.assign(listings.begin(), listings.end());
    }
    void setRelocation(ScriptOutcome<bool> outcome) {
        std::lock_guard guard(lock_);
        relocation_ = std::move(outcome);
    }
    void setDirect(ScriptOutcome<bool> outcome) {
        std::lock_guard guard(lock_);
        direct_ = std::move(outcome);
    }
    void hold() {
        std::lock_guard guard(lock_);
        held_ = true;
    }
    void release() {
        {
            std::lock_guard guard(lock_);
            held_ = false;
        }
        wake_.notify_all();
    }
    QStringList calls() const {
        std::lock_guard guard(lock_);
        return calls_;
    }

    using BrowserScripting::listTabs;
    Listing listTabs(const RunningApp&, std::chrono::steady_clock::time_point) override {
        return call<Listing>(QStringLiteral("list"), [this] {
            Listing next = listings_.empty() ? Listing::success({}) : listings_.front();
            if (listings_.size() > 1) listings_.pop_front();
            return next;
        });
    }
    ScriptOutcome<bool> relocate(const RunningApp&, const BrowserTab& tab) override {
        return call<ScriptOutcome<bool>>("relocate '" + tab.title + "'",
                                         [this] { return relocation_; });
    }
    ScriptOutcome<bool> activateAt(const RunningApp&, int windowIndex, int tabIndex) override {
        return call<ScriptOutcome<bool>>(
            QStringLiteral("activateAt w%1 t%2").arg(windowIndex).arg(tabIndex),
            [this] { return direct_; });
    }
    ScriptOutcome<bool> openInNewTab(const RunningApp&, const QString& address) override {
        return call<ScriptOutcome<bool>>("open " + address,
                                         [] { return ScriptOutcome<bool>::success(true); });
    }

private:
    template <class Result, class Answer>
    Result call(const QString& name, Answer answer) {
        std::unique_lock guard(lock_);
        const QString numbered = name + '#' + QString::number(++callCount_);
        calls_.push_back("start " + numbered);
        wake_.wait(guard, [this] { return !held_; });
        calls_.push_back("end " + numbered);
        return answer();
    }
    mutable std::mutex lock_;
    std::condition_variable wake_;
    bool held_ = false;
    int callCount_ = 0;
    QStringList calls_;
    std::deque<Listing> listings_;
    ScriptOutcome<bool> relocation_ = ScriptOutcome<bool>::success(true);
    ScriptOutcome<bool> direct_ = ScriptOutcome<bool>::success(true);
};

// Records the alerts shown and answers with a chosen button.
class FakeAlertPresenter final : public AlertPresenter {
public:
    int present(const UserAlert& alert) override {
        shown.push_back(alert);
        if (whileShown) whileShown();
        return answer;
    }
    std::vector<UserAlert> shown;
    // What happens while the dialog is up (the user reads, clicks its button).
    std::function<void()> whileShown;
    int answer = 1;
};

// Records which applications were brought forward.
class FakeAppActivator final : public AppActivator {
public:
    void bringForward(const RunningApp& app) override {
        std::lock_guard guard(lock);
        brought.push_back(app);
    }
    std::mutex lock;
    std::vector<RunningApp> brought;
};

}  // namespace skimbolt::testing
