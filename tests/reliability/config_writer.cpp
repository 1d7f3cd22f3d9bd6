// Saves the configuration in a loop, alternating two contents, until it is killed; for the
// crash-consistency test, which kills it at random moments.
//
//   skimbolt_config_writer FOLDER
//
// After its first save it prints how long one save took, in microseconds, and flushes.
#include <chrono>
#include <cstdio>

#include "core/storage_service.h"
#include "reliability/crash_configs.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    using namespace skimbolt;
    StorageService storage{QString::fromLocal8Bit(argv[1])};
    const AppConfiguration contents[] = {testing::crashConfiguration(false),
                                         testing::crashConfiguration(true)};
    const auto before = std::chrono::steady_clock::now();
    if (!storage.save(contents[1])) return 1;
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - before);
    std::printf("%lld\n", static_cast<long long>(took.count()));
    std::fflush(stdout);
    for (unsigned n = 0;; ++n)
        if (!storage.save(contents[n % 2])) return 1;
}
