// Other applications' windows against a real window manager: listing, raising, minimising and
// the Window menu through the accessibility bus.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

#include "core/app_windows.h"
#include "desktop/desktop_support.h"
#include "platform/application_index.h"
#include "platform/linux/atspi_menu_access.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_keyboard_grab.h"
#include "platform/linux/x11_modifier_state.h"
#include "platform/linux/x11_running_apps.h"
#include "platform/linux/x11_session_key_tap.h"
#include "platform/linux/x11_window_access.h"
#include "platform/linux/x11_window_model.h"
#include "platform/linux/x11_workspace.h"
#include "platform/linux/xi2_key_listener.h"
#include "platform/linux/xi2_mouse_monitor.h"
#include "platform/selection_copier.h"
#include "platform/workspace.h"
#include "support/fake_clock.h"
#include "support/missing_program.h"
#include "support/quiet_period.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

using skimbolt::testing::activate;
using skimbolt::testing::activeWindowByXprop;
using skimbolt::testing::Program;
using skimbolt::testing::readFile;
using skimbolt::testing::runTool;
using skimbolt::testing::searchWindows;
using skimbolt::testing::ServerHold;
using skimbolt::testing::TestWindowsApp;
using skimbolt::testing::waitUntil;
using skimbolt::testing::windowStateByXprop;

// Relays one X client to the session's display and counts the client's waits for the server:
// each time the server answers after the client sent something is one round trip. Requests
// sent without waiting for their answer count nothing.
class RoundTripCounter {
public:
    RoundTripCounter() {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // A display number of its own on an abstract socket, which clients try first.
        for (int n = 300; n < 400 && display_.empty(); ++n) {
            const sockaddr_un address = abstractAddress(n);
            if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), abstractLength(n)) ==
                    0 &&
                ::listen(listener_, 1) == 0)
                display_ = std::string(":").append(std::to_string(n));
        }
        relay_ = std::thread([this] { relay(); });
    }
    ~RoundTripCounter() {
        stop_ = true;
        relay_.join();
        ::close(listener_);
    }
    const std::string& display() const { return display_; }
    int count() const { return trips_.load(); }
    void reset() { trips_ = 0; }

private:
    static sockaddr_un abstractAddress(int display) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string name = "/tmp/.X11-unix/X" + std::to_string(display);
        std::copy(name.begin(), name.end(), address.sun_path + 1);
        return address;
    }
    // An abstract name's length counts to its last byte, not to the structure's end.
    static socklen_t abstractLength(int display) {
        return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + std::strlen("/tmp/.X11-unix/X") +
                         std::to_string(display).size());
    }
    static int connectToSession() {
        const int display = qEnvironmentVariable("DISPLAY").mid(1).section('.', 0, 0).toInt();
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address = abstractAddress(display);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), abstractLength(display)) ==
            0)
            return fd;
        address = {};
        address.sun_family = AF_UNIX;
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(display);
        std::copy(path.begin(), path.end(), address.sun_path);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return fd;
        ::close(fd);
        return -1;
    }
    void relay() {
        pollfd waiting{listener_, POLLIN, 0};
        while (!stop_ && ::poll(&waiting, 1, 20) <= 0) {
        }
        if (stop_) return;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        const int server = connectToSession();
        bool clientSpoke = false;
        char buffer[65536];
        while (!stop_ && client >= 0 && server >= 0) {
            pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(ends, 2, 20) <= 0) continue;
            if (ends[0].revents) {
                const ssize_t n = ::read(client, buffer, sizeof buffer);
                if (n <= 0 || ::write(server, buffer, size_t(n)) != n) break;
                clientSpoke = true;
            }
            if (ends[1].revents) {
                const ssize_t n = ::read(server, buffer, sizeof buffer);
                if (n <= 0) break;
                // Counted before the client can see the answer and go on.
                if (clientSpoke) ++trips_;
                clientSpoke = false;
                if (::write(client, buffer, size_t(n)) != n) break;
            }
        }
        if (client >= 0) ::close(client);
        if (server >= 0) ::close(server);
    }

    int listener_ = -1;
    std::string display_;
    std::atomic<bool> stop_{false};
    std::atomic<int> trips_{0};
    std::thread relay_;
};

class AppWindowsDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        x = X11Connection::open();
        ASSERT_TRUE(x) << "run through run_in_x_session.sh";
        access = std::make_unique<X11WindowAccess>(x.get());
        AppWindows::setServices({access.get(), &AtspiMenuAccess::shared(), &Clock::system()});
    }
    void TearDown() override { AppWindows::setServices({}); }

    RunningApp appOf(const TestWindowsApp& test) {
        return X11RunningApps::describe(test.pid(), "skimbolt-test-windows",
                                        "skimbolt_test_windows");
    }
    // The debug log lines written since the test began (the session's state folder).
    bool logged(const QString& line) {
        const QString log = QString::fromUtf8(
            readFile(qEnvironmentVariable("XDG_STATE_HOME") + "/Skimbolt-debug.log"));
        return log.split('\n')
            .mid(logLinesBefore)
            .contains(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} " +
                                         QRegularExpression::escape(line) + "$"));
    }
    void markLog() {
        logLinesBefore = QString::fromUtf8(readFile(qEnvironmentVariable("XDG_STATE_HOME") +
                                                    "/Skimbolt-debug.log"))
                             .split('\n')
                             .size() -
                         1;
    }
    std::optional<QString> currentDesktop() {
        return runTool("xprop", {"-root", "_NET_CURRENT_DESKTOP"}).section('=', 1).trimmed();
    }

    std::unique_ptr<X11Connection> x;
    std::unique_ptr<X11WindowAccess> access;
    int logLinesBefore = 0;
};

