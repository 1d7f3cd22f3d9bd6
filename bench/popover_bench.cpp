// Building and painting the popover's shortcut list (target: one frame, under 16 ms, with 500
// shortcuts). Runs on the offscreen platform in a temporary home.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <memory>

#include "app/challenge_service.h"
#include "app/jump_stats.h"
#include "app/popover_host.h"
#include "app/update_checker.h"
#include "app/web_service.h"
#include "core/hotkey_manager.h"
#include "core/jump_recorder.h"
#include "core/shortcut_list_view_model.h"
#include "core/storage_service.h"
#include "core/target_opener.h"
#include "core/voice_service.h"
#include "platform/clock.h"
#include "platform/hotkey_center.h"
#include "platform/linux/ini_user_defaults.h"
#include "popover/popover_content_view.h"
#include "popover/shortcut_list_view.h"

namespace {

using namespace skimbolt;

// Takes every registration; nothing reaches a display.
class AcceptingHotkeyCenter : public HotkeyCenter {
public:
    // The handler is dropped, so no key press can come back through this center. The manager just
    // sees a successful install.
    InstallResult installHandler(Handler) override { return {kNoErr, HandlerRef(1)}; }
    RegisterResult registerHotKey(uint16_t, ModifierFlags, HotKeyID) override {
        // Counts up from 1, so every registration gets its own non-zero reference, even when two
        // shortcuts carry the same keys.
        return {kNoErr, ++next_};
    }
    int unregisterHotKey(HotKeyRef) override { return kNoErr; }

private:
    HotKeyRef next_ = 0;
};

// The services of the list over a temporary home with `count` shortcuts.
struct ListWorld {
    // The members below are already constructed when this body runs, so it can save through
    // storage and then hand the same services to the model.
    explicit ListWorld(int count) {
        AppConfiguration config;
        // Taken in turn by i % 4: a desktop entry, a directory, a plain file and a path meant not
        // to exist. With 500 shortcuts each occurs 125 times, so the rows are a mix of target
        // kinds.
        const char* paths[] = {"/usr/share/applications/firefox-esr.desktop", "/tmp", "/etc/hosts",
                               "/nonexistent/report.pdf"};
        for (int i = 0; i < count; ++i) {
            ShortcutItem item;
            item.id = QUuid::createUuid();
            item.name = QStringLiteral("Shortcut number %1").arg(i);
            item.targetPath = QString::fromLatin1(paths[i % 4]);
            item.targetType = ShortcutItem::detect(item.targetPath);
            // Two of every three shortcuts get keys. 0 has none, 1 gets key code 1 with modifier
            // bits 6, and 2 gets code 2 with bits 4. Combinations repeat in longer lists: 41 has
            // the same keys as 1.
            if (i % 3) {
                item.keyCombo =
                    KeyCombo{uint16_t(i % 40), KeyCombo::ModifierFlags(4 | (i % 2 ? 2 : 0))};
            }
            item.sortOrder = i;
            // Fixed times one second apart, so creation order matches sort order and does not
            // depend on when the benchmark runs.
            item.createdAt = QDateTime::fromSecsSinceEpoch(1'700'000'000 + i, Qt::UTC);
            config.shortcuts.push_back(item);
        }
        storage.save(config);
        model = std::make_unique<ShortcutListViewModel>(
            ShortcutListViewModel::Services{.storage = storage,
                                            .hotkeys = hotkeys,
                                            .opener = TargetOpener::shared(),
                                            .jumps = JumpRecorder::shared(),
                                            .voice = VoiceService::shared()});
    }

    // The actions are stubs, so nothing is opened, downloaded or quit during a run. The benchmarks
    // declare their world before the views, so the views are destroyed first.
    ShortcutListView::Services services() {
        ShortcutListView::Services s{
            .stats = stats, .updates = updates, .challenge = challenge, .clock = Clock::system()};
        s.openShortcut = [](const ShortcutItem&) { return true; };
        s.startUpdateDownload = [] {};
        s.quit = [] {};
        return s;
    }

    // Members are built in declaration order and destroyed in reverse. The directory comes first
    // because storage, defaults and stats take paths inside it; the model comes last so that it
    // goes before the services it was given.
    QTemporaryDir dir;
    StorageService storage{dir.path()};
    AcceptingHotkeyCenter center;
    HotkeyManager hotkeys{center};
    IniUserDefaults defaults{dir.path() + "/defaults.conf"};
    WebService web;
    // Fixed answers stand in for the real environment, so the result does not vary with the
    // machine.
    UpdateChecker updates{defaults, web, Clock::system(),
                          UpdateChecker::Environment{{"1.0.0", "1"},
                                                     [] { return QString(); },
                                                     [] { return true; },
                                                     [] { return true; },
                                                     [] { return QStringLiteral("a"); }}};
    ChallengeService challenge{defaults, Clock::system(), web,
                               [] { return ChallengeService::JumpFigures{}; },
                               QStringLiteral("1.0.0")};
    JumpStats stats{Clock::system(), dir.path() + "/stats.json", [](const QString&) {}};
    std::unique_ptr<ShortcutListViewModel> model;
};

// Paints the widget tree once, as a frame would.
void paintFrame(QWidget& widget, QImage& image) {
    // The image is reused between frames, and the render call below leaves out the window
    // background flag, so old pixels would show through without this clearing.
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
}

void BM_BuildAndPaintList(benchmark::State& state) {
    // Built outside the loop, so creating and saving the shortcuts is not timed.
    ListWorld world(int(state.range(0)));
    QImage image(PopoverContentView::kWidth, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // One first frame: build, lay out, run what the build queued, paint.
        auto root = std::make_unique<PopoverContentView>(world.model.get(), PopoverRoute::list(),
                                                         false, world.services());
        root->setAnimated(false);
        root->resize(root->sizeHint());
        root->show();
        QApplication::processEvents();
        paintFrame(*root, image);
        benchmark::DoNotOptimize(image.bits());
        state.PauseTiming();  // closing the popover is not part of the frame
        // Destroyed while the timer is paused, and the events this leaves are run here too.
        // Otherwise they would be charged to the next iteration's frame.
        root.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
// The argument is the number of shortcuts; 0 gives the cost of the popover with an empty list.
BENCHMARK(BM_BuildAndPaintList)->Arg(0)->Arg(10)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_PaintList(benchmark::State& state) {
    ListWorld world(int(state.range(0)));
    PopoverContentView root(world.model.get(), PopoverRoute::list(), false, world.services());
    root.resize(root.sizeHint());
    root.show();
    // Runs the work queued by showing before the loop starts, leaving only painting to be timed.
    QApplication::processEvents();
    QImage image(root.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        paintFrame(root, image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_PaintList)->Arg(500)->Unit(benchmark::kMillisecond);

// A change of the list (a deletion elsewhere, an import) rebuilds the rows.
void BM_RebuildRows(benchmark::State& state) {
    ListWorld world(int(state.range(0)));
    ShortcutListView list(world.model.get(), PopoverRouteBinding{}, world.services());
    list.resize(360, 600);
    list.show();
    QImage image(list.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Hands the model its own list back, so the row count and contents stay equal from one
        // iteration to the next. The events are then run before painting, so queued updates are
        // part of the measured time.
        world.model->setShortcuts(world.model->shortcuts());
        QApplication::processEvents();
        paintFrame(list, image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_RebuildRows)->Arg(500)->Unit(benchmark::kMillisecond);

// A click on the tray icon: the popover, built at launch, is shown again and painted (its
// list refreshes its banners as it appears). Targets 50 ms with 3 and with 1,000 shortcuts.
void BM_ShowPopoverAgain(benchmark::State& state) {
    ListWorld world(int(state.range(0)));
    PopoverHost host;
    auto* content =
        new PopoverContentView(world.model.get(), PopoverRoute::list(), false, world.services());
    content->setAnimated(false);
    host.setContent(content);
    host.showRelativeTo(QRect(600, 0, 24, 24));
    QApplication::processEvents();
    // One untimed round of showing and closing, so the cost of the very first appearance stays out
    // and the loop starts with the popover closed.
    host.performClose();
    QApplication::processEvents();
    QImage image(host.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        host.showRelativeTo(QRect(600, 0, 24, 24));
        QApplication::processEvents();
        // The popover's size may differ after it is shown. The image is replaced only then, so an
        // unchanged size costs no allocation in the timed part.
        if (image.size() != host.size())
            image = QImage(host.size(), QImage::Format_ARGB32_Premultiplied);
        paintFrame(host, image);
        benchmark::DoNotOptimize(image.bits());
        state.PauseTiming();
        // Closing is untimed, and it puts the host back to the closed state that the next
        // iteration starts from.
        host.performClose();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ShowPopoverAgain)->Arg(3)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // A platform chosen by the caller is kept. This must precede the QApplication, which picks its
    // platform plugin on construction.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    // Set before the application and any shared service exist, so that paths derived from these
    // variables fall inside the temporary directory instead of the user's own files.
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME"}) {
        qputenv(name, home.path().toUtf8());
    }
    // Points the service base at the local machine, before any world constructs its web service.
    qputenv("SKIMBOLT_SERVICE_BASE", "http://127.0.0.1:9");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
