/*
 * Times the listing of 200 tabs from a fake DevTools endpoint, once straight through
 * DevToolsScripting and once through BrowserTabs with the same backend. Both build an identical
 * Browser before their timed loop, so the difference between the two results is what BrowserTabs
 * costs or saves.
 */
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>

#include "core/browser_tabs.h"
#include "platform/linux/devtools_scripting.h"
#include "support/fake_devtools_server.h"
#include "support/temp_home.h"

namespace {

using namespace skimbolt;
namespace support = skimbolt::testing;

// 200 tabs across 4 windows, as a fake DevTools endpoint serves them.
struct Browser {
    Browser() {
        server.writeActivePort("chromium");
        std::vector<support::FakeTarget> targets;
        for (int i = 0; i < 200; ++i) {
            // The id is the index in hexadecimal, padded with zeros to 32 digits: 26 ends in 1A.
            // Tabs 0 to 3 fall in windows 1 to 4, so i < 4 is true once per window.
            targets.push_back({QStringLiteral("%1").arg(i, 32, 16, QChar('0')).toUpper(),
                               QStringLiteral("Tab %1 — some page title").arg(i),
                               QStringLiteral("https://example.test/page/%1?q=x").arg(i), i % 4 + 1,
                               i < 4});
        }
        server.setTargets(targets);
    }
    // Members are built in this order, so the home exists before the server and outlives it.
    support::TempHome home;
    support::FakeDevToolsServer server;
    RunningApp app{getpid(), "chromium", "Chromium"};
};

void BM_ListTwoHundredTabs(benchmark::State& state) {
    Browser browser;
    DevToolsScripting scripting;
    for (auto _ : state) {
        const auto listed = scripting.listTabs(browser.app);
        // A failed or short listing would otherwise count as a fast one.
        if (!listed.ok() || listed.value->size() != 200) state.SkipWithError("listing failed");
        benchmark::DoNotOptimize(listed);
    }
}
BENCHMARK(BM_ListTwoHundredTabs)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_TabsThroughTheQueue(benchmark::State& state) {
    Browser browser;
    BrowserTabs browserTabs({std::make_shared<DevToolsScripting>()});
    for (auto _ : state) {
        const auto tabs = browserTabs.tabs(browser.app, false);
        if (tabs.size() != 200) state.SkipWithError("listing failed");
        benchmark::DoNotOptimize(tabs);
    }
}
BENCHMARK(BM_TabsThroughTheQueue)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