TEST_F(AppWindowsDesktopTest, ListsRaisesAndMinimisesTheWindowsOfOneProcess) {
    TestWindowsApp docs(3, "Doc");
    ASSERT_TRUE(docs.started());
    // Another application (a second process of the test program would be the same one).
    Program other;
    ASSERT_TRUE(other.start("xterm", {"-T", "Other 1", "-e", "/bin/sh"}));
    unsigned long otherWindow = 0;
    ASSERT_TRUE(waitUntil([&] {
        otherWindow =
            searchWindows({"--onlyvisible", "--name", "^Other 1$"}).section('\n', 0, 0).toULong();
        return otherWindow != 0;
    }));
    const RunningApp app = appOf(docs);
    EXPECT_TRUE(access->isTrusted());
    qputenv("WAYLAND_DISPLAY", "wayland-0");
    EXPECT_FALSE(access->isTrusted());
    EXPECT_TRUE(AppWindows::standardWindows(app).empty());
    qunsetenv("WAYLAND_DISPLAY");

    // The three windows of the process, front to back as the window manager stacks them.
    const auto listed = AppWindows::standardWindows(app);
    ASSERT_EQ(listed.size(), 3u);
    QStringList titles;
    for (const auto& info : listed) {
        titles << info.title;
        ASSERT_TRUE(info.frame);
        EXPECT_EQ(info.frame->size(), QSize(320, 200));
        EXPECT_EQ(info.element, docs.window(info.title));
    }
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (QStringList{"Doc 1", "Doc 2", "Doc 3"}));
    const QString stacking = runTool("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
    EXPECT_LT(stacking.indexOf(QStringLiteral("0x%1").arg(listed[1].element, 0, 16)),
              stacking.indexOf(QStringLiteral("0x%1").arg(listed[0].element, 0, 16)));

    // Raising a window behind another application's window.
    const unsigned long doc1 = docs.window("Doc 1");
    ASSERT_TRUE(activate(otherWindow));
    markLog();
    AppWindows::raise(doc1, "Doc 1", app);
    ASSERT_TRUE(waitUntil([&] { return activeWindowByXprop() == doc1; }));
    EXPECT_TRUE(waitUntil([&] { return logged("raise 'Doc 1': main=0 focus=0 raise=0 front=0"); }));
    ASSERT_TRUE(
        waitUntil([&] { return logged("raise verify: focused='Doc 1' wanted='Doc 1' → OK"); }));
    const auto focused = AppWindows::isFocused(app, AppWindows::standardWindows(app));
    ASSERT_TRUE(focused);
    EXPECT_EQ(AppWindows::standardWindows(app)[*focused].title, "Doc 1");

    // Minimising, then raising the minimised window.
    const unsigned long doc2 = docs.window("Doc 2");
    EXPECT_EQ(access->setMinimized(doc2, true), 0);
    ASSERT_TRUE(
        waitUntil([&] { return windowStateByXprop(doc2).contains("_NET_WM_STATE_HIDDEN"); }));
    EXPECT_EQ(access->isMinimized(doc2), true);
    EXPECT_EQ(AppWindows::standardWindows(app).size(), 3u);  // a minimised window is still listed
    markLog();
    AppWindows::raise(doc2, "Doc 2", app);
    EXPECT_TRUE(waitUntil([&] { return logged("raise: un-minimize err=0"); }));
    ASSERT_TRUE(waitUntil([&] { return activeWindowByXprop() == doc2; }));
    EXPECT_FALSE(windowStateByXprop(doc2).contains("_NET_WM_STATE_HIDDEN"));
    ASSERT_TRUE(
        waitUntil([&] { return logged("raise verify: focused='Doc 2' wanted='Doc 2' → OK"); }));

    // A window on another desktop brings its desktop along.
    const unsigned long doc3 = docs.window("Doc 3");
    runTool("xdotool", {"set_desktop_for_window", QString::number(doc3), "1"});
    ASSERT_TRUE(waitUntil([&] {
        return runTool("xprop", {"-id", QString::number(doc3), "_NET_WM_DESKTOP"}).contains("= 1");
    }));
    AppWindows::raise(doc3, "Doc 3", app);
    ASSERT_TRUE(waitUntil([&] { return activeWindowByXprop() == doc3; }));
    EXPECT_EQ(currentDesktop(), "1");
}

// A browser's tab is activated on a worker, and its application brought forward from there,
// while the main thread goes on reading its own connection's events: the worker must neither
// wait on that connection (the main thread can take the server's answer first, and the worker
// then waits for good) nor touch the main thread's window model.
// Another application's window in front: an xterm (a second test window program would be the
// same application, whose front window it already is). 0 when none appears.
unsigned long startOtherApplication(Program& xterm, const QString& title) {
    return xterm.start("xterm", {"-T", title}) ? testing::windowTitled(title) : 0;
}

TEST_F(AppWindowsDesktopTest, AnActivationAskedOnAWorkerIsMadeByTheMainThread) {
    TestWindowsApp docs(1, "Doc");
    Program other;
    const unsigned long otherWindow = startOtherApplication(other, "Other 1");
    ASSERT_TRUE(docs.started() && otherWindow);
    X11WindowModel model(x.get(), ApplicationIndex::shared());
    X11Workspace workspace(x.get(), *access, model);
    const RunningApp app = appOf(docs);
    const unsigned long doc = docs.window("Doc 1");
    ASSERT_TRUE(waitUntil([&] { return !model.windowsOf(app.pid).empty(); }));
    for (int round = 0; round < 30; ++round) {
        ASSERT_TRUE(activate(otherWindow));
        std::atomic<bool> finished{false};
        std::thread worker([&] {
            workspace.activate(app, false);
            finished = true;
        });
        // The main thread takes every event as soon as it comes, as a busy program's does.
        QElapsedTimer waited;
        waited.start();
        while (!finished && waited.elapsed() < 5000) {
            x->dispatchPending();
            QCoreApplication::processEvents();
        }
        if (!finished) {
            ADD_FAILURE() << "the worker still waits on the main thread's connection";
            std::fflush(nullptr);
            std::_Exit(1);  // it never returns: nothing can be torn down under it
        }
        worker.join();
        EXPECT_TRUE(waitUntil([&] { return activeWindowByXprop() == doc; })) << round;
    }
}

TEST_F(AppWindowsDesktopTest, AnApplicationsWindowsAreThoseOfEachOfItsProcesses) {
    TestWindowsApp docs(2, "Doc");
    TestWindowsApp more(1, "More");
    ASSERT_TRUE(docs.started() && more.started());
    Program other;
    ASSERT_TRUE(other.start("xterm", {"-T", "Other 1", "-e", "/bin/sh"}));
    ASSERT_TRUE(waitUntil([] {
        return !searchWindows({"--onlyvisible", "--name", "^Other 1$"}).isEmpty();
    }));
    QStringList titles;
    for (const auto& info : AppWindows::standardWindows(appOf(docs))) titles << info.title;
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (QStringList{"Doc 1", "Doc 2", "More 1"}));
}

