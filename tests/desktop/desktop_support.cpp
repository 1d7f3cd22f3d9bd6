/*
 * Starts real programs in an X session for the desktop tests and reads back what the session shows
 * of them. Window questions are answered by running xdotool and xprop and parsing their text,
 * while jobs that need the X protocol itself open an xcb connection of their own. Such lookups
 * give 0 or an empty value on failure, so that waitUntil() can poll them until a state is reached.
 * Two static initialisers act before main(): one installs crash handlers, the other registers the
 * stall check, which reads the watchdog's log after each test from where the previous test's
 * reading ended.
 */
#include "desktop/desktop_support.h"

#include <execinfo.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>

#include "support/fake_service.h"

namespace skimbolt::testing {

namespace {

// The program's main-thread watchdog, switched on by the harness (SKIMBOLT_WATCHDOG): its stall
// lines go to one file per test program and each test's are printed after it. With
// SKIMBOLT_STALL_LIMIT_MS set (250 is the goal), a stall over it in the program's own code
// fails the test it happened in; one wholly inside Qt's X round trips is counted instead.
class StallCheck final : public ::testing::Environment {
public:
    void SetUp() override {
        // The variable has two roles: the harness sets it as a switch, and it is then overwritten
        // with the path of the log file. When it is unset, file_ stays empty and the other methods
        // do nothing.
        if (!qEnvironmentVariableIsSet("SKIMBOLT_WATCHDOG")) return;
        // The process id in the name keeps test programs that run side by side out of each other's
        // logs.
        file_ = QDir::temp().filePath(
            QStringLiteral("skimbolt-stalls-%1.log").arg(QCoreApplication::applicationPid()));
        QFile::remove(file_);
        // Every program the tests start from now on inherits it.
        qputenv("SKIMBOLT_WATCHDOG", QFile::encodeName(file_));
    }
    // Runs before the test's result is printed, while failures still count for the test.
    void afterTest(const ::testing::TestInfo& test) {
        if (file_.isEmpty()) return;
        QFile file(file_);
        // A log that cannot be opened, for instance because no stall has been written yet, means
        // there is nothing to report.
        if (!file.open(QIODevice::ReadOnly) || !file.seek(read_)) return;
        const QByteArray added = file.readAll();
        // Moves on by the bytes just read. If the first test added 120 bytes, the next one starts
        // at offset 120 and is not blamed for the earlier lines.
        read_ += added.size();
        static const QRegularExpression stalled(QStringLiteral("main thread stalled (\\d+) ms"));
        const QString name = QString::fromUtf8(test.test_suite_name()) + "." + test.name();
        QStringList over;
        for (const QString& line : QString::fromUtf8(added).split('\n', Qt::SkipEmptyParts)) {
            std::printf("[ STALL    ] %s: %s\n", qPrintable(name), qPrintable(line));
            const auto match = stalled.match(line);
            // The limit itself is allowed: with 250, a stall of 250 ms passes and one of 251 ms
            // goes on to the next check. A limit of 0 leaves the lines printed and fails nothing.
            if (limit_ <= 0 || !match.hasMatch() || match.captured(1).toInt() <= limit_) continue;
            if (const QString qt = qtRoundTripOf(line, limit_); !qt.isEmpty())
                ++qtStalls_[qt];
            else
                over << line;
        }
        std::fflush(stdout);
        // The retry wrapper knows this message: a stall is no accident of the desktop.
        if (!over.isEmpty())
            ADD_FAILURE() << kStallFailure << " " << limit_ << " ms:\n"
                          << over.join('\n').toStdString();
    }
    // Runs once after all tests. Stalls inside Qt failed no test, so this summary by frame is
    // where their number shows.
    void TearDown() override {
        if (file_.isEmpty()) return;
        for (const auto& [frame, count] : qtStalls_)
            std::printf("[ QT STALL ] %d over %d ms inside %s\n", count, limit_, qPrintable(frame));
        std::fflush(stdout);
        QFile::remove(file_);
    }

