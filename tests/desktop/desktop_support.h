#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace skimbolt::testing {

// Runs the event loop until the condition holds; false when it still fails after the limit
// (a safety net for a broken run, not a measurement: generous, so a loaded machine passes).
bool waitUntil(const std::function<bool()>& condition, int limitMs = 30000);

// Runs a tool of the X session to its end; its standard output, the exit code in `code` and
// what it wrote to standard error in `errors`.
QString runTool(const QString& program, const QStringList& arguments, int* code = nullptr,
                QByteArray* errors = nullptr);
// The windows `xdotool search` finds with these arguments, one id a line. Its search ends with
// an X error, having found nothing, when a window it walks past goes meanwhile (a bar's or a
// card's own come and go): it is then asked again.
QString searchWindows(const QStringList& arguments);

// The scale factor the session's Qt programs run at (SKIMBOLT_SCALE, 1 when unset): a length of
// the program's layout takes that many of the screen's pixels.
double sessionScale();
// A length of the program's layout in the screen's pixels.
inline int scaled(int length) {
    return int(length * sessionScale() + 0.5);
}

// Activates a window with `xdotool windowactivate --sync`; false when that fails.
bool activate(unsigned long window);

// The first window whose title is exactly `title`, once one exists; 0 when none appears.
unsigned long windowTitled(const QString& title);
// The window's pixels as the X server has them (32 bits each, rows one after another); for 0 the
// root window's, the whole screen as shown. Empty when it cannot be read.
QByteArray windowPixels(unsigned long window);
// A TCP port on 127.0.0.1 that nothing listens on now, for a program told to listen on a port.
quint16 freeLoopbackPort();
// The window the window manager names active, read with xprop; 0 when none.
unsigned long activeWindowByXprop();
// The _NET_WM_STATE atoms of a window, read with xprop.
QString windowStateByXprop(unsigned long window);

// The main-thread stalls the programs under test have logged so far (the watchdog's lines),
// and whether the watchdog is on at all.
bool watchdogOn();
QStringList stallLines();
// The stalls among `lines` longer than `ms` whose sampled stack names `where`.
QStringList stallsOver(const QStringList& lines, int ms, const QString& where);
// The innermost frame of Qt's own X round trip a stall line sat in (a window's show, the
// backing store's sync, the first cursor), when the wait for the X server is what took it over
// limitMs: nothing of ours is deeper on the stack, and the program's own time stays within the
// limit. Such a stall is the server's slowness, counted but failing no test; empty for the rest.
QString qtRoundTripOf(const QString& line, int limitMs);

// The atom named `name` on connection `c` (a round trip).
xcb_atom_t internedAtom(xcb_connection_t* c, const char* name);

// Another client holding the X server for two seconds: it does `whileHeld` on its own connection
// first (changes it makes reach the other clients as events, but their questions wait in the
// server until it lets go). Held from the constructor's return.
class ServerHold {
public:
    explicit ServerHold(std::function<void(xcb_connection_t*, xcb_window_t root)> whileHeld = {});
    ~ServerHold();
    bool over() const { return over_; }

    // Turns the main thread's event loop until `done` (at most 10 s): whether it came, and in
    // *longest the longest the loop went without turning.
    static bool follow(const std::function<bool()>& done, qint64* longest);

private:
    std::atomic<bool> held_{false}, over_{false};
    std::thread thread_;
};

// The test window program, started with a number of titled windows and stopped at the end.
class TestWindowsApp {
public:
    TestWindowsApp(int count, const QString& titlePrefix, bool accessible = false,
                   const QStringList& colours = {});
    ~TestWindowsApp();

    bool started() const { return started_; }
    pid_t pid() const;
    // Its top-level windows with their titles, as xdotool finds them.
    std::vector<unsigned long> windows() const;
    unsigned long window(const QString& title) const;

private:
    std::unique_ptr<QProcess> process_;
    bool started_ = false;
    int count_ = 0;
};

// A program of the session (Qt programs on the X display), stopped at the end.
class Program {
public:
    ~Program() { stop(); }
    bool start(const QString& program, const QStringList& arguments);
    void stop();
    // Everything it has printed so far.
    QString output();

    QProcess process;
    // Set for the program under test: its stop then fails the test when it had died or ends
    // with a failure status (a crash, a sanitizer's report), with what it wrote to stderr.
    bool mustEndCleanly = false;

private:
    QString printed_;
};

// Debian's chromium on the X display, started as users start it: its default profile in the
// test's home (no --user-data-dir, so the window class stays the desktop's), remote debugging
// on a port given on the command line, kept off the network. Stopped when destroyed.
class WindowedChromium {
public:
    // A loopback port nobody listens on now.
    static quint16 freePort();
    // Starts it with `port` (0: the browser picks one and names it in DevToolsActivePort) and
    // one window showing `urls`; waits until its DevTools endpoint lists them. False when
    // chromium is missing or did not get there.
    bool start(quint16 port, const QStringList& urls);
    // Opens another window, through the running browser, showing `urls`; waits for its tabs.
    bool openWindow(const QStringList& urls);
    // The titles of its page tabs, as its DevTools endpoint lists them.
    QStringList pageTitles() const;
    // Its browser windows on screen.
    static std::vector<unsigned long> windows();
    quint16 port() const { return port_; }
    // Its first process, the one that listens on the port.
    pid_t pid() const { return pid_t(browser_.process.processId()); }

private:
    QStringList flags() const;
    Program browser_;
    quint16 port_ = 0;
    int expected_ = 0;
};

// The program under test: SKIMBOLT_SANITIZED_BINARY when set (the sanitizer build's), else
// SKIMBOLT_BINARY.
QString skimboltBinary();

// Starts the program under test and waits until its launch has finished, so that nothing the
// test does next can fall before the hot keys, the key listeners, the focus history or the voice
// gesture exist. The sign is its session-bus name, which it takes after all of them; its first
// log line ("launch: …") comes before most of them. False when it did not get there.
bool launchSkimbolt(Program& skimbolt, const QStringList& arguments = {});
// The same wait, for a program the test started itself.
bool waitForLaunch(const QProcess& skimbolt);

}  // namespace skimbolt::testing
