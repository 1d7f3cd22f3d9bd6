#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QThreadPool>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "app/main_thread_watchdog.h"
#include "app/single_instance.h"
#include "core/debug_log.h"
#include "core/regular_file.h"
#include "core/script_queue.h"
#include "shell/app_delegate.h"
#include "switcher/composite_thumbnail_source.h"

namespace {

void printUsage() {
    std::puts(
        "Usage: skimbolt [--capture PATH] [--toggle-popover] [--help] [--version]\n"
        "\n"
        "Skimbolt gives your applications, files, folders and browser tabs their own global\n"
        "key combinations. Its configuration lives in $XDG_CONFIG_HOME/Skimbolt/config.json.\n"
        "\n"
        "  --capture PATH     offer a file or folder (absolute path) to quick capture\n"
        "  --toggle-popover   show or close the popover\n"
        "Both go to the running Skimbolt, or start it when none runs.");
}

// SIGINT and SIGTERM end the event loop, so the program leaves through its normal exit. Their
// handler only writes the signal's number into a pipe that the event loop reads. They are not
// blocked (as a signalfd would need): a blocked signal stays blocked in every program started
// from here, which could then be neither interrupted nor asked to end.
int gQuitPipe[2] = {-1, -1};

extern "C" void onQuitSignal(int signal) {
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(gQuitPipe[1], &number, 1);
    errno = savedErrno;
}

int quitSignalDescriptor() {
    if (::pipe2(gQuitPipe, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    struct sigaction action {};
    action.sa_handler = &onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    return gQuitPipe[0];
}

// Whatever a worker is still doing when the program is asked to end (a browser or a sound
// server that does not answer), the way out, which waits for the thread pool and the browser
// queue's thread and the window pictures' threads, ends within the bound; past it the process
// leaves without them.
class QuitDeadline {
public:
    QuitDeadline(std::chrono::milliseconds bound, int status) {
        QThreadPool::globalInstance()->clear();
        waiter_ = std::thread([this, bound, status] {
            std::unique_lock guard(lock_);
            if (done_.wait_for(guard, bound, [this] { return met_; })) return;
            static constexpr char kLine[] =
                "skimbolt: a worker did not finish - leaving without it\n";
            [[maybe_unused]] const ssize_t written =
                ::write(STDERR_FILENO, kLine, sizeof kLine - 1);
            std::_Exit(status);
        });
    }
    // Called once the waits are behind: from the exit handlers, after the destruction of
    // every object made while the program ran.
    void meet() {
        {
            std::lock_guard guard(lock_);
            met_ = true;
        }
        done_.notify_all();
        if (waiter_.joinable()) waiter_.join();
    }
    QuitDeadline(const QuitDeadline&) = delete;
    QuitDeadline& operator=(const QuitDeadline&) = delete;

private:
    std::mutex lock_;
    std::condition_variable done_;
    bool met_ = false;
    std::thread waiter_;
};

QuitDeadline* quitDeadline = nullptr;

}  // namespace

int main(int argc, char** argv) {
    using skimbolt::AppDelegate;
    using skimbolt::SingleInstance;
    AppDelegate::PendingRequest request = AppDelegate::PendingRequest::none;
    QString capturePath;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            printUsage();
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Skimbolt %s\n", SKIMBOLT_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--toggle-popover") == 0) {
            request = AppDelegate::PendingRequest::togglePopover;
            continue;
        }
        if (std::strcmp(argv[i], "--capture") == 0 && i + 1 < argc) {
            const QByteArray given(argv[++i]);
            const std::optional<QString> name = skimbolt::localName(given);
            const std::optional<QString> path =
                name ? skimbolt::capturablePath(*name) : std::nullopt;
            if (!path) {
                std::fprintf(stderr, "skimbolt: --capture %s: %s\n",
                             name ? "needs the absolute path of an existing regular file or folder"
                                  : "takes no name that is not in the file system's encoding",
                             skimbolt::escapedLocalName(given).toUtf8().constData());
                return 2;
            }
            request = AppDelegate::PendingRequest::capture;
            capturePath = *path;
            continue;
        }
        std::fprintf(stderr, "skimbolt: unknown option %s\n", argv[i]);
        printUsage();
        return 2;
    }

    // A request for the running copy goes there; without one, this copy starts and does it.
    if (request != AppDelegate::PendingRequest::none) {
        const QString folder = SingleInstance::defaultFolder();
        const SingleInstance::Forwarded answer =
            request == AppDelegate::PendingRequest::capture
                ? SingleInstance::forwardCapture(folder, capturePath)
                : SingleInstance::forwardTogglePopover(folder);
        if (answer == SingleInstance::Forwarded::accepted) return 0;
        if (answer == SingleInstance::Forwarded::refused) {
            std::fprintf(stderr, "skimbolt: the running Skimbolt refused the request\n");
            return 1;
        }
        // A copy that takes no requests would not let a new one take over either.
        if (answer == SingleInstance::Forwarded::unanswered) {
            SingleInstance::reportNotReplaced(SingleInstance::lockHolder(folder).value_or(0));
            return 1;
        }
    }

    // Blocked before any thread starts, so every thread leaves the signals to the descriptor.
    const int signals = quitSignalDescriptor();
    // Registered before any shared object is made, so it runs after their destruction.
    std::atexit([] {
        if (quitDeadline) quitDeadline->meet();
    });

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Skimbolt"));
    // Alerts, the onboarding and the popover come and go; the program runs without windows.
    QApplication::setQuitOnLastWindowClosed(false);

    QSocketNotifier quitNotifier(signals, QSocketNotifier::Read);
    int received = 0;
    QObject::connect(&quitNotifier, &QSocketNotifier::activated, &app, [&] {
        unsigned char number = 0;
        if (::read(signals, &number, 1) == 1) received = number;
        QApplication::quit();
    });

    std::optional<AppDelegate> delegate;
    delegate.emplace();
    delegate->setPendingRequest(request, capturePath);
    if (!delegate->applicationDidFinishLaunching()) return 1;

    // From here on the main thread only answers events: the watchdog, when asked for, watches it.
    auto watchdog = skimbolt::MainThreadWatchdog::startIfAsked();
    const int status = QApplication::exec();
    watchdog.reset();
    if (received) skimbolt::debugLog(QStringLiteral("launch: quitting on signal %1").arg(received));
    // The pipe stays open to the end: a signal that comes during the way out is written into it
    // and read by no one, where a closed one would end the program with SIGPIPE.
    quitDeadline = new QuitDeadline(std::chrono::milliseconds(1200), status);
    // Shared objects keep their workers until the exit handlers; none may outlive the
    // application object, whose end and Qt's own shared state they would use as they go.
    skimbolt::ScriptQueue::stopAll();
    delegate.reset();
    // A worker that paints (a window's picture, a shared card) uses what the application object
    // takes with it: every one ends first, not in the object's own end, which waits for Qt's
    // pool only once its drawing state is gone.
    skimbolt::CompositeThumbnailSource::finishCaptures();
    QThreadPool::globalInstance()->waitForDone();
    return status;
}