    static constexpr const char* kStallFailure = "the program's main thread stalled over";

private:
    QString file_;
    // The sanitizer build's slowdown stretches every stall: its runs report them and fail none.
    const int limit_ = qEnvironmentVariableIsSet("SKIMBOLT_SANITIZED_BINARY")
                           ? 0
                           : qEnvironmentVariableIntValue("SKIMBOLT_STALL_LIMIT_MS");
    // Byte offset in the log up to which lines have been given to a test.
    qint64 read_ = 0;
    // How many stalls over the limit were put down to Qt, by the name that qtRoundTripOf()
    // returned.
    std::map<QString, int> qtStalls_;
};

// A test program that crashes prints its stack before it dies: its run's log is all a test
// machine leaves. Where a sanitizer already handles the signals, it prints its own.
[[maybe_unused]] const bool crashStackInstalled = [] {
    void* warm[1];
    backtrace(warm, 1);  // loads the unwinder now, not inside the handler
    struct sigaction action {};
    // Runs in a process whose heap may be damaged, so it keeps to write() and
    // backtrace_symbols_fd(), which do not allocate memory.
    action.sa_handler = [](int signal) {
        void* frames[64];
        const int depth = backtrace(frames, 64);
        static const char heading[] = "\n*** the test program crashed; its stack:\n";
        [[maybe_unused]] const auto written = write(STDERR_FILENO, heading, sizeof heading - 1);
        backtrace_symbols_fd(frames, depth, STDERR_FILENO);
        // On Linux the signal is blocked while its handler runs, so the raised one is delivered as
        // the handler returns.
        std::raise(signal);  // SA_RESETHAND put the default back: the test dies of it
    };
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        struct sigaction before {};
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_DFL)
            sigaction(signal, &action, nullptr);
    }
    return true;
}();

[[maybe_unused]] const bool stallCheckInstalled = [] {
    // GoogleTest takes ownership of the environment, and the listener list owns the relay, so
    // nothing here deletes them. The relay only borrows the pointer.
    auto* check = new StallCheck;
    ::testing::AddGlobalTestEnvironment(check);
    // An Environment is called only around the whole run; a listener is what brings the end of
    // each test to the check.
    struct Relay final : ::testing::EmptyTestEventListener {
        explicit Relay(StallCheck* c) : check(c) {}
        void OnTestEnd(const ::testing::TestInfo& test) override { check->afterTest(test); }
        StallCheck* check;
    };
    // Ahead of the result printer, so that a stall's failure shows in the test's own result.
    ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
    ::testing::TestEventListener* printer = listeners.Release(listeners.default_result_printer());
    listeners.Append(new Relay(check));
    if (printer) listeners.Append(printer);
    return true;
}();

}  // namespace

// Names the Qt frame a stall was spent in, or returns an empty string when the program has to
// answer for it. Frames are listed innermost first. With a limit of 250, a line with "(busy 20 ms,
// helpers 10 ms)" and the stack "poll < QXcbConnection::sync" passes the time check with 30, skips
// poll and returns "QXcbConnection::sync".
QString qtRoundTripOf(const QString& line, int limitMs) {
    // The program's own time: busy alone over the limit is its stall wherever the stack was.
    static const QRegularExpression busy(QStringLiteral("\\(busy (\\d+) ms.*helpers (\\d+) ms\\)"));
    const auto spent = busy.match(line);
    // Busy time and helper time are added: 200 and 60 make 260, over a limit of 250, so the stall
    // is the program's. A line without these figures is not excused either.
    if (!spent.hasMatch() || spent.captured(1).toInt() + spent.captured(2).toInt() > limitMs)
        return {};
    // The stack starts after the first ": " that follows " in ". A line without that shape gives
    // an empty result and so counts against the program.
    const qsizetype at = line.indexOf(QStringLiteral(": "), line.indexOf(QStringLiteral(" in ")));
    if (at < 0) return {};
    const QStringList frames = line.mid(at + 2).split(QStringLiteral(" < "));
    bool inPlugin = false;
    for (const QString& frame : frames) {
        // A frame of ours before Qt's: our own wait (or our code called back from Qt's).
        if (frame.contains(QStringLiteral("skimbolt::")) ||
            frame.startsWith(QStringLiteral("skimbolt(")))
            return {};
        // Qt's X plugin exports few of its names: its unnamed frames are its own all the same
        // (the first window's cursor, read through Xcursor), named by the first named one above.
        if (frame.startsWith(QStringLiteral("libQt6XcbQpa."))) inPlugin = true;
        // The system's frames below Qt's (poll, xcb_wait_for_reply) tell nothing.
        if (!frame.startsWith(QLatin1Char('Q')) || !frame.contains(QStringLiteral("::"))) continue;
        // The first named Qt frame decides. After an unnamed plugin frame it only tells where the
        // plugin was called from, for example "Qt's X plugin under QCursor::shape".
        if (inPlugin) return QStringLiteral("Qt's X plugin under ") + frame;
        // Without the plugin before it, only a QXcb frame counts as an X round trip. Other Qt
        // code, such as a QFile call, leaves the stall with the program.
        return frame.startsWith(QStringLiteral("QXcb")) ? frame : QString();
    }
    return inPlugin ? QStringLiteral("Qt's X plugin") : QString();
}

