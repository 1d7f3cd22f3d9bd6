// The tray icon's item, the popover and a plain window in this test's own process on the X server
// (Qt on xcb): whether there is a tray follows a tray that starts and one that goes, and neither
// asking that, nor the window manager changing the popover's state, nor a window repainting waits
// for the server.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <QWindow>
#include <memory>
#include <optional>

#include "app/popover_host.h"
#include "app/tray_status_item.h"
#include "desktop/desktop_support.h"
#include "platform/linux/x11_connection.h"
#include "platform/paint_pacing.h"
#include "platform/tool_window_states.h"
#include "support/quiet_period.h"

namespace skimbolt {
namespace {

using testing::Program;
using testing::waitDesktopQuietPeriod;
using testing::waitUntil;

TEST(TrayStatusDesktopTest, TheTrayIsFollowedAsItStartsAndGoesWithoutWaiting) {
    const auto x = X11Connection::open();
    ASSERT_TRUE(x);
    TrayStatusItem item(x.get());
    // The answers to the first questions come: none names a tray.
    waitDesktopQuietPeriod();
    EXPECT_FALSE(item.hasButton());

    // Another client holds the server: without a tray Qt would ask it who owns the tray.
    {
        const testing::ServerHold hold;
        EXPECT_FALSE(item.hasButton());
        EXPECT_FALSE(hold.over()) << "asking for the tray waited for the server";
    }

    Program tray;
    ASSERT_TRUE(tray.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "request",
                                      "--height", "24", "--SetDockType", "true"}));
    EXPECT_TRUE(waitUntil([&] { return item.hasButton(); }));
    tray.stop();
    EXPECT_TRUE(waitUntil([&] { return !item.hasButton(); }));
}

TEST(TrayStatusDesktopTest, TheIconSaysWhenTheTrayFirstShowsIt) {
    Program tray;
    ASSERT_TRUE(tray.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "request",
                                      "--height", "24", "--SetDockType", "true"}));
    const auto x = X11Connection::open();
    ASSERT_TRUE(x);
    TrayStatusItem item(x.get());
    ASSERT_TRUE(waitUntil([&] { return item.hasButton(); }));
    int shown = 0;
    QObject::connect(&item, &StatusItem::shown, [&] { ++shown; });
    QImage picture(22, 22, QImage::Format_ARGB32);
    picture.fill(Qt::darkGreen);
    item.setImage(picture, false);
    EXPECT_EQ(shown, 0) << "said before the tray had the icon";
    EXPECT_TRUE(waitUntil([&] { return shown > 0; }));
    // A new picture for the icon already there is no new appearance.
    picture.fill(Qt::darkRed);
    item.setImage(picture, false);
    EXPECT_TRUE(waitUntil([&] { return item.geometry().isValid(); }));
    EXPECT_EQ(shown, 1);
}

// Shown before there is a tray, the icon is said shown once a tray starts and has it: Qt makes
// the icon's window only then.
TEST(TrayStatusDesktopTest, AnIconSetBeforeTheTraySaysSoWhenTheTrayComes) {
    const auto x = X11Connection::open();
    ASSERT_TRUE(x);
    TrayStatusItem item(x.get());
    int shown = 0;
    QObject::connect(&item, &StatusItem::shown, [&] { ++shown; });
    QImage picture(22, 22, QImage::Format_ARGB32);
    picture.fill(Qt::darkGreen);
    item.setImage(picture, false);
    Program tray;
    ASSERT_TRUE(tray.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "request",
                                      "--height", "24", "--SetDockType", "true"}));
    EXPECT_TRUE(waitUntil([&] { return shown > 0; }));
    EXPECT_EQ(shown, 1);
}

// The window manager's changes to the popover's state (a frameless tool window's) are not read
// back: another client holding the server while it changes that state holds no turn of the main
// thread's event loop.
TEST(ToolWindowStatesDesktopTest, AStateChangeOfThePopoverIsNotReadBackFromTheServer) {
    ignoreToolWindowStateChanges();
    PopoverHost popover;
    popover.showRelativeTo(QRect(100, 0, 24, 24));
    ASSERT_TRUE(
        waitUntil([&] { return popover.windowHandle() && popover.windowHandle()->isExposed(); }));
    // Painted and placed: nothing of its own waits for the server while it is held.
    waitDesktopQuietPeriod();
    const xcb_window_t id = xcb_window_t(popover.winId());
    std::optional<testing::ServerHold> hold;
    hold.emplace([id](xcb_connection_t* c, xcb_window_t) {
        const xcb_atom_t above = testing::internedAtom(c, "_NET_WM_STATE_ABOVE");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, testing::internedAtom(c, "_NET_WM_STATE"),
                            XCB_ATOM_ATOM, 32, 1, &above);
    });
    qint64 longest = 0;
    EXPECT_TRUE(testing::ServerHold::follow([&] { return hold->over(); }, &longest));
    EXPECT_LT(longest, 1000) << "the main thread read the popover's state from the held server";
}

