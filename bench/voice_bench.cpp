// Voice understanding: ranking one utterance against a large index, and building the index.
// Targets: a 10,000-target ranking under 20 ms (median).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <random>

#include "voice/understanding/target_scoring.h"
#include "voice/understanding/voice_target_index.h"

using namespace skimbolt;

namespace {

// Times the ranking of one spoken phrase against 10,000 invented targets, and the building of an
// index from a made-up desktop. Both draw their names from these syllables through generators with
// fixed seeds, so repeated runs of one build measure the same data. The two ranking benchmarks
// differ only in whether prepareForScoring has run on the targets. The index benchmark replaces
// the platform with in-memory lists, and all data is made before the timed loops.
const char* const kSyllables[] = {"ka",  "lo",  "mi",  "ne",  "ru",  "ta",  "so", "vi",  "den",
                                  "bar", "pol", "tex", "gra", "fin", "mor", "zu", "qua", "ster"};

// Joins one to four syllables, so the word is never empty; syntheticTitle relies on that when it
// capitalises the first letter.
QString syntheticWord(std::mt19937& random) {
    std::uniform_int_distribution<int> count(1, 4);
    // Both bounds are inclusive, hence the - 1 to stay inside the array.
    std::uniform_int_distribution<int> pick(0, int(std::size(kSyllables)) - 1);
    QString word;
    const int n = count(random);
    for (int i = 0; i < n; ++i) word += QLatin1String(kSyllables[pick(random)]);
    return word;
}

QString syntheticTitle(std::mt19937& random) {
    std::uniform_int_distribution<int> words(1, 5);
    QStringList parts;
    const int n = words(random);
    for (int i = 0; i < n; ++i) parts << syntheticWord(random);
    parts[0][0] = parts[0][0].toUpper();
    return parts.join(QLatin1Char(' '));
}

std::vector<JumpTarget> syntheticTargets(int count) {
    // The generator is passed on by reference, so each title continues one sequence. An extra draw
    // anywhere shifts all later titles and makes timings harder to compare with earlier ones.
    std::mt19937 random(42);
    std::vector<JumpTarget> targets;
    targets.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        JumpTarget t;
        t.title = syntheticTitle(random);
        // Cycles through the values 0 to 4, so 10,000 targets hold 2,000 of each.
        t.kind = JumpTarget::Kind(i % 5);
        t.subtitle = t.kind == JumpTarget::Kind::tab ? syntheticWord(random) + ".example" : "App";
        if (t.kind == JumpTarget::Kind::tab || t.kind == JumpTarget::Kind::window)
            t.owner = syntheticWord(random);
        targets.push_back(std::move(t));
    }
    return targets;
}

void BM_RankTenThousandTargets(benchmark::State& state) {
    std::vector<JumpTarget> targets = syntheticTargets(10000);
    prepareForScoring(targets);  // done once per index build
    for (auto _ : state) {
        auto ranked = rankTargetsWithScores("jump to the kalo stermi report", targets, 8);
        // Keeps the compiler from dropping a ranking whose result nobody reads.
        benchmark::DoNotOptimize(ranked);
    }
}
// Ten repetitions reported only as aggregates, which include the median that the 20 ms target
// refers to.
BENCHMARK(BM_RankTenThousandTargets)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

// Ranks the same targets with the same phrase but skips prepareForScoring; the gap to the
// benchmark above is what that preparation saves per ranking.
void BM_RankTenThousandTargetsWithoutCachedKeys(benchmark::State& state) {
    const std::vector<JumpTarget> targets = syntheticTargets(10000);
    for (auto _ : state) {
        auto ranked = rankTargetsWithScores("jump to the kalo stermi report", targets, 8);
        benchmark::DoNotOptimize(ranked);
    }
}
BENCHMARK(BM_RankTenThousandTargetsWithoutCachedKeys)->Unit(benchmark::kMillisecond);

// The desktop as fixed lists: what the build itself costs beyond the platform reads.
class SyntheticSources : public VoiceIndexSources {
public:
    SyntheticSources() {
        std::mt19937 random(7);
        for (int i = 0; i < 50; ++i) {
            ShortcutItem item;
            item.name = syntheticTitle(random);
            item.targetPath = "/home/u/" + syntheticWord(random) + ".txt";
            items.push_back(item);
        }
        // Ten groups of twenty tabs: i = 45 gives 3, 6 and false, and the flag is true only for
        // the first tab of each group.
        for (int i = 0; i < 200; ++i)
            browserTabs.push_back(
                BrowserTab{1 + i / 20, 1 + i % 20, syntheticTitle(random), i % 20 == 0,
                           "https://www." + syntheticWord(random) + ".example/x"});
        // Four windows share each pid, from 100 to 124, clear of the browser's 50 and of ownPid's
        // 1.
        for (int i = 0; i < 100; ++i)
            onScreen.push_back(
                VoiceWindow{pid_t(100 + i / 4), syntheticTitle(random), syntheticWord(random)});
        for (int i = 0; i < 300; ++i)
            installed.push_back(
                InstalledApplication{"/usr/share/applications/" + QString::number(i) + ".desktop",
                                     syntheticTitle(random)});
        RunningApp browser;
        browser.pid = 50;
        browser.name = "Chromium";
        running = {browser};
    }
    QDateTime now() override { return QDateTime::currentDateTime(); }
    pid_t ownPid() override { return 1; }
    // The lists are returned by value, so copying them counts towards a build that asks for them.
    std::vector<ShortcutItem> shortcuts() override { return items; }
    std::vector<std::pair<QString, QString>> homeFolders() override { return {}; }
    QString browserKey(const RunningApp&) override { return "com.google.Chrome"; }
    // The argument is ignored: a second running app would be handed the same 200 tabs.
    std::vector<BrowserTab> tabs(const RunningApp&) override { return browserTabs; }
    std::vector<InstalledApplication> installedApplications() override { return installed; }
    void openShortcut(const ShortcutItem&) override {}
    void openFolder(const QString&) override {}
    void activateTab(const BrowserTab&, const RunningApp&) override {}
    void activateWindowByTitle(pid_t, const QString&) override {}
    void launchApplication(const QString&) override {}

    std::vector<ShortcutItem> items;
    std::vector<BrowserTab> browserTabs;
    std::vector<VoiceWindow> onScreen;
    std::vector<InstalledApplication> installed;
    std::vector<RunningApp> running;
};

void BM_BuildIndex200Tabs100Windows(benchmark::State& state) {
    const auto sources = std::make_shared<SyntheticSources>();
    VoiceTargetIndex index(sources);
    VoiceTargetIndex::Context context;
    // Running apps and windows reach the index through the context, not through an override of the
    // sources, which is why those lists are public.
    context.running = sources->running;
    context.windows = sources->onScreen;
    for (auto _ : state) {
        auto targets = index.buildVoiceIndex(context);
        benchmark::DoNotOptimize(targets);
    }
}
BENCHMARK(BM_BuildIndex200Tabs100Windows)->Unit(benchmark::kMillisecond);

}  // namespace

// The application object comes first and outlives the benchmarks, so Qt code they call finds it in
// place.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