bool watchdogOn() {
    return qEnvironmentVariableIsSet("SKIMBOLT_WATCHDOG");
}

// Returns the whole log, including lines from earlier tests of the same test program. A test that
// wants only its own must compare with what was there before.
QStringList stallLines() {
    QFile file(qEnvironmentVariable("SKIMBOLT_WATCHDOG"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// Keeps lines strictly over the limit: for 250, a stall of 250 ms is left out and one of 251 ms is
// kept. The text in where may stand anywhere in the line.
QStringList stallsOver(const QStringList& lines, int ms, const QString& where) {
    static const QRegularExpression stalled(QStringLiteral("main thread stalled (\\d+) ms"));
    QStringList over;
    for (const QString& line : lines) {
        const auto match = stalled.match(line);
        if (match.hasMatch() && match.captured(1).toInt() > ms && line.contains(where))
            over << line;
    }
    return over;
}

bool waitUntil(const std::function<bool()>& condition, int limitMs) {
    return processEventsUntil(condition, std::chrono::milliseconds(limitMs));
}

// The 0 asks the server to create the atom when the name is new, so XCB_ATOM_NONE comes back only
// when there was no reply.
xcb_atom_t internedAtom(xcb_connection_t* c, const char* name) {
    auto* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Holds the X server on a thread with its own connection, so that requests of other clients get no
// answer for about two seconds. The callback runs on that thread and must use the connection it is
// given: any other would wait for the grab to end. The constructor returns once the grab is in
// force.
ServerHold::ServerHold(std::function<void(xcb_connection_t*, xcb_window_t root)> whileHeld)
    : thread_([this, whileHeld] {
          xcb_connection_t* c = xcb_connect(nullptr, nullptr);
          const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
          xcb_grab_server(c);
          if (whileHeld) whileHeld(c, root);
          // A round trip: xcb only queues requests, and the answer proves that the grab and the
          // callback's requests have reached the server before held_ is set.
          std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
          held_ = true;
          std::this_thread::sleep_for(std::chrono::milliseconds(2000));
          // Set first: the others' answers may come before this thread runs again.
          over_ = true;
          xcb_ungrab_server(c);
          // Waits until the server has handled the release before the connection is closed.
          std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
          xcb_disconnect(c);
      }) {
    while (!held_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Can block for the rest of the two seconds. A std::thread destroyed while still joinable would
// end the process.
ServerHold::~ServerHold() {
    thread_.join();
}

// Waits for done while measuring the longest gap between two checks, which shows how long the
// waiting thread was stuck. Checks at 5, 10 and 610 ms give gaps of 5, 5 and 600, so longest
// becomes 600.
bool ServerHold::follow(const std::function<bool()>& done, qint64* longest) {
    QElapsedTimer since;
    since.start();
    qint64 last = 0;
    *longest = 0;
    return waitUntil(
        [&] {
            *longest = std::max(*longest, since.elapsed() - last);
            last = since.elapsed();
            return done();
        },
        10000);
}

// Blocks without running the caller's event loop, so Qt objects on this thread make no progress
// until the tool ends. Standard error is kept apart because callers parse the output.
QString runTool(const QString& program, const QStringList& arguments, int* code,
                QByteArray* errors) {
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
    }
    // A tool that crashed, or was killed after 20 seconds, gives -1 and cannot be taken for one
    // that ended normally with 0.
    if (code) *code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    if (errors) *errors = process.readAllStandardError();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A window that disappears while xdotool walks the window tree makes the search fail with an X
// error, so such a search is repeated. Attempts run from 0 to 9, and the tenth result is returned
// whatever it holds.
QString searchWindows(const QStringList& arguments) {
    for (int attempt = 0;; ++attempt) {
        QByteArray errors;
        const QString found =
            runTool("xdotool", QStringList{"search"} + arguments, nullptr, &errors);
        if (attempt == 9 || !errors.contains("X Error")) return found;
    }
}

// Falls back to 1.0 when the variable is unset, is not a number or is not positive: "1.5" gives
// 1.5, while "0" gives 1.0.
double sessionScale() {
    bool ok = false;
    const double scale = qEnvironmentVariable("SKIMBOLT_SCALE").toDouble(&ok);
    return ok && scale > 0 ? scale : 1.0;
}

bool activate(unsigned long window) {
    // Zero is what the lookups return for a window they did not find, so it is refused before
    // xdotool runs.
    if (window == 0) return false;
    int code = -1;
    runTool("xdotool", {"windowactivate", "--sync", QString::number(window)}, &code);
    // xdotool may stop waiting before the window manager names the window active, and gives up
    // without saying so when the window manager keeps another window active.
    return code == 0 && waitUntil([window] { return activeWindowByXprop() == window; }, 3000);
}

// Waits for the window to appear and returns 0 if it does not within the default limit. The title
// goes into the search pattern as it is, so characters special to regular expressions keep their
// meaning.
unsigned long windowTitled(const QString& title) {
    unsigned long window = 0;
    waitUntil([&] {
        window = searchWindows({"--name", "^" + title + "$"})
                     .split('\n', Qt::SkipEmptyParts)
                     .value(0)
                     .toULong();
        return window != 0;
    });
    return window;
}

// Port 0 lets the system choose. The probe closes on return, so the port is not reserved and
// should be put to use soon.
quint16 freeLoopbackPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
}

// Returns the raw image bytes in the server's own layout, fit for comparing one reading with
// another. Window 0 stands for the root window. The result is empty when the connection, the
// window or the image cannot be had; a window that is not viewable gives no image.
QByteArray windowPixels(unsigned long window) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    QByteArray pixels;
    if (xcb_connection_has_error(c)) {
        // xcb_connect() returns an object even when it fails, and that too has to be released.
        xcb_disconnect(c);
        return pixels;
    }
    if (window == 0) window = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto* geometry =
        xcb_get_geometry_reply(c, xcb_get_geometry(c, xcb_drawable_t(window)), nullptr);
    if (geometry) {
        auto* image =
            xcb_get_image_reply(c,
                                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, xcb_drawable_t(window),
                                              0, 0, geometry->width, geometry->height, ~0u),
                                nullptr);
        // The byte array makes its own copy, so the reply can be freed right after.
        if (image)
            pixels = QByteArray(reinterpret_cast<const char*>(xcb_get_image_data(image)),
                                xcb_get_image_data_length(image));
        std::free(image);
    }
    std::free(geometry);
    xcb_disconnect(c);
    return pixels;
}

// For "window id # 0x1400007" this returns 20971527. Text without such an id, as when the property
// is not set, gives 0, the same value as an id of 0x0.
unsigned long activeWindowByXprop() {
    const QString text = runTool("xprop", {"-root", "_NET_ACTIVE_WINDOW"});
    const auto match = QRegularExpression("# (0x[0-9a-f]+)").match(text);
    if (!match.hasMatch()) return 0;
    return match.captured(1).toULong(nullptr, 16);
}

QString windowStateByXprop(unsigned long window) {
    return runTool("xprop", {"-id", QString::number(window), "_NET_WM_STATE"});
}

TestWindowsApp::TestWindowsApp(int count, const QString& titlePrefix, bool accessible,
                               const QStringList& colours)
    : process_(std::make_unique<QProcess>()), count_(count) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    if (accessible) {
        environment.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        environment.insert("QT_ACCESSIBILITY", "1");
    }
    process_->setProcessEnvironment(environment);
    // The helper's error messages appear in the test's own log; its standard output stays with the
    // process object.
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{"--count", QString::number(count), "--prefix", titlePrefix};
    if (!colours.isEmpty()) arguments << "--colours" << colours.join(',');
    process_->start(qEnvironmentVariable("SKIMBOLT_TEST_APP"), arguments);
    if (!process_->waitForStarted(10000)) return;
    // Started once every window is shown and the window manager has given one the focus, so
    // no late focus change of a new window crosses the test's own activations.
    started_ = waitUntil([this] {
        const auto list = windows();
        if (int(list.size()) != count_) return false;
        return std::find(list.begin(), list.end(), activeWindowByXprop()) != list.end();
    });
}

// Asks the helper to quit and kills it after five seconds. The last wait makes sure that the
// process has ended before its QProcess is destroyed.
TestWindowsApp::~TestWindowsApp() {
    if (process_->state() != QProcess::NotRunning) {
        process_->terminate();
        if (!process_->waitForFinished(5000)) {
            process_->kill();
            process_->waitForFinished();
        }
    }
}

// Zero when the process is not running, as QProcess reports it.
pid_t TestWindowsApp::pid() const {
    return pid_t(process_->processId());
}

// With --all a window must meet every condition: visible, of this process and with a name that is
// not empty. Without it xdotool accepts a match on one of them.
std::vector<unsigned long> TestWindowsApp::windows() const {
    const QString text =
        searchWindows({"--all", "--onlyvisible", "--pid", QString::number(pid()), "--name", "."});
    std::vector<unsigned long> result;
    for (const auto& line : text.split('\n', Qt::SkipEmptyParts)) result.push_back(line.toULong());
    return result;
}

// Finds hidden windows too, since it does not ask for visible ones. The title is escaped and
// matched whole. It looks once without waiting and returns 0 if there is no match.
unsigned long TestWindowsApp::window(const QString& title) const {
    return searchWindows({"--all", "--pid", QString::number(pid()), "--name",
                          "^" + QRegularExpression::escape(title) + "$"})
        .split('\n', Qt::SkipEmptyParts)
        .value(0)
        .toULong();
}

// True means that the process runs, not that its window is up; callers wait for that themselves.
bool Program::start(const QString& program, const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    return process.waitForStarted(10000);
}

// Ends the program and, where mustEndCleanly is set, checks how it ended. It has to answer the
// termination request with exit code 0: dying of the signal, or being killed after ten seconds,
// counts as a failure.
void Program::stop() {
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished();
        }
    }
    if (!mustEndCleanly) return;
    // Cleared before the check, so that calling stop() again does not report the same ending
    // twice.
    mustEndCleanly = false;
    EXPECT_TRUE(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        << process.program().toStdString() << " ended with status " << process.exitCode()
        << (process.exitStatus() == QProcess::CrashExit ? " (crashed)" : "") << ":\n"
        << process.readAllStandardError().toStdString();
}

// The sanitizer build takes precedence when both variables are set.
QString skimboltBinary() {
    const QString sanitized = qEnvironmentVariable("SKIMBOLT_SANITIZED_BINARY");
    return sanitized.isEmpty() ? qEnvironmentVariable("SKIMBOLT_BINARY") : sanitized;
}

bool launchSkimbolt(Program& skimbolt, const QStringList& arguments) {
    if (!skimbolt.start(skimboltBinary(), arguments)) return false;
    // Set before the wait, so that a crash during launch is also reported, with its error output,
    // by stop().
    skimbolt.mustEndCleanly = true;
    return waitForLaunch(skimbolt.process);
}

// The launch is complete when the bus name belongs to this very process. Comparing process ids
// keeps another instance that holds the name from passing for it.
bool waitForLaunch(const QProcess& skimbolt) {
    const qint64 pid = skimbolt.processId();
    // A sanitizer build starts several times slower.
    const int limit = qEnvironmentVariableIsSet("SKIMBOLT_SANITIZED_BINARY") ? 120000 : 30000;
    return waitUntil(
               [&] {
                   // A program that has already ended stops the wait at once instead of using up
                   // the limit; the state check after the wait then turns the result into false.
                   if (skimbolt.state() != QProcess::Running) return true;
                   QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
                   const auto owner = bus ? bus->servicePid(QStringLiteral("com.skimbolt.Skimbolt"))
                                          : QDBusReply<uint>();
                   return owner.isValid() && qint64(owner.value()) == pid;
               },
               limit) &&
           skimbolt.state() == QProcess::Running;
}

// Reading empties the process's buffer, so the text is collected and each call returns everything
// printed so far.
QString Program::output() {
    printed_ += QString::fromUtf8(process.readAllStandardOutput());
    return printed_;
}

quint16 WindowedChromium::freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
}

