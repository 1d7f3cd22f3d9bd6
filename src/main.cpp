#include "core/debug_log.h"
#include "core/storage_service.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

void printUsage() {
    std::puts(
        "Usage: skimbolt [--help] [--version]\n"
        "\n"
        "Skimbolt gives your applications, files, folders and browser tabs their own global\n"
        "key combinations. Its configuration lives in $XDG_CONFIG_HOME/Skimbolt/config.json.");
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            printUsage();
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Skimbolt %s\n", SKIMBOLT_VERSION);
            return 0;
        }
        std::fprintf(stderr, "skimbolt: unknown option %s\n", argv[i]);
        printUsage();
        return 2;
    }

    QCoreApplication app(argc, argv);
    const auto config = skimbolt::StorageService::shared().load();
    skimbolt::debugLog(QStringLiteral("launch: %1 shortcut(s) loaded").arg(config.shortcuts.size()));

    // Stay up until signalled; the loop ends cleanly on SIGINT or SIGTERM.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    int received = 0;
    sigwait(&signals, &received);
    skimbolt::debugLog(QStringLiteral("launch: quitting on signal %1").arg(received));
    return 0;
}
