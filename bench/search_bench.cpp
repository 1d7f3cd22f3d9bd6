// Target search over a home folder of 100,000 files and 2,000 desktop entries: the time from
// the end of the debounce to the ranked list (the backend's walk plus the ranking), and the
// memory the walk takes at its peak.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <cstring>

#include "platform/linux/xdg_metadata_search.h"
#include "popover/target_search_service.h"

namespace {

// Resident memory in KiB: the current value or the peak since resetPeak().
long residentKiB(const char* field) {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(strlen(field))).trimmed().split(' ')[0].toLong();
    return 0;
}
void resetPeak() {
    malloc_trim(0);
    QFile clear("/proc/self/clear_refs");
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

}  // namespace

namespace {

const char* const kWords[] = {"report", "invoice", "photo",  "notes",   "draft", "budget",
                              "letter", "summary", "test",   "meeting", "plan",  "résumé",
                              "backup", "slides",  "recipe", "contract"};
const char* const kExtensions[] = {".txt", ".pdf", ".jpg", ".odt", ".md"};

struct Fixture {
    QTemporaryDir dir;
    QString home;
    QString apps;

    Fixture() {
        home = dir.path() + "/home";
        apps = dir.path() + "/applications";
        QDir().mkpath(apps);
        // 5 × 20 × 10 leaf folders of 100 files: 100,000 files and 1,105 folders.
        const char* const tops[] = {"Documents", "Pictures", "Projects", "Downloads", "Music"};
        int n = 0;
        for (const char* top : tops) {
            for (int a = 0; a < 20; ++a) {
                for (int b = 0; b < 10; ++b) {
                    const QString folder =
                        QString("%1/%2/%3 %4/part %5").arg(home, top, kWords[a % 16]).arg(a).arg(b);
                    QDir().mkpath(folder);
                    for (int f = 0; f < 100; ++f, ++n) {
                        QFile file(QString("%1/%2-%3%4")
                                       .arg(folder, QString::fromUtf8(kWords[(n * 7) % 16]))
                                       .arg(n)
                                       .arg(kExtensions[n % 5]));
                        file.open(QIODevice::WriteOnly);
                    }
                }
            }
        }
        for (int i = 0; i < 2000; ++i) {
            QFile file(QString("%1/app%2.desktop").arg(apps).arg(i));
            file.open(QIODevice::WriteOnly);
            file.write(QString("[Desktop Entry]\nType=Application\nName=%1 Tool %2\n"
                               "Exec=/usr/bin/true\nIcon=app\n%3")
                           .arg(kWords[i % 16])
                           .arg(i)
                           .arg(i % 10 == 0 ? "NoDisplay=true\n" : "")
                           .toUtf8());
        }
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void runSearch(benchmark::State& state, const char* text, skimbolt::MetadataSearch::Kinds kinds) {
    using skimbolt::XdgMetadataSearch;
    const XdgMetadataSearch search({fixture().apps}, fixture().home, XdgMetadataSearch::Limits{});
    const std::atomic<bool> cancelled{false};
    const QString query = QString::fromUtf8(text);
    search.find(query, kinds, cancelled);  // desktop entries read once, as after the first query
    size_t hits = 0;
    size_t shown = 0;
    long peak = 0;
    for (auto _ : state) {
        resetPeak();
        const long before = residentKiB("VmRSS:");
        const auto items = search.find(query, kinds, cancelled);
        const auto results = skimbolt::TargetSearchService::makeResults(items, query);
        peak = std::max(peak, residentKiB("VmHWM:") - before);
        hits = items.size();
        shown = results.size();
        benchmark::DoNotOptimize(results.data());
    }
    state.counters["hits"] = double(hits);
    state.counters["shown"] = double(shown);
    state.counters["peak_rss_growth_KiB"] = double(peak);
}

void BM_EverythingRare(benchmark::State& state) {
    runSearch(state, "contract-1234", skimbolt::MetadataSearch::Kinds::everything);
}
void BM_EverythingTwoLetters(benchmark::State& state) {
    runSearch(state, "te", skimbolt::MetadataSearch::Kinds::everything);
}
void BM_EverythingAccented(benchmark::State& state) {
    runSearch(state, "resume-5", skimbolt::MetadataSearch::Kinds::everything);
}
void BM_EverythingNothing(benchmark::State& state) {
    runSearch(state, "zzqx", skimbolt::MetadataSearch::Kinds::everything);
}
void BM_AppsTwoLetters(benchmark::State& state) {
    runSearch(state, "te", skimbolt::MetadataSearch::Kinds::applications);
}

// The very first query, with every desktop entry still to be read.
void BM_AppsFirstQuery(benchmark::State& state) {
    for (auto _ : state) {
        const skimbolt::XdgMetadataSearch search({fixture().apps}, fixture().home, {});
        const std::atomic<bool> cancelled{false};
        benchmark::DoNotOptimize(
            search.find("te", skimbolt::MetadataSearch::Kinds::applications, cancelled));
    }
}

}  // namespace

BENCHMARK(BM_EverythingRare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EverythingTwoLetters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EverythingAccented)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EverythingNothing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppsTwoLetters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppsFirstQuery)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
