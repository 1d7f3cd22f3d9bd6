#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/app_windows.h"
#include "core/script_queue.h"
#include "platform/lifetime_guard.h"
#include "platform/menu_access.h"
#include "platform/running_app.h"

namespace skimbolt {

// Reads and presses applications' Window menus on a thread of its own, with menus of its own:
// an application answers its accessibility interface when it gets to it, up to the call's
// time-out for one that hangs, and the main thread never waits for that. Answers come back on
// the main thread. Its calls are made on the main thread.
class WindowMenuReader {
public:
    using Entries = std::vector<AppWindows::MenuWindow>;

    // `menus` is used on the reader's thread only.
    explicit WindowMenuReader(std::unique_ptr<MenuAccess> menus);
    ~WindowMenuReader();
    WindowMenuReader(const WindowMenuReader&) = delete;
    WindowMenuReader& operator=(const WindowMenuReader&) = delete;

    // The installed reader, else one over the accessibility bus.
    static WindowMenuReader& shared();
    static void setShared(WindowMenuReader* reader);

    // The entries of the process's Window menu as last read; none before a first read.
    std::optional<Entries> listed(const RunningApp& app) const;
    // Reads them again; `done` gets them on the main thread. A read already under way for the
    // process answers this one too.
    void read(const RunningApp& app, std::function<void(Entries)> done = {});
    // Presses the entry whose title matches `title` (AppWindows::menuRaise); `done` learns on
    // the main thread whether it was pressed.
    void raise(const RunningApp& app, const QString& title, std::function<void(bool)> done = {});

private:
    void answered(pid_t pid, Entries entries);

    std::unique_ptr<MenuAccess> menus_;
    std::map<pid_t, Entries> listed_;
    std::map<pid_t, std::vector<std::function<void(Entries)>>> underWay_;
    LifetimeGuard lifetime_;
    // Last: its thread is joined first, while the menus its jobs use still exist.
    ScriptQueue worker_{QStringLiteral("com.skimbolt.windowmenus")};
};

}  // namespace skimbolt