TEST_F(AppWindowsDesktopTest, ReadingAndRaisingAWindowAskTheServerInBatches) {
    TestWindowsApp docs(2, "Trip");
    ASSERT_TRUE(docs.started());
    const unsigned long trip1 = docs.window("Trip 1");
    const unsigned long trip2 = docs.window("Trip 2");
    ASSERT_TRUE(activate(trip2));
    RoundTripCounter trips;
    ASSERT_FALSE(trips.display().empty());
    const auto counted = X11Connection::open(trips.display());
    ASSERT_TRUE(counted);
    X11WindowAccess access(counted.get());
    access.focusWindow(docs.pid(), trip2);  // names interned once per connection
    ASSERT_TRUE(waitUntil([&] { return activeWindowByXprop() == trip2; }));

    trips.reset();
    EXPECT_EQ(access.isMinimized(trip1), false);
    const int minimizedTrips = trips.count();
    trips.reset();
    const auto results = access.focusWindow(docs.pid(), trip1);
    const int focusTrips = trips.count();
    EXPECT_EQ(results.main + results.focus + results.raise + results.front, 0);
    ASSERT_TRUE(waitUntil([&] { return activeWindowByXprop() == trip1; }));
    trips.reset();
    EXPECT_EQ(access.mainWindow(docs.pid()), std::optional<WindowId>(trip1));
    const int mainTrips = trips.count();
    AppWindows::setServices({&access, &AtspiMenuAccess::shared(), &Clock::system()});
    // The desktop is checked once per connection. Only now: it has the connection watch the
    // window manager, whose events the counter cannot tell from answers.
    ASSERT_TRUE(access.isTrusted());
    trips.reset();
    EXPECT_EQ(AppWindows::standardWindows(appOf(docs)).size(), 2u);
    const int listTrips = trips.count();
    RecordProperty("round_trips", QStringLiteral("isMinimized %1, focusWindow %2, mainWindow %3, "
                                                 "standardWindows %4")
                                      .arg(minimizedTrips)
                                      .arg(focusTrips)
                                      .arg(mainTrips)
                                      .arg(listTrips)
                                      .toStdString());
    // Reads that do not depend on each other share a round trip; the focus requests go out
    // together, their errors read in one more.
    EXPECT_LE(minimizedTrips, 1);
    EXPECT_LE(focusTrips, 2);
    EXPECT_LE(mainTrips, 3);  // the client list, the windows' owners, their types and states
    // Per window through the interface: the list (2), then a type, a title and a frame each.
    EXPECT_LE(listTrips, 2 + 3 * 2);
}

TEST_F(AppWindowsDesktopTest, TheTrustCheckAsksOnItsOwnConnectionOnceUntilTheManagerChanges) {
    RoundTripCounter trips;
    ASSERT_FALSE(trips.display().empty());
    const auto counted = X11Connection::open(trips.display());
    ASSERT_TRUE(counted);
    X11WindowAccess access(counted.get());
    // A check that opened a connection of its own would find no display now.
    const QByteArray display = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":4999");
    const bool first = access.isTrusted();
    trips.reset();
    const bool second = access.isTrusted();
    const int secondTrips = trips.count();
    // The window manager names another window of its own: asked again at once, by itself and
    // without waiting for the answers; meanwhile the answer known before stands.
    const xcb_atom_t check = x->atom("_NET_SUPPORTING_WM_CHECK");
    const auto managerWindow = x->cardinal(x->root(), check, XCB_ATOM_WINDOW);
    trips.reset();
    qputenv("DISPLAY", display);
    ASSERT_TRUE(managerWindow);
    xcb_change_property(x->connection(), XCB_PROP_MODE_REPLACE, x->root(), check, XCB_ATOM_WINDOW,
                        32, 1, &*managerWindow);
    x->flush();
    EXPECT_TRUE(waitUntil([&] { return trips.count() > 0; }));
    EXPECT_TRUE(access.isTrusted());
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    EXPECT_EQ(secondTrips, 0);
}

