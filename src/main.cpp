#include "app/core_services.h"
#include "core/debug_log.h"
#include "core/hotkey_manager.h"
#include "core/shortcut_list_view_model.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

void printUsage() {
    std::puts(
        "Usage: skimbolt [--help] [--version]\n"
        "\n"
        "Skimbolt gives your applications, files, folders and browser tabs their own global\n"
        "key combinations. Its configuration lives in $XDG_CONFIG_HOME/Skimbolt/config.json.");
}

// SIGINT and SIGTERM end the event loop, so the program leaves through its normal exit.
int quitSignalDescriptor() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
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

    // Blocked before any thread starts, so every thread leaves the signals to the descriptor.
    const int signals = quitSignalDescriptor();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Skimbolt"));
    // Alerts come and go; the program keeps running without any window.
    QApplication::setQuitOnLastWindowClosed(false);

    QSocketNotifier quitNotifier(signals, QSocketNotifier::Read);
    int received = 0;
    QObject::connect(&quitNotifier, &QSocketNotifier::activated, &app, [&] {
        signalfd_siginfo info{};
        if (::read(signals, &info, sizeof info) == ssize_t(sizeof info))
            received = int(info.ssi_signo);
        QApplication::quit();
    });

    skimbolt::installCoreServices();
    // Loads the configuration and registers every hot key.
    skimbolt::ShortcutListViewModel viewModel;
    skimbolt::debugLog(QStringLiteral("launch: %1 shortcut(s) loaded, hot keys registered")
                           .arg(viewModel.shortcuts().size()));

    const int status = QApplication::exec();
    skimbolt::HotkeyManager::shared().unregisterAll();
    if (received) skimbolt::debugLog(QStringLiteral("launch: quitting on signal %1").arg(received));
    ::close(signals);
    return status;
}