// Shared by start() and openWindow(), so both runs get the same options. Only port_ can differ,
// when start() has replaced 0 with the port chromium chose.
QStringList WindowedChromium::flags() const {
    return {"--no-sandbox",
            "--remote-debugging-port=" + QString::number(port_),
            "--no-first-run",
            "--no-default-browser-check",
            "--disable-gpu",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--password-store=basic"};
}

// Returns false when chromium is not installed. With port 0 the browser picks its own debugging
// port, which must be learnt before pageTitles() can ask for anything.
bool WindowedChromium::start(quint16 port, const QStringList& urls) {
    if (QStandardPaths::findExecutable("chromium").isEmpty()) return false;
    port_ = port;
    if (!browser_.start("chromium", flags() + urls)) return false;
    if (port_ == 0) {
        const QString file =
            qEnvironmentVariable("XDG_CONFIG_HOME") + "/chromium/DevToolsActivePort";
        if (!waitUntil(
                [&] {
                    QFile active(file);
                    if (!active.open(QIODevice::ReadOnly)) return false;
                    // The first line of the file is the port number. An empty or unreadable line
                    // converts to 0 and the wait goes on.
                    port_ = quint16(active.readLine().trimmed().toUInt());
                    return port_ > 0;
                },
                60000))
            return false;
    }
    expected_ = int(urls.size());
    // Ready means that the debugging port lists at least one page per address and that a window is
    // visible; either may come first.
    return waitUntil([&] { return pageTitles().size() >= expected_ && !windows().empty(); }, 60000);
}

// The second chromium process hands its addresses to the running browser, so success is judged by
// that browser's pages and windows and not by the new process.
bool WindowedChromium::openWindow(const QStringList& urls) {
    const size_t before = windows().size();
    Program second;
    if (!second.start("chromium", flags() + QStringList{"--new-window"} + urls)) return false;
    // The expected number is a running total: two addresses at the start and one more here make
    // three pages to wait for.
    expected_ += int(urls.size());
    return waitUntil([&] { return pageTitles().size() >= expected_ && windows().size() > before; },
                     60000);
}

// Asks the browser's debugging port for its targets, going round any proxy. Until the browser
// answers, the text is not valid JSON; parsing with exceptions off then gives a value that is no
// array, and the list is empty.
QStringList WindowedChromium::pageTitles() const {
    const auto list = nlohmann::json::parse(
        runTool("curl", {"-s", "--noproxy", "*",
                         "http://127.0.0.1:" + QString::number(port_) + "/json/list"})
            .toStdString(),
        nullptr, false);
    QStringList titles;
    if (!list.is_array()) return titles;
    for (const auto& target : list) {
        // The port also lists targets that are not tabs, such as service workers, and those would
        // upset the count of pages.
        if (target.is_object() && target.value("type", "") == "page")
            titles << QString::fromStdString(target.value("title", ""));
    }
    return titles;
}

// Searches by window class and not by process id, so it finds the visible chromium windows of the
// whole session.
std::vector<unsigned long> WindowedChromium::windows() {
    std::vector<unsigned long> found;
    const QString text = searchWindows({"--onlyvisible", "--class", "^chromium$"});
    for (const QString& line : text.split('\n', Qt::SkipEmptyParts))
        found.push_back(line.toULong());
    return found;
}

}  // namespace skimbolt::testing