// The switcher reads the held modifiers every 30 ms while a hold lasts: each read gives the
// state kept from the server's notifications, also under another client's keyboard grab, and
// never waits for the server.
TEST_F(AppWindowsDesktopTest, HeldModifiersAreFollowedWithoutARoundTripPerRead) {
    RoundTripCounter trips;
    ASSERT_FALSE(trips.display().empty());
    const auto counted = X11Connection::open(trips.display());
    ASSERT_TRUE(counted);
    const auto modifiers = makeX11ModifierState(counted.get());
    struct Release {
        ~Release() {
            runTool("xdotool", {"keyup", "Control_L", "keyup", "Shift_L", "keyup", "Super_L",
                                "keyup", "Alt_L"});
        }
    } release;
    // Following starts without waiting for the server (here held by another client), and its
    // answer counts once it has come: Control was already held.
    runTool("xdotool", {"keydown", "Control_L"});
    {
        const ServerHold hold;
        modifiers->follow();
        EXPECT_FALSE(hold.over()) << "following the modifiers waited for the server";
    }
    using M = ModifierState;
    EXPECT_TRUE(waitUntil([&] { return modifiers->held() == M::kControl; }, 5000));
    trips.reset();
    int reads = 0;
    const auto heldBecomes = [&](uint32_t wanted) {
        return waitUntil(
            [&] {
                ++reads;
                return modifiers->held() == wanted;
            },
            5000);
    };
    using M = ModifierState;
    runTool("xdotool", {"keydown", "Control_L", "keydown", "Shift_L"});
    EXPECT_TRUE(heldBecomes(M::kControl | M::kShift));
    runTool("xdotool", {"keyup", "Shift_L"});
    EXPECT_TRUE(heldBecomes(M::kControl));
    runTool("xdotool", {"keyup", "Control_L", "keydown", "Super_L"});
    EXPECT_TRUE(heldBecomes(M::kSuper));
    // Another client takes the keyboard.
    auto* grab =
        xcb_grab_keyboard_reply(x->connection(),
                                xcb_grab_keyboard(x->connection(), 0, x->root(), XCB_CURRENT_TIME,
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                nullptr);
    ASSERT_TRUE(grab);
    EXPECT_EQ(grab->status, XCB_GRAB_STATUS_SUCCESS);
    std::free(grab);
    runTool("xdotool", {"keyup", "Super_L", "keydown", "Alt_L"});
    EXPECT_TRUE(heldBecomes(M::kAlt));
    runTool("xdotool", {"keyup", "Alt_L"});
    EXPECT_TRUE(heldBecomes(0));
    xcb_ungrab_keyboard(x->connection(), XCB_CURRENT_TIME);
    x->flush();
    EXPECT_EQ(trips.count(), 0);
}

TEST_F(AppWindowsDesktopTest, TheWindowModelReadsNewWindowsInOneRoundTrip) {
    TestWindowsApp docs(8, "Many");
    ASSERT_TRUE(docs.started());
    // The window manager done with the new windows: its changes, read by the model as they
    // come, would otherwise count as answers.
    ASSERT_TRUE(waitUntil([&] {
        const std::vector<unsigned long> own = docs.windows();
        return std::find(own.begin(), own.end(), activeWindowByXprop()) != own.end();
    }));
    RoundTripCounter trips;
    ASSERT_FALSE(trips.display().empty());
    const auto counted = X11Connection::open(trips.display());
    ASSERT_TRUE(counted);
    X11WindowAccess names(counted.get());  // names interned once per connection
    trips.reset();
    // Reads the lists, then adopts every window listed: their owners, classes, types, states.
    X11WindowModel model(counted.get(), ApplicationIndex::shared());
    const int adoptTrips = trips.count();
    RecordProperty("round_trips", adoptTrips);
    EXPECT_EQ(model.windowsOf(docs.pid()).size(), 8u);
    for (const auto* window : model.windowsOf(docs.pid())) {
        EXPECT_TRUE(window->standard);
        EXPECT_FALSE(window->minimized);
        EXPECT_EQ(window->wmClass, "skimbolt-test-windows");
        EXPECT_TRUE(window->title && window->title->startsWith("Many "));
        EXPECT_TRUE(window->frame && window->frame->size() == QSize(320, 200));
    }
    // The two lists, every window's facts, the active window.
    EXPECT_LE(adoptTrips, 3);
}

TEST_F(AppWindowsDesktopTest, TheWindowModelFollowsAChangeWithoutWaitingForTheServer) {
    X11WindowModel model(x.get(), ApplicationIndex::shared());
    xcb_window_t named = XCB_WINDOW_NONE;
    std::optional<ServerHold> hold;
    hold.emplace([&](xcb_connection_t* c, xcb_window_t root) {
        named = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, named, root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root,
                            testing::internedAtom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1,
                            &named);
    });
    qint64 longest = 0;
    EXPECT_TRUE(ServerHold::follow([&] { return model.activeWindow() == named; }, &longest));
    EXPECT_TRUE(hold->over()) << "the model had its answer while the server was held";
    EXPECT_LT(longest, 1000) << "the main thread waited for the held server";
}

// A press lists the windows as the model keeps them: their titles and places follow each rename,
// move and resize, and agree with what the server says when asked; listed so, a press does not
// wait for a busy server.
TEST_F(AppWindowsDesktopTest, TheWindowModelFollowsTitlesAndPlaces) {
    TestWindowsApp docs(1, "Place");
    ASSERT_TRUE(docs.started());
    X11WindowModel model(x.get(), ApplicationIndex::shared());
    const unsigned long id = docs.window("Place 1");
    const auto known = [&] { return model.window(id); };
    ASSERT_TRUE(known());
    EXPECT_EQ(known()->title, "Place 1");
    const std::optional<QRect> first = access->frame(id);
    ASSERT_TRUE(first);
    EXPECT_EQ(known()->frame, first);

    const QByteArray renamed = "Renamed \xc3\xa9";
    xcb_change_property(x->connection(), XCB_PROP_MODE_REPLACE, id, x->atom("_NET_WM_NAME"),
                        x->atom("UTF8_STRING"), 8, uint32_t(renamed.size()), renamed.data());
    x->flush();
    EXPECT_TRUE(waitUntil([&] { return known()->title == QStringLiteral("Renamed \u00e9"); }));

    runTool("xdotool", {"windowmove", QString::number(id), "211", "97"});
    EXPECT_TRUE(waitUntil([&] {
        const auto now = access->frame(id);
        return now && now->topLeft() != first->topLeft() && known()->frame == now;
    }));
    runTool("xdotool", {"windowsize", QString::number(id), "301", "187"});
    EXPECT_TRUE(waitUntil([&] {
        const auto now = access->frame(id);
        return now && now->size() == QSize(301, 187) && known()->frame == now;
    }));

    TestWindowsApp more(1, "More");
    ASSERT_TRUE(more.started());
    const RunningApp app = appOf(docs);
    const auto asked = AppWindows::standardWindows(app);
    X11WindowAccess modelled(x.get(), &model);
    AppWindows::setServices({&modelled, &AtspiMenuAccess::shared(), &Clock::system()});
    ASSERT_TRUE(modelled.isTrusted());
    ASSERT_TRUE(
        waitUntil([&] { return model.caughtUp() && model.windowsOf(more.pid()).size() == 1; }));
    std::optional<ServerHold> hold;
    hold.emplace([](xcb_connection_t*, xcb_window_t) {});
    QElapsedTimer asking;
    asking.start();
    const auto kept = AppWindows::standardWindows(app);
    EXPECT_LT(asking.elapsed(), 1000) << "the windows were asked of the held server";
    EXPECT_EQ(kept, asked);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].title, "More 1");
    EXPECT_EQ(kept[1].title, QStringLiteral("Renamed \u00e9"));
}

// The trust check the switcher's warm-up and menu reads ask for: answered as the server answers,
// the same answer as the check that waits.
TEST_F(AppWindowsDesktopTest, TheTrustCheckIsLearnedWithoutWaitingForTheServer) {
    X11WindowAccess access(x.get());
    std::optional<bool> trusted;
    std::optional<ServerHold> hold;
    hold.emplace([](xcb_connection_t*, xcb_window_t) {});
    QElapsedTimer asking;
    asking.start();
    access.whenTrustKnown([&](bool answer) { trusted = answer; });
    EXPECT_LT(asking.elapsed(), 1000) << "the trust check waited for the held server";
    qint64 longest = 0;
    EXPECT_TRUE(ServerHold::follow([&] { return trusted.has_value(); }, &longest));
    EXPECT_TRUE(hold->over()) << "the trust was known while the server was held";
    EXPECT_LT(longest, 1000) << "the main thread waited for the held server";
    hold.reset();
    X11WindowAccess waiting(x.get());
    ASSERT_TRUE(trusted.has_value());
    EXPECT_TRUE(*trusted);
    EXPECT_EQ(*trusted, waiting.isTrusted());
}

