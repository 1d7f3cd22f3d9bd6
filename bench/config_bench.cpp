#include "core/storage_service.h"

#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

namespace {

skimbolt::AppConfiguration configWith(int count) {
    skimbolt::AppConfiguration config;
    for (int i = 0; i < count; ++i) {
        skimbolt::ShortcutItem item;
        item.id = QUuid::createUuid();
        item.name = QStringLiteral("Shortcut %1").arg(i);
        item.targetPath = QStringLiteral("/home/user/Documents/project-%1/notes.txt").arg(i);
        item.keyCombo = skimbolt::KeyCombo{uint16_t(i % 50), skimbolt::KeyCombo::ModifierFlags(6)};
        item.sortOrder = i;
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
    skimbolt::StorageService(dir.path()).save(configWith(1000));
    for (auto _ : state) {
        skimbolt::StorageService store(dir.path());  // a fresh store reads the file
        benchmark::DoNotOptimize(store.load());
    }
}
BENCHMARK(BM_LoadThousandFromFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
