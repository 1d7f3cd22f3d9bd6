// Crashes on request with the program's crash capture installed, for the crash tests, which run
// it as a child process. Built for tests only.
//
//   skimbolt_crash_trigger MODE [REASON]
//   MODE: segv (a real invalid write), segv-raise, overflow (unbounded recursion), abort, ill,
//         fpe, bus, trap, throw (std::runtime_error with REASON, 30 frames deep), throw-int
#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "app/crash_reporter.h"

namespace {

// An unmapped address the compiler cannot see through (and no null, which sanitizers catch).
volatile std::uintptr_t gNowhere = 16;

[[gnu::noinline]] void throwAtDepth(int depth, const char* reason) {
    if (depth > 0) {
        throwAtDepth(depth - 1, reason);
        std::puts("");  // keeps the recursion from becoming a loop
        return;
    }
    throw std::runtime_error(reason);
}

volatile int gForever = 1;

// Deep enough for any stack; the condition only hides the endlessness from the compiler.
[[gnu::noinline]] int recurse(int depth) {
    volatile char pad[4096];
    pad[0] = char(depth);
    if (gForever) return recurse(depth + 1) + pad[0];
    return pad[0];
}

}  // namespace

int main(int argc, char** argv) {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    skimbolt::CrashReporter::install();
    const std::string mode = argc > 1 ? argv[1] : "";
    const char* reason = argc > 2 ? argv[2] : "";

    if (mode == "segv") *reinterpret_cast<volatile int*>(gNowhere) = 1;
    if (mode == "segv-raise") std::raise(SIGSEGV);
    if (mode == "overflow") return recurse(0);
    if (mode == "abort") std::abort();
    if (mode == "ill") std::raise(SIGILL);
    if (mode == "fpe") std::raise(SIGFPE);
    if (mode == "bus") std::raise(SIGBUS);
    if (mode == "trap") std::raise(SIGTRAP);
    if (mode == "throw") throwAtDepth(30, reason);
    if (mode == "throw-int") throw 42;
    std::fprintf(stderr, "crash_trigger: nothing crashed for mode '%s'\n", mode.c_str());
    return 3;
}