// A jump raises its window, and checks a moment later that it is in front, without the main
// thread waiting for a busy server at either step; the raise still works and is still checked.
TEST_F(AppWindowsDesktopTest, RaisingAWindowAndCheckingItNeverWaitForTheServer) {
    TestWindowsApp docs(2, "Busy");
    ASSERT_TRUE(docs.started());
    const RunningApp app = appOf(docs);
    const unsigned long busy1 = docs.window("Busy 1");
    ASSERT_TRUE(activate(docs.window("Busy 2")));
    skimbolt::testing::FakeClock clock;
    AppWindows::setServices({access.get(), &AtspiMenuAccess::shared(), &clock});
    markLog();
    std::optional<ServerHold> hold;
    hold.emplace([](xcb_connection_t*, xcb_window_t) {});
    QElapsedTimer asking;
    asking.start();
    AppWindows::raise(busy1, "Busy 1", app);
    EXPECT_LT(asking.elapsed(), 1000) << "the raise waited for the held server";
    qint64 longest = 0;
    EXPECT_TRUE(ServerHold::follow(
        [&] { return logged("raise 'Busy 1': main=0 focus=0 raise=0 front=0"); }, &longest));
    EXPECT_TRUE(hold->over()) << "the raise was sent while the server was held";
    EXPECT_LT(longest, 1000) << "the main thread waited for the held server";
    hold.reset();
    ASSERT_TRUE(waitUntil([&] { return activeWindowByXprop() == busy1; }));

    hold.emplace([](xcb_connection_t*, xcb_window_t) {});
    asking.restart();
    clock.advance(AppWindows::kVerifyDelay);
    EXPECT_LT(asking.elapsed(), 1000) << "the check waited for the held server";
    EXPECT_TRUE(ServerHold::follow(
        [&] { return logged("raise verify: focused='Busy 1' wanted='Busy 1' → OK"); }, &longest));
    EXPECT_TRUE(hold->over());
    EXPECT_LT(longest, 1000) << "the main thread waited for the held server";
}

// An activation without a key press to take its time from carries the server's time (a window
// manager that prevents focus stealing refuses one without), asked without waiting for it.
TEST_F(AppWindowsDesktopTest, AnActivationCarriesAServerTimeWithoutWaitingForIt) {
    TestWindowsApp docs(1, "Doc");
    Program other;
    const unsigned long otherWindow = startOtherApplication(other, "Other 1");
    ASSERT_TRUE(docs.started() && otherWindow);
    X11WindowModel model(x.get(), ApplicationIndex::shared());
    X11Workspace workspace(x.get(), *access, model);
    const RunningApp app = appOf(docs);
    const unsigned long doc = docs.window("Doc 1");
    ASSERT_TRUE(waitUntil([&] { return !model.windowsOf(app.pid).empty(); }));
    ASSERT_TRUE(activate(otherWindow));
    // Hears the requests to the window manager as it does.
    const auto hearing = X11Connection::open();
    ASSERT_TRUE(hearing);
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(hearing->connection(), hearing->root(), XCB_CW_EVENT_MASK, &mask);
    std::optional<xcb_timestamp_t> sentTime;
    const xcb_atom_t activeAtom = hearing->atom("_NET_ACTIVE_WINDOW");
    hearing->addListener([&](const xcb_generic_event_t* event) {
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return;
        const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (message->type == activeAtom && message->window == doc)
            sentTime = message->data.data32[1];
    });

    std::optional<ServerHold> hold;
    hold.emplace([](xcb_connection_t*, xcb_window_t) {});
    QElapsedTimer asking;
    asking.start();
    EXPECT_TRUE(workspace.activate(app, false));
    EXPECT_LT(asking.elapsed(), 1000) << "the activation waited for the held server";
    qint64 longest = 0;
    EXPECT_TRUE(ServerHold::follow([&] { return sentTime.has_value(); }, &longest));
    EXPECT_TRUE(hold->over()) << "the activation went out while the server was held";
    EXPECT_LT(longest, 1000) << "the main thread waited for the held server";
    hold.reset();
    ASSERT_TRUE(sentTime);
    EXPECT_NE(*sentTime, xcb_timestamp_t(XCB_CURRENT_TIME));
    EXPECT_TRUE(waitUntil([&] { return activeWindowByXprop() == doc; }));
}

// Minimising the front window, bringing back the last minimised one (the shortcuts' Shift),
// hiding the application (the voice window verbs) and un-minimising a window never wait for a
// busy server, and still work.
TEST_F(AppWindowsDesktopTest, MinimisingRestoringAndHidingNeverWaitForTheServer) {
    TestWindowsApp docs(2, "Cycle");
    ASSERT_TRUE(docs.started());
    X11WindowModel model(x.get(), ApplicationIndex::shared());
    X11Workspace workspace(x.get(), *access, model);
    const RunningApp app = appOf(docs);
    ASSERT_TRUE(activate(docs.window("Cycle 2")));
    const auto minimised = [&] {
        int count = 0;
        for (const auto* window : model.windowsOf(app.pid)) count += window->minimized ? 1 : 0;
        return count;
    };
    ASSERT_TRUE(waitUntil([&] { return model.windowsOf(app.pid).size() == 2; }));
    using Kind = Workspace::WindowResult::Kind;
    std::optional<int> unminimised;
    const unsigned long cycle1 = docs.window("Cycle 1");
    const std::vector<std::pair<const char*, std::function<bool()>>> steps = {
        {"minimise", [&] { return workspace.minimizeFrontWindow(app).kind == Kind::done; }},
        {"restore", [&] { return workspace.restoreLastMinimizedWindow(app).kind == Kind::done; }},
        {"hide", [&] { return workspace.hide(app); }},
        // A jump's raise of a minimised window.
        {"un-minimise",
         [&] {
             access->unminimizeThen(cycle1, [&](int error) { unminimised = error; });
             return !unminimised.has_value();
         }},
    };
    const int minimisedAfter[] = {1, 0, 2, 1};
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].first);
        std::optional<ServerHold> hold;
        hold.emplace([](xcb_connection_t*, xcb_window_t) {});
        EXPECT_TRUE(steps[i].second());
        EXPECT_FALSE(hold->over()) << "the request waited for the held server";
        qint64 longest = 0;
        EXPECT_TRUE(ServerHold::follow([&] { return minimised() == minimisedAfter[i]; }, &longest))
            << minimised();
        EXPECT_TRUE(hold->over()) << "the request was answered while the server was held";
        EXPECT_LT(longest, 1000) << "the main thread waited for the held server";
    }
    EXPECT_TRUE(waitUntil([&] { return unminimised.has_value(); }));
    EXPECT_EQ(unminimised, 0);
}