class CountedPaints final : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter(this).fillRect(rect(), paints % 2 ? Qt::darkCyan : Qt::darkMagenta);
    }
};

// Mapped out of sight between uses, as the switcher's bar waits: shown and painted, then parked.
void showThenPark(CountedPaints& window, QRect frame) {
    window.setGeometry(frame);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.windowHandle()->isExposed(); }));
    waitUntil([&] { return window.paints > 0; });
    window.move(-30000, -30000);
    // Settled out of sight: no sign tells, the server having answered is all it waits for.
    waitDesktopQuietPeriod();
}

// Qt waits for the server to have read a window's last pixels before it paints over them. Paced,
// a parked window is settled while the server answers, so its paint on the way back, while
// another client holds the server, goes out without waiting; a paint asked for after that one
// waits for the server's answer on later turns of the event loop, and comes once the server is
// let go.
TEST(PaintPacingDesktopTest, AParkedWindowComesBackWithoutWaitingAndLaterRepaintsWaitTheirTurn) {
    paceWindowPaints();
    CountedPaints window;
    window.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    showThenPark(window, QRect(40, 40, 240, 120));
    ASSERT_GT(window.paints, 0);

    std::optional<testing::ServerHold> hold;
    hold.emplace();
    const int before = window.paints;
    window.move(40, 40);
    window.update();
    qint64 longest = 0;
    EXPECT_TRUE(testing::ServerHold::follow([&] { return window.paints > before; }, &longest));
    EXPECT_FALSE(hold->over()) << "the first repaint came only once the server was let go";
    window.update();
    qint64 longestAfter = 0;
    EXPECT_TRUE(testing::ServerHold::follow(
        [&] {
            EXPECT_TRUE(window.paints == before + 1 || hold->over())
                << "the second repaint came before the server answered";
            return window.paints > before + 1;
        },
        &longestAfter));
    EXPECT_LT(std::max(longest, longestAfter), 1000) << "a repaint waited for the held server";
}

// Work that may wait for the server under Qt waits, without blocking, for a server that answers
// at once: not while another client holds it, and as soon as it is let go. Gone with its context,
// it never runs.
TEST(PaintPacingDesktopTest, WorkForACalmServerWaitsOutAHoldWithoutBlocking) {
    std::optional<testing::ServerHold> hold;
    hold.emplace();
    bool ran = false, ranWhileHeld = false;
    QObject context;
    whenServerAnswers(&context, [&] {
        ran = true;
        ranWhileHeld = !hold->over();
    });
    auto dropped = std::make_unique<QObject>();
    bool droppedRan = false;
    whenServerAnswers(dropped.get(), [&] { droppedRan = true; });
    dropped.reset();
    qint64 longest = 0;
    EXPECT_TRUE(testing::ServerHold::follow([&] { return ran; }, &longest));
    EXPECT_FALSE(ranWhileHeld) << "the work ran while another client held the server";
    EXPECT_LT(longest, 1000) << "the wait held up the event loop";
    hold.reset();
    waitDesktopQuietPeriod();
    EXPECT_FALSE(droppedRan);
}

// Settling a window with transparency begins a paint, which clears what it covers: the pixels are
// put back. Back in sight, an exposure, which Qt answers with the kept pixels and no paint, shows
// them whole.
TEST(PaintPacingDesktopTest, ASettledTranslucentWindowKeepsItsPixels) {
    paceWindowPaints();
    CountedPaints window;
    window.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    window.setAttribute(Qt::WA_TranslucentBackground);
    showThenPark(window, QRect(60, 60, 200, 100));
    const int paints = window.paints;
    ASSERT_GT(paints, 0);
    window.move(60, 60);
    waitDesktopQuietPeriod();

    // An exposure, as the server sends one when a window over it goes.
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    xcb_expose_event_t exposure{};
    exposure.response_type = XCB_EXPOSE;
    exposure.window = xcb_window_t(window.winId());
    exposure.width = 200;
    exposure.height = 100;
    xcb_send_event(other, 0, exposure.window, XCB_EVENT_MASK_EXPOSURE,
                   reinterpret_cast<const char*>(&exposure));
    free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
    xcb_disconnect(other);
    // The exposure arrives; a paint it caused would come with it.
    waitDesktopQuietPeriod();

    EXPECT_EQ(window.paints, paints) << "the exposure was painted, not shown from the kept pixels";
    const QByteArray pixels = testing::windowPixels(window.winId());
    ASSERT_EQ(pixels.size(), 200 * 100 * 4);
    const auto* centre = reinterpret_cast<const uchar*>(pixels.constData()) + (50 * 200 + 100) * 4;
    const QColor shown(centre[2], centre[1], centre[0]);
    EXPECT_EQ(shown, QColor(paints % 2 ? Qt::darkCyan : Qt::darkMagenta))
        << shown.name().toStdString();
}

}  // namespace
}  // namespace skimbolt
