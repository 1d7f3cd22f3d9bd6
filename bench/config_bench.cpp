/*
 * Times saving, encoding, decoding and loading a configuration of 1,000 shortcuts, then the JSON
 * library's own work on the same content for comparison. Each benchmark gets its input from
 * configWith before its loop starts, so building the items is not timed. Encoding, decoding and
 * plain parsing stay in memory, while the others use a temporary folder that is removed when the
 * benchmark function returns.
 */
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "core/config_codec.h"
#include "core/storage_service.h"

namespace {

skimbolt::AppConfiguration configWith(int count) {
    skimbolt::AppConfiguration config;
    for (int i = 0; i < count; ++i) {
        skimbolt::ShortcutItem item;
        item.id = QUuid::createUuid();
        item.name = QStringLiteral("Shortcut %1").arg(i);
        item.targetPath = QStringLiteral("/home/user/Documents/project-%1/notes.txt").arg(i);
        // Key codes repeat every 50 items, so shortcuts 0, 50 and 100 hold the same combination.
        item.keyCombo = skimbolt::KeyCombo{uint16_t(i % 50), skimbolt::KeyCombo::ModifierFlags(6)};
        item.sortOrder = i;
        // Counting seconds from a fixed start, not the current time, gives each item its own date
        // and the same one on every run.
        item.createdAt = QDateTime::fromSecsSinceEpoch(1700000000 + i, Qt::UTC);
        config.shortcuts.push_back(item);
    }
    return config;
}

void BM_SaveThousand(benchmark::State& state) {
    QTemporaryDir dir;
    skimbolt::StorageService store(dir.path());
    const auto config = configWith(1000);
    for (auto _ : state) benchmark::DoNotOptimize(store.save(config));
}
BENCHMARK(BM_SaveThousand)->Unit(benchmark::kMillisecond);

void BM_EncodeThousand(benchmark::State& state) {
    const auto config = configWith(1000);
    for (auto _ : state) benchmark::DoNotOptimize(skimbolt::ConfigCodec::encode(config));
}
BENCHMARK(BM_EncodeThousand)->Unit(benchmark::kMillisecond);

void BM_DecodeThousand(benchmark::State& state) {
    const QByteArray bytes = skimbolt::ConfigCodec::encode(configWith(1000));
    for (auto _ : state) benchmark::DoNotOptimize(skimbolt::ConfigCodec::decode(bytes));
}
BENCHMARK(BM_DecodeThousand)->Unit(benchmark::kMillisecond);

void BM_LoadThousandFromFile(benchmark::State& state) {
    QTemporaryDir dir;
    // Written once, before the loop, so only reading is timed.
    skimbolt::StorageService(dir.path()).save(configWith(1000));
    for (auto _ : state) {
        skimbolt::StorageService store(dir.path());  // a fresh store reads the file
        benchmark::DoNotOptimize(store.load());
    }
}
BENCHMARK(BM_LoadThousandFromFile)->Unit(benchmark::kMillisecond);

// The floor under load and save: the JSON library alone parsing the same file, and dumping it,
// writing, flushing to disk and renaming it over the file.
void BM_LibraryParseThousand(benchmark::State& state) {
    const std::string bytes = skimbolt::ConfigCodec::encode(configWith(1000)).toStdString();
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(bytes));
}
BENCHMARK(BM_LibraryParseThousand)->Unit(benchmark::kMillisecond);

void BM_LibraryDumpWriteThousand(benchmark::State& state) {
    QTemporaryDir dir;
    // Parsed ahead of the loop, so that each iteration pays for the dump but not for building the
    // tree.
    const nlohmann::json tree =
        nlohmann::json::parse(skimbolt::ConfigCodec::encode(configWith(1000)).toStdString());
    const std::string path = (dir.path() + "/config.json").toStdString();
    // In the same folder as the target, because rename cannot cross file systems.
    const std::string temporary = path + ".tmp";
    for (auto _ : state) {
        const std::string text = tree.dump(2);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // The chain stops at the first step that fails, and a short write counts as a failure. The
        // flush comes before the rename, so the final name is given only to data already synced.
        if (fd < 0 || ::write(fd, text.data(), text.size()) != ssize_t(text.size()) ||
            ::fsync(fd) != 0 || ::close(fd) != 0 || std::rename(temporary.c_str(), path.c_str()))
            state.SkipWithError("could not write");
    }
}
BENCHMARK(BM_LibraryDumpWriteThousand)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