// The window manager may name a window active before it lists it: the front application is
// then described as the name comes, so whoever asks for it later never waits for the server.
TEST_F(AppWindowsDesktopTest, TheFrontApplicationIsKnownWithoutWaitingForTheServer) {
    X11WindowModel model(x.get(), ApplicationIndex::shared());
    X11Workspace workspace(x.get(), *access, model);
    const xcb_window_t unlisted = xcb_generate_id(x->connection());
    xcb_create_window(x->connection(), XCB_COPY_FROM_PARENT, unlisted, x->root(), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const uint32_t pid = uint32_t(::getpid());
    xcb_change_property(x->connection(), XCB_PROP_MODE_REPLACE, unlisted, x->atom("_NET_WM_PID"),
                        XCB_ATOM_CARDINAL, 32, 1, &pid);
    const char wmClass[] = "unlisted\0Unlisted";
    xcb_change_property(x->connection(), XCB_PROP_MODE_REPLACE, unlisted, XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, sizeof wmClass, wmClass);
    x->flush();
    std::optional<ServerHold> hold;
    hold.emplace([&](xcb_connection_t* c, xcb_window_t root) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root,
                            testing::internedAtom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1,
                            &unlisted);
    });
    qint64 longest = 0;
    EXPECT_TRUE(ServerHold::follow([&] { return model.activeWindow() == unlisted; }, &longest));
    EXPECT_LT(longest, 1000) << "the main thread waited for the held server";
    hold.reset();

    hold.emplace([](xcb_connection_t*, xcb_window_t) {});
    QElapsedTimer asking;
    asking.start();
    const std::optional<RunningApp> front = workspace.frontmostApplication();
    EXPECT_LT(asking.elapsed(), 1000) << "the front application was asked of the held server";
    ASSERT_TRUE(front);
    EXPECT_EQ(front->pid, pid_t(pid));
    EXPECT_EQ(front->wmClass, "Unlisted");
    EXPECT_EQ(front->wmInstance, "unlisted");
}

// The global key listener reads a new keyboard mapping, and the mouse monitor connects, without
// the main thread waiting for the server; both still hear the keys and buttons afterwards.
TEST_F(AppWindowsDesktopTest, TheRawInputReadersNeverWaitForTheServer) {
    Xi2KeyListener keys;
    ASSERT_TRUE(keys.start());
    Xi2MouseMonitor mouse;
    uint32_t heldKeys = 0;
    int presses = 0;
    QObject::connect(&keys, &GlobalKeyListener::modifiersChanged,
                     [&](uint32_t held) { heldKeys = held; });
    QObject::connect(&mouse, &GlobalMouseMonitor::buttonPressed, [&] { ++presses; });
    std::optional<ServerHold> hold;
    hold.emplace([](xcb_connection_t* c, xcb_window_t) {
        // The last keycode's symbols set again: every client is told the mapping changed.
        const xcb_keycode_t last = xcb_get_setup(c)->max_keycode;
        auto* mapping =
            xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, last, 1), nullptr);
        xcb_change_keyboard_mapping(c, 1, last, mapping->keysyms_per_keycode,
                                    xcb_get_keyboard_mapping_keysyms(mapping));
        std::free(mapping);
    });
    QElapsedTimer starting;
    starting.start();
    EXPECT_TRUE(mouse.start());
    EXPECT_LT(starting.elapsed(), 1000) << "the mouse monitor waited for the held server";
    qint64 longest = 0;
    EXPECT_TRUE(ServerHold::follow([&] { return hold->over(); }, &longest));
    EXPECT_LT(longest, 1000) << "the key listener waited for the held server";
    hold.reset();

    runTool("xdotool", {"keydown", "Control_L"});
    EXPECT_TRUE(waitUntil([&] { return heldKeys == GlobalKeyListener::leftControl; }, 5000));
    runTool("xdotool", {"keyup", "Control_L"});
    EXPECT_TRUE(waitUntil([&] { return heldKeys == 0; }, 5000));
    runTool("xdotool", {"click", "1"});
    EXPECT_TRUE(waitUntil([&] { return presses == 1; }, 5000));
    // Stopped, it reports nothing; started again, it does at once, on the connection it kept.
    mouse.stop();
    runTool("xdotool", {"click", "1"});
    testing::waitDesktopQuietPeriod();
    EXPECT_EQ(presses, 1);
    EXPECT_TRUE(mouse.start());
    runTool("xdotool", {"click", "1"});
    EXPECT_TRUE(waitUntil([&] { return presses == 2; }, 5000));
}

// A key released while our thread is busy is read late, yet keeps the time the desktop gave it:
// a quick tap stays quick however long we took to read it.
TEST_F(AppWindowsDesktopTest, AKeyReadLateKeepsTheTimeItHappened) {
    Xi2KeyListener keys;
    ASSERT_TRUE(keys.start());
    std::vector<std::pair<uint32_t, std::optional<int64_t>>> heard;
    QObject::connect(&keys, &GlobalKeyListener::modifiersChanged,
                     [&](uint32_t held) { heard.emplace_back(held, keys.eventTimeMs()); });
    runTool("xdotool", {"keydown", "Control_L"});
    ASSERT_TRUE(waitUntil([&] { return !heard.empty(); }, 5000));
    runTool("xdotool", {"keyup", "Control_L"});
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    ASSERT_TRUE(waitUntil([&] { return heard.back().first == 0; }, 5000));
    const auto& [pressed, pressedAt] = heard.front();
    const auto& released = heard.back().second;
    EXPECT_EQ(pressed, GlobalKeyListener::leftControl);
    ASSERT_TRUE(pressedAt && released);
    EXPECT_GE(*released, *pressedAt);
    EXPECT_LT(*released - *pressedAt, 700) << "the release was timed as it was read";
}

