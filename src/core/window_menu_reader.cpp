/*
 * Reads the windows listed in applications' menus on a worker and remembers the last answer per
 * process. Calls to read() for one process join a single reading, which answered() stores and
 * hands to all who wait; listed() returns what is stored without reading. Jobs on worker_ are the
 * ones that use menus_ here.
 */
#include "core/window_menu_reader.h"

#include "core/installed_service.h"
#include "platform/main_thread.h"

namespace skimbolt {

namespace {
// Processes whose menus are remembered; older answers are dropped beyond it.
constexpr size_t kRememberedProcesses = 64;
}  // namespace

WindowMenuReader::WindowMenuReader(std::unique_ptr<MenuAccess> menus) : menus_(std::move(menus)) {}

WindowMenuReader::~WindowMenuReader() {
    // Uninstalls only itself, so shared() is not left with a dead pointer and another installed
    // reader stays.
    if (installedService<WindowMenuReader>().load() == this) setShared(nullptr);
}

WindowMenuReader& WindowMenuReader::shared() {
    if (WindowMenuReader* reader = installedService<WindowMenuReader>().load()) return *reader;
    static WindowMenuReader* fallback =
        new WindowMenuReader(MenuAccess::onConnection(QStringLiteral("skimbolt-window-menus")));
    return *fallback;
}

void WindowMenuReader::setShared(WindowMenuReader* reader) {
    installedService<WindowMenuReader>().store(reader);
}

std::optional<WindowMenuReader::Entries> WindowMenuReader::listed(const RunningApp& app) const {
    // Nothing means no answer is remembered; an empty list is an answer, also given when trust is
    // missing.
    const auto found = listed_.find(app.pid);
    if (found == listed_.end()) return std::nullopt;
    return found->second;
}

void WindowMenuReader::read(const RunningApp& app, std::function<void(Entries)> done) {
    const pid_t pid = app.pid;
    // Checked first, because the operator[] below creates the entry.
    const bool running = underWay_.count(pid) != 0;
    std::vector<std::function<void(Entries)>>& waiting = underWay_[pid];
    if (done) waiting.push_back(std::move(done));
    if (running) return;
    // The trust check is the main thread's: it asks on the main thread's display connection.
    AppWindows::services().windows->whenTrustKnown(lifetime_.guard([this, app](bool trusted) {
        const auto answer = lifetime_.guardOnMain(
            [this](pid_t pid, Entries entries) { answered(pid, std::move(entries)); });
        if (!trusted) {
            // The refusal goes through answered() too: otherwise the entry in underWay_ would
            // remain and later reads would wait forever.
            answer(app.pid, Entries{});
            return;
        }
        worker_.post(
            [this, app, answer] { answer(app.pid, AppWindows::menuWindows(*menus_, app)); });
    }));
}

void WindowMenuReader::answered(pid_t pid, Entries entries) {
    // A 65th process clears the whole map; a new answer for a remembered one does not.
    if (listed_.size() >= kRememberedProcesses && listed_.count(pid) == 0) listed_.clear();
    listed_[pid] = entries;
    const auto found = underWay_.find(pid);
    if (found == underWay_.end()) return;
    // Taken out and erased before the calls, so a callback that calls read() again starts a new
    // reading.
    const std::vector<std::function<void(Entries)>> waiting = std::move(found->second);
    underWay_.erase(found);
    for (const auto& done : waiting) done(entries);
}

void WindowMenuReader::raise(const RunningApp& app, const QString& title,
                             std::function<void(bool)> done) {
    const bool trusted = AppWindows::services().windows->isTrusted();
    const auto deliver = lifetime_.guardOnMain([done](bool pressed) {
        if (done) done(pressed);
    });
    if (!trusted) {
        deliver(false);
        return;
    }
    worker_.post(
        [this, app, title, deliver] { deliver(AppWindows::menuRaise(*menus_, app, title)); });
}

}  // namespace skimbolt
