/*
 * Answers desktop questions from fields the test fills in, and turns desktop actions into lines of
 * text it can compare. Queries read the fields at each call, so a change made halfway through a
 * test shows in the next answer. Actions append one entry to `calls`, in call order, and give back
 * a preset result. They leave the state fields as they were: after hide, isHidden changes only if
 * the test sets `hidden` itself.
 */
#pragma once

#include <QStringList>
#include <map>
#include <optional>
#include <vector>

#include "platform/workspace.h"

namespace skimbolt::testing {

// A desktop without a display: running applications, the front one, desktop entries and the
// default handlers are what the test sets; every request is recorded in `calls`, and opens and
// launches complete at once (with `openError` when set).
class FakeWorkspace : public Workspace {
public:
    std::vector<RunningApp> runningApplications() override { return running; }
    std::optional<RunningApp> frontmostApplication() override { return frontmost; }
    bool isHidden(const RunningApp& app) override { return hidden.count(app.pid) > 0; }
    bool isTerminated(const RunningApp& app) override { return terminated.count(app.pid) > 0; }

    std::optional<ApplicationEntry> applicationEntry(const QString& path) override {
        const auto it = entries.find(path);
        if (it == entries.end()) return std::nullopt;
        return it->second;
    }
    std::optional<ApplicationEntry> applicationWithId(const QString& id) override {
        // The entry must be in `entries` and its id in `installed`; one known only by path is
        // found by applicationEntry but not here. If two desktop files share an id, the one whose
        // path sorts first wins.
        for (const auto& [path, entry] : entries)
            if (entry.id == id && installed.contains(id)) return entry;
        return std::nullopt;
    }
    std::optional<ApplicationEntry> applicationToOpen(const QString& path) override {
        // Two steps: `handlers` gives the desktop file, `entries` the application. A handler
        // without an entry gives nullopt, as a file without a handler does.
        const auto it = handlers.find(path);
        if (it == handlers.end()) return std::nullopt;
        return applicationEntry(it->second);
    }

    void openFile(const QString& path, Completion completion) override {
        calls << "openFile " + path;
        // Runs inside this call and after the record, so a completion that looks at `calls`
        // already finds this open.
        if (completion) completion(openError);
    }
    void launchApplication(const ApplicationEntry& entry, const QList<QUrl>& urls,
                           Completion completion) override {
        QString call = "launch " + entry.id;
        for (const QUrl& url : urls) call += " " + url.toString();
        calls << call;
        if (completion) completion(openError);
    }
    bool openURL(const QUrl& url) override {
        calls << "openURL " + url.toString();
        return true;
    }

    bool activate(const RunningApp& app, bool allWindows) override {
        // Pid 42 gives "activate 42 all" with all windows, else "activate 42".
        calls << QStringLiteral("activate %1%2").arg(app.pid).arg(allWindows ? " all" : "");
        return activationSucceeds;
    }
    bool hide(const RunningApp& app) override {
        calls << QStringLiteral("hide %1").arg(app.pid);
        return true;
    }
    WindowResult minimizeFrontWindow(const RunningApp& app) override {
        calls << QStringLiteral("minimize %1").arg(app.pid);
        return windowResult;
    }
    WindowResult restoreLastMinimizedWindow(const RunningApp& app) override {
        calls << QStringLiteral("restore %1").arg(app.pid);
        return windowResult;
    }

    std::vector<RunningApp> running;
    std::optional<RunningApp> frontmost;
    std::map<pid_t, bool> hidden;
    std::map<pid_t, bool> terminated;
    std::map<QString, ApplicationEntry> entries;  // desktop file → entry
    QStringList installed;                        // ids applicationWithId finds
    std::map<QString, QString> handlers;          // file → desktop file of its handler
    std::optional<QString> openError;
    bool activationSucceeds = true;
    WindowResult windowResult;
    QStringList calls;
};

}  // namespace skimbolt::testing