// Another client taking the whole keyboard; false when someone else holds it.
bool keyboardTakenBy(xcb_connection_t* c) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto* reply = xcb_grab_keyboard_reply(
        c,
        xcb_grab_keyboard(c, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr);
    const bool taken = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(reply);
    return taken;
}

// Whether the keyboard is free: another client can take it (and gives it back at once).
bool keyboardFree() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const bool free = keyboardTakenBy(c);
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
    return free;
}

qint64 millisecondsOf(const std::function<void()>& call) {
    QElapsedTimer timer;
    timer.start();
    call();
    return timer.elapsed();
}

// Asking for the keyboard, handing a key on and giving the keyboard back return at once while
// another client holds the server, and the server's answers count once they come: the keys
// then reach the grab, a grab given back before its answer leaves the keyboard free, and a
// refusal comes as such. On the hot keys' shared connection and on a connection of its own.
TEST_F(AppWindowsDesktopTest, TheKeyboardGrabNeverWaitsForTheServer) {
    for (const bool ownConnection : {false, true}) {
        SCOPED_TRACE(ownConnection ? "connection of its own" : "shared connection");
        std::optional<X11KeyboardGrab> made;
        QObject watch;
        int keys = 0, refusals = 0, losses = 0;
        QString lastText;  // of the last key heard
        std::function<void()> onKey;
        // Made while the server is held: a connection of its own is opened meanwhile too.
        const auto make = [&] {
            X11KeyboardGrab* grab = ownConnection ? &made.emplace() : &made.emplace(x.get());
            QObject::connect(grab, &KeyboardGrab::keyDown, &watch,
                             [&](uint16_t, ModifierFlags, bool, const QString& text) {
                                 ++keys;
                                 lastText = text;
                                 if (onKey) std::exchange(onKey, nullptr)();
                             });
            QObject::connect(grab, &KeyboardGrab::refused, &watch, [&] { ++refusals; });
            QObject::connect(grab, &KeyboardGrab::lost, &watch, [&] { ++losses; });
            return grab;
        };
        qint64 longest = 0;
        const auto heldOnly = [](xcb_connection_t*, xcb_window_t) {};

        std::optional<ServerHold> hold;
        hold.emplace(heldOnly);
        X11KeyboardGrab* grab = nullptr;
        EXPECT_LT(millisecondsOf([&] {
                      grab = make();
                      grab->grab();
                  }),
                  1000)
            << "grab() waited";
        EXPECT_TRUE(grab->isGrabbed());
        EXPECT_TRUE(ServerHold::follow([&] { return hold->over(); }, &longest));
        EXPECT_LT(longest, 1000) << "the main thread waited for the held server";
        hold.reset();
        // Typed until the grab has the key: a connection of its own opens only now.
        EXPECT_TRUE(waitUntil(
            [&] {
                runTool("xdotool", {"key", "a"});
                return keys > 0;
            },
            5000));
        // Keys reach the grab in the order they were typed: once another key is heard, none
        // of those typed before is still on its way.
        runTool("xdotool", {"key", "z"});
        EXPECT_TRUE(waitUntil([&] { return lastText == "z"; }, 5000));
        keys = 0;

        // A key handed on while the server is held: the keyboard is taken again after it.
        qint64 passing = 0;
        onKey = [&] {
            hold.emplace(heldOnly);
            passing = millisecondsOf([&] { grab->passOn(); });
        };
        runTool("xdotool", {"key", "b"});
        EXPECT_TRUE(ServerHold::follow([&] { return hold && hold->over(); }, &longest));
        EXPECT_LT(passing, 1000) << "passOn() waited";
        EXPECT_LT(longest, 1000) << "the main thread waited for the held server";
        hold.reset();
        runTool("xdotool", {"key", "c"});
        EXPECT_TRUE(waitUntil([&] { return keys == 2; }, 5000));
        EXPECT_TRUE(grab->isGrabbed());

        // Given back, and asked for and given back again before the server answers: free.
        hold.emplace(heldOnly);
        EXPECT_LT(millisecondsOf([&] { grab->release(); }), 1000) << "release() waited";
        grab->grab();
        grab->release();
        EXPECT_TRUE(ServerHold::follow([&] { return hold->over(); }, &longest));
        hold.reset();
        testing::waitDesktopQuietPeriod();
        EXPECT_TRUE(keyboardFree());
        EXPECT_FALSE(grab->isGrabbed());

        // Asked for while another client holds the keyboard: refused once the server answers.
        xcb_connection_t* other = xcb_connect(nullptr, nullptr);
        ASSERT_TRUE(keyboardTakenBy(other));
        hold.emplace(heldOnly);
        EXPECT_LT(millisecondsOf([&] { grab->grab(); }), 1000) << "grab() waited";
        EXPECT_TRUE(ServerHold::follow([&] { return refusals == 1; }, &longest));
        EXPECT_TRUE(hold->over()) << "the refusal was known while the server was held";
        EXPECT_LT(longest, 1000) << "the main thread waited for the held server";
        hold.reset();
        EXPECT_FALSE(grab->isGrabbed());
        xcb_disconnect(other);
        EXPECT_EQ(losses, 0);
        EXPECT_EQ(keys, 2);
    }
}

