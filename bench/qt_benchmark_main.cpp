#include <QCoreApplication>

#include <benchmark/benchmark.h>

// The main of benchmarks whose code needs a Qt application object (timers, queued calls).
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
