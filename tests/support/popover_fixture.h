/*
 * Sets up the services behind the popover's screens on a temporary home, and counts or lists what
 * the screens ask for. A test calls start first: it writes the configuration and statistics files,
 * then makes `stats` and `model`, which are null until then. services() dereferences `stats`, so
 * it comes after start. The other members are built with the fixture, in the order they are
 * declared, and several are handed to later ones, so that order matters.
 */
#pragma once

#include <memory>
#include <vector>

#include "app/challenge_service.h"
#include "app/jump_stats.h"
#include "app/update_checker.h"
#include "app/web_service.h"
#include "core/hotkey_manager.h"
#include "core/shortcut_list_view_model.h"
#include "core/storage_service.h"
#include "core/voice_service.h"
#include "platform/linux/ini_user_defaults.h"
#include "platform/linux/xkb_keyboard_layout.h"
#include "platform/paths.h"
#include "popover/shortcut_list_view.h"
#include "support/fake_browser_scripting.h"
#include "support/fake_clock.h"
#include "support/fake_hotkey_center.h"
#include "support/fake_opener.h"
#include "support/fake_service.h"
#include "support/shortcut_items.h"
#include "support/temp_home.h"

namespace skimbolt::testing {

// The popover's screens over real statistics, update checker, leaderboard client and view
// model, with a fake clock, a fake hot-key service and the loopback fake web service. Nothing
// is opened and nothing quits: those calls are recorded.
class PopoverFixture : public TempHomeTest {
protected:
    PopoverFixture() {
        // A fixed layout keeps the tests from depending on the keyboard of the machine they run
        // on.
        setCurrentKeyboardLayout(XkbKeyboardLayout::fromNames("us"));
        // Nothing newer unless a test says so.
        service.setReply(
            "/version.php",
            {.status = 200,
             .body = R"({"version":"0.0.1","build":"1","url":"https://x","notes":""})"});
    }
    // The layout is set outside the fixture and would otherwise carry over to the next test in
    // this process.
    ~PopoverFixture() override { setCurrentKeyboardLayout(nullptr); }

    static ShortcutItem shortcut(const QString& name, int64_t sortOrder,
                                 std::optional<KeyCombo> combo = std::nullopt) {
        // The target is a path that should not exist: the name "a" gives "/nonexistent/a".
        ShortcutItem item = shortcutItem(name, QStringLiteral("/nonexistent/") + name,
                                         ShortcutItem::TargetType::file, combo);
        item.sortOrder = sortOrder;
        // Items made here share one creation time, so a difference in their order cannot come from
        // it.
        item.createdAt = QDateTime::fromSecsSinceEpoch(1'770'000'000, Qt::UTC);
        return item;
    }

    // Writes the configuration and the statistics, then makes the services that read them.
    void start(const std::vector<ShortcutItem>& shortcuts,
               const JumpStats::Store& figures = JumpStats::Store{}) {
        AppConfiguration config;
        config.shortcuts = shortcuts;
        // Goes through a temporary store on the same folder as `storage`. Both files have to be in
        // place before the objects below are made.
        StorageService(Paths::configDirectory()).save(config);
        writeFile(home.configHome() + "/Skimbolt/stats.json", figures.encode());
        // A second call destroys the JumpStats and the model of the first, so keep no pointer or
        // reference to them across calls.
        stats = std::make_unique<JumpStats>(
            clock, home.configHome() + "/Skimbolt/stats.json", [](const QString&) {},
            challenge.get());
        model = std::make_unique<ShortcutListViewModel>(
            ShortcutListViewModel::Services{.storage = *storage,
                                            .hotkeys = hotkeys,
                                            .opener = opener.opener,
                                            .jumps = JumpRecorder::shared(),
                                            .voice = VoiceService::shared(),
                                            .clock = &clock});
    }

    ShortcutListView::Services services() {
        ShortcutListView::Services s{
            .stats = *stats, .updates = updates, .challenge = *challenge, .clock = clock};
        // The callbacks capture the fixture, so a view that holds them must not outlive it.
        s.openShortcut = [this](const ShortcutItem& item) {
            opened.push_back(item);
            return false;
        };
        s.startUpdateDownload = [this] { ++downloads; };
        s.quit = [this] { ++quits; };
        return s;
    }

    // Runs queued work (statistics changes are applied on the main queue).
    static void settle() {
        // The condition is never true, so the event loop turns for the whole 30 ms; a change that
        // takes longer is missed.
        processEventsUntil([] { return false; }, std::chrono::milliseconds(30));
    }

    FakeService service;
    IniUserDefaults defaults;
    FakeClock clock;
    WebService web;
    // Runs as 1.0.0, above the 0.0.1 in the constructor's reply; a test about an available update
    // needs a reply with a higher version.
    UpdateChecker updates{defaults, web, clock,
                          UpdateChecker::Environment{{"1.0.0", "1"},
                                                     [] { return QString(); },
                                                     [] { return true; },
                                                     [] { return true; },
                                                     [] { return QStringLiteral("a"); }}};
    // Declared before `stats`, which gets a raw pointer to it in start. Members are destroyed in
    // reverse order, so the pointer stays valid for as long as `stats` lives.
    std::unique_ptr<ChallengeService> challenge = std::make_unique<ChallengeService>(
        defaults, clock, web,
        [] {
            // Fixed figures, not tied to `stats`: other figures passed to start do not change
            // them.
            return ChallengeService::JumpFigures{100, 3};
        },
        QStringLiteral("1.0.0"));
    std::unique_ptr<StorageService> storage =
        std::make_unique<StorageService>(Paths::configDirectory());
    FakeHotkeyCenter center;
    // Built from `center`, which therefore has to stay declared above it.
    HotkeyManager hotkeys{center};
    FakeOpener opener;
    FakeAlertPresenter alerts;
    std::unique_ptr<JumpStats> stats;
    std::unique_ptr<ShortcutListViewModel> model;

    std::vector<ShortcutItem> opened;
    int downloads = 0;
    int quits = 0;
};

}  // namespace skimbolt::testing