// The voice session's keys: taken and given back without waiting for the server, here held by
// another client, and the variant another client holds named once the answers come. Keys
// asked for and given back before the answers stay free and are not reported.
TEST_F(AppWindowsDesktopTest, TheSessionKeysAreTakenWithoutWaitingForTheServer) {
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    const auto grabKey = [&](uint16_t mask, xcb_keycode_t key) {
        auto* error = xcb_request_check(
            other, xcb_grab_key_checked(other, 1, root, mask, key, XCB_GRAB_MODE_ASYNC,
                                        XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return error == nullptr;
    };
    ASSERT_TRUE(grabKey(XCB_MOD_MASK_LOCK, 36));  // Caps Lock+Return (evdev key code)
    std::vector<uint16_t> pressed;
    QStringList refused;
    const auto heldOnly = [](xcb_connection_t*, xcb_window_t) {};
    qint64 longest = 0;

    // Made while the server is held, so its connection is opened meanwhile too.
    std::optional<ServerHold> hold;
    hold.emplace(heldOnly);
    std::optional<X11SessionKeyTap> made;
    EXPECT_LT(millisecondsOf([&] {
                  made.emplace();
                  QObject::connect(&*made, &SessionKeyTap::keyPressed,
                                   [&](uint16_t code, ModifierFlags, const QString&) {
                                       pressed.push_back(code);
                                   });
                  QObject::connect(&*made, &SessionKeyTap::refused,
                                   [&](const QStringList& keys) { refused << keys; });
                  made->takeSessionKeys();
              }),
              1000)
        << "takeSessionKeys() waited";
    X11SessionKeyTap& tap = *made;
    EXPECT_TRUE(ServerHold::follow([&] { return !refused.isEmpty(); }, &longest));
    EXPECT_TRUE(hold->over()) << "the answers were known while the server was held";
    EXPECT_LT(longest, 1000) << "the main thread waited for the held server";
    hold.reset();
    EXPECT_EQ(refused, QStringList{"Caps Lock+Return"});
    EXPECT_TRUE(tap.isHeld());
    runTool("xdotool", {"key", "Escape"});
    EXPECT_TRUE(waitUntil([&] { return pressed.size() == 1; }, 5000));

    hold.emplace(heldOnly);
    EXPECT_LT(millisecondsOf([&] {
                  tap.release();
                  tap.takeSessionKeys();
                  tap.release();
              }),
              1000)
        << "release() or takeSessionKeys() waited";
    EXPECT_TRUE(ServerHold::follow([&] { return hold->over(); }, &longest));
    EXPECT_LT(longest, 1000) << "the main thread waited for the held server";
    hold.reset();
    testing::waitDesktopQuietPeriod();
    EXPECT_EQ(refused, QStringList{"Caps Lock+Return"}) << "an answer after release counted";
    EXPECT_FALSE(tap.isHeld());
    EXPECT_TRUE(grabKey(0, 9));  // plain Escape is free again
    EXPECT_TRUE(grabKey(0, 36));
    EXPECT_EQ(pressed.size(), 1u);
    xcb_disconnect(other);
}

// The file manager's copy fallback starts without the main thread waiting for a busy server:
// the window in front comes from the window model, the keys go out on a worker's connection.
TEST_F(AppWindowsDesktopTest, TheCopyFallbackNeverWaitsForTheServer) {
    TestWindowsApp docs(1, "Copy");
    ASSERT_TRUE(docs.started());
    const RunningApp app = appOf(docs);
    ASSERT_TRUE(activate(docs.window("Copy 1")));
    ASSERT_TRUE(waitUntil([&] {
        const auto front = Workspace::shared().frontmostApplication();
        return front && front->pid == app.pid;
    }));
    std::optional<ServerHold> hold;
    hold.emplace([](xcb_connection_t*, xcb_window_t) {});
    bool answered = false;
    std::optional<QUrl> copied;
    SelectionCopier::shared().copyFile(app.pid, [&](std::optional<QUrl> file) {
        answered = true;
        copied = file;
    });
    EXPECT_FALSE(hold->over()) << "the copy waited for the held server";
    EXPECT_FALSE(answered);
    qint64 longest = 0;
    EXPECT_TRUE(ServerHold::follow([&] { return answered; }, &longest));
    EXPECT_TRUE(hold->over()) << "the copy was answered before it could reach the server";
    EXPECT_LT(longest, 1000) << "the main thread waited for the held server";
    EXPECT_FALSE(copied) << "the test windows offer no file";
}

TEST_F(AppWindowsDesktopTest, RaisingAWindowThatIsGoneIsTracedAndMovesNothing) {
    TestWindowsApp docs(1, "Lonely");
    ASSERT_TRUE(docs.started());
    const RunningApp app = appOf(docs);
    const unsigned long window = docs.window("Lonely 1");
    const WindowId gone = 0x7ffffff;
    EXPECT_EQ(AppWindows::title(gone), std::nullopt);
    EXPECT_EQ(access->isMinimized(gone), std::nullopt);
    EXPECT_EQ(access->frame(gone), std::nullopt);
    markLog();
    AppWindows::raise(gone, "Gone", app);
    // The restacking request names a window that does not exist (BadWindow, 3).
    EXPECT_TRUE(waitUntil([&] { return logged("raise 'Gone': main=0 focus=0 raise=3 front=0"); }));
    ASSERT_TRUE(waitUntil(
        [&] { return logged("raise verify: focused='Lonely 1' wanted='Gone' → MISMATCH"); }));
    EXPECT_EQ(activeWindowByXprop(), window);
}

TEST_F(AppWindowsDesktopTest, TheWindowMenuListsAndRaisesThroughTheAccessibilityBus) {
    auto* bus = QDBusConnection::sessionBus().interface();
    if (!bus || !bus->activatableServiceNames().value().contains("org.a11y.Bus"))
        SKIMBOLT_SKIP_FOR_MISSING("no accessibility bus on this machine (package at-spi2-core)");
    TestWindowsApp docs(3, "Page", true);
    ASSERT_TRUE(docs.started());
    const RunningApp app = appOf(docs);
    const unsigned long page3 = docs.window("Page 3");
    ASSERT_TRUE(activate(page3));

    std::vector<AppWindows::MenuWindow> entries;
    ASSERT_TRUE(waitUntil([&] {
        entries = AppWindows::menuWindows(app);
        return entries.size() == 3 && entries[2].marked;
    }));
    EXPECT_EQ(entries[0].title, "Page 1");
    EXPECT_EQ(entries[1].title, "Page 2");
    EXPECT_FALSE(entries[0].marked || entries[1].marked);

    EXPECT_TRUE(AppWindows::menuRaise(app, "Page 2"));
    ASSERT_TRUE(waitUntil([&] { return activeWindowByXprop() == docs.window("Page 2"); }));
    EXPECT_FALSE(AppWindows::menuRaise(app, "Page 9"));
}

}  // namespace
}  // namespace skimbolt
