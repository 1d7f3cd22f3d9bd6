// Target search over a home folder of 250,000 files and 2,000 desktop entries: the time from
// the end of the debounce to the ranked list (the backend's search of its indexes plus the
// ranking) per keystroke, beside a plain scan of the same names (the floor), and the name
// index's build time and memory.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/linux/home_name_index.h"
#include "platform/linux/xdg_application_index.h"
#include "platform/linux/xdg_metadata_search.h"
#include "popover/target_search_service.h"
#include "support/fake_clock.h"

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
        // 5 × 25 × 20 leaf folders of 100 files: 250,000 files and 3,130 folders.
        const char* const tops[] = {"Documents", "Pictures", "Projects", "Downloads", "Music"};
        int n = 0;
        for (const char* top : tops) {
            for (int a = 0; a < 25; ++a) {
                for (int b = 0; b < 20; ++b) {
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

// The indexes over the fixture, built once and shared by the keystroke benchmarks.
struct Indexes {
    skimbolt::XdgApplicationIndex apps{{fixture().apps}, skimbolt::Clock::system()};
    skimbolt::HomeNameIndex files{fixture().home, {}, skimbolt::Clock::system()};
    skimbolt::XdgMetadataSearch search{apps, files};
};

Indexes& indexes() {
    static Indexes* shared = [] {
        fixture();
        return new Indexes;
    }();
    return *shared;
}

void runSearch(benchmark::State& state, const char* text, skimbolt::MetadataSearch::Kinds kinds) {
    const auto& search = indexes().search;
    const std::atomic<bool> cancelled{false};
    const QString query = QString::fromUtf8(text);
    search.find(query, kinds, cancelled);  // the first build waited for
    size_t hits = 0;
    size_t shown = 0;
    for (auto _ : state) {
        const auto items = search.find(query, kinds, cancelled);
        const auto results = skimbolt::TargetSearchService::makeResults(items, query);
        hits = items.size();
        shown = results.size();
        benchmark::DoNotOptimize(results.data());
    }
    state.counters["indexed"] = double(indexes().files.size());
    state.counters["reported"] = double(hits);
    state.counters["shown"] = double(shown);
}

void BM_EverythingRare(benchmark::State& state) {
    runSearch(state, "contract-1234", skimbolt::MetadataSearch::Kinds::everything);
}
void BM_EverythingTwoLetters(benchmark::State& state) {
    runSearch(state, "te", skimbolt::MetadataSearch::Kinds::everything);
}
void BM_EverythingOneLetter(benchmark::State& state) {
    runSearch(state, "e", skimbolt::MetadataSearch::Kinds::everything);
}
void BM_EverythingAccented(benchmark::State& state) {
    runSearch(state, "resume-5", skimbolt::MetadataSearch::Kinds::everything);
}
void BM_EverythingNothing(benchmark::State& state) {
    runSearch(state, "zzqx", skimbolt::MetadataSearch::Kinds::everything);
}
// The floor beside the searches: every folded name of the same folders and desktop entries, each
// asked on its own whether it holds the query, nothing ranked.
void plainScan(benchmark::State& state, const char* text) {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        QDirIterator files(fixture().home, QDir::AllEntries | QDir::NoDotAndDotDot,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            files.next();
            all.push_back(skimbolt::MetadataSearch::fold(files.fileName()).toStdString());
        }
        for (int i = 0; i < 2000; ++i)
            all.push_back(
                skimbolt::MetadataSearch::fold(QString("%1 Tool %2").arg(kWords[i % 16]).arg(i))
                    .toStdString());
        return all;
    }();
    const std::string query = skimbolt::MetadataSearch::fold(QString::fromUtf8(text)).toStdString();
    size_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const std::string& name : names) hits += name.find(query) != std::string::npos;
        benchmark::DoNotOptimize(hits);
    }
    state.counters["indexed"] = double(names.size());
    state.counters["reported"] = double(hits);
}
void BM_PlainScanRare(benchmark::State& state) {
    plainScan(state, "contract-1234");
}
void BM_PlainScanNothing(benchmark::State& state) {
    plainScan(state, "zzqx");
}

void BM_AppsTwoLetters(benchmark::State& state) {
    runSearch(state, "te", skimbolt::MetadataSearch::Kinds::applications);
}

// The name index's walk of 250,000 files, and what it keeps.
void BM_NameIndexBuild(benchmark::State& state) {
    fixture();
    size_t bytes = 0;
    size_t entries = 0;
    long growth = 0;
    for (auto _ : state) {
        resetPeak();
        const long before = residentKiB("VmRSS:");
        skimbolt::HomeNameIndex index(fixture().home, {}, skimbolt::Clock::system());
        entries = index.size();  // waits for the walk
        bytes = index.memoryBytes();
        growth = residentKiB("VmHWM:") - before;
    }
    state.counters["entries"] = double(entries);
    state.counters["index_MiB"] = double(bytes) / (1024.0 * 1024.0);
    state.counters["bytes_per_entry"] = entries ? double(bytes) / double(entries) : 0.0;
    state.counters["peak_rss_growth_MiB"] = double(growth) / 1024.0;
}

// A file made in one folder, from the end of the settling pause until a search finds it: the
// one folder read again and the index made anew from the last one, no walk.
void BM_NameIndexChange(benchmark::State& state) {
    fixture();
    skimbolt::testing::FakeClock clock;
    skimbolt::HomeNameIndex index(fixture().home, {}, clock);
    index.size();                       // waits for the walk
    QCoreApplication::processEvents();  // its signal
    int changes = 0;
    QObject::connect(&index, &skimbolt::FileNameIndex::changed, [&] { ++changes; });
    const QString folder = fixture().home + "/Projects/plan 10/part 3";
    const size_t readBefore = index.foldersRead();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QFile(QString("%1/fresh-%2.txt").arg(folder).arg(n++)).open(QIODevice::WriteOnly);
        while (clock.activeTimerCount() == 0) QCoreApplication::processEvents();
        const int seen = changes;
        state.ResumeTiming();
        clock.advance(skimbolt::HomeNameIndex::kSettleDelay);
        while (changes == seen) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    state.counters["folders_read_per_change"] =
        double(index.foldersRead() - readBefore) / double(state.iterations());
    state.counters["entries"] = double(index.size());
    for (int i = 0; i < n; ++i) QFile::remove(QString("%1/fresh-%2.txt").arg(folder).arg(i));
}

// The very first query, with every desktop entry still to be read.
void BM_AppsFirstQuery(benchmark::State& state) {
    fixture();
    for (auto _ : state) {
        skimbolt::XdgApplicationIndex apps({fixture().apps}, skimbolt::Clock::system());
        skimbolt::XdgMetadataSearch search(apps, indexes().files);
        const std::atomic<bool> cancelled{false};
        benchmark::DoNotOptimize(
            search.find("te", skimbolt::MetadataSearch::Kinds::applications, cancelled));
    }
}

}  // namespace

BENCHMARK(BM_NameIndexBuild)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NameIndexChange)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_EverythingRare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EverythingTwoLetters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EverythingOneLetter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EverythingAccented)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EverythingNothing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainScanRare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainScanNothing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppsTwoLetters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppsFirstQuery)->Unit(benchmark::kMillisecond);
