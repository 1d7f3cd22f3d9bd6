#include "app/popover_watchers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBackingStore>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QWindow>

#include "app/popover_host.h"
#include "core/key_recorder_view_model.h"
#include "core/shortcut_list_view_model.h"
#include "platform/global_mouse_monitor.h"
#include "support/fake_clock.h"
#include "support/fake_mouse.h"

namespace skimbolt {
namespace {

using testing::FakeMouse;

TEST(PopoverWatchersTest, AMouseUpClosesOnlyMoreThanEightPixelsAway) {
    const QRect frame(100, 100, 360, 420);  // right edge 459, bottom edge 519
    const struct {
        QPoint pointer;
        bool closes;
    } cases[] = {
        {{200, 200}, false}, {{92, 300}, false}, {{91, 300}, true}, {{467, 300}, false},
        {{468, 300}, true},  {{300, 92}, false}, {{300, 91}, true}, {{300, 527}, false},
        {{300, 528}, true},  {{-5, -5}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pointer.x() << "," << c.pointer.y());
        EXPECT_EQ(PopoverWatchers::closeOnMouseUp(frame, c.pointer), c.closes);
    }
    EXPECT_TRUE(PopoverWatchers::closeOnMouseUp(QRect(), QPoint(200, 200)));
}

class PopoverWatchersFixture : public ::testing::Test {
protected:
    PopoverWatchersFixture()
        : watchers(mouse,
                   PopoverWatchers::Hooks{[this] { return shown; }, [this] { return frame; },
                                          [this](const QPoint& p) { return ours.contains(p); },
                                          [this] { return captureShowing; },
                                          [this] {
                                              ++closes;
                                              shown = false;
                                          }},
                   clock) {
        watchers.install();
        watchers.windowFocused();  // the popover took the focus as it opened
    }

    FakeMouse mouse;
    testing::FakeClock clock;
    bool shown = true;
    QRect frame{100, 100, 360, 420};
    QPoint pointer{800, 600};
    QRect ours{1000, 0, 24, 24};  // say, the tray icon
    bool captureShowing = false;
    int closes = 0;
    PopoverWatchers watchers;
};

TEST_F(PopoverWatchersFixture, AClickInAnotherProgramClosesThePopover) {
    EXPECT_TRUE(mouse.running);
    Q_EMIT mouse.buttonPressed(pointer, Qt::LeftButton);
    EXPECT_TRUE(watchers.mouseSessionActive());
    watchers.applicationDeactivated();  // the other program became active
    EXPECT_EQ(closes, 0);
    Q_EMIT mouse.buttonReleased(pointer, Qt::LeftButton);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(watchers.mouseSessionActive());
}

TEST_F(PopoverWatchersFixture, ADragFromAnotherProgramDroppedOnThePopoverKeepsItOpen) {
    Q_EMIT mouse.buttonPressed(pointer, Qt::LeftButton);
    watchers.applicationDeactivated();
    pointer = {465, 300};  // released within 8 pixels of the right edge
    Q_EMIT mouse.buttonReleased(pointer, Qt::LeftButton);
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(watchers.mouseSessionActive());
    // The same drag released further away closes it.
    Q_EMIT mouse.buttonPressed(pointer, Qt::LeftButton);
    pointer = {470, 300};
    Q_EMIT mouse.buttonReleased(pointer, Qt::LeftButton);
    EXPECT_EQ(closes, 1);
}

TEST_F(PopoverWatchersFixture, ALossOfTheActiveWindowRightAfterADropStillBelongsToIt) {
    // X reports the other program's activation after the quick click or drop has ended.
    Q_EMIT mouse.buttonPressed(pointer, Qt::LeftButton);
    pointer = {300, 300};  // on the popover
    Q_EMIT mouse.buttonReleased(pointer, Qt::LeftButton);
    clock.advance(std::chrono::milliseconds(500));
    watchers.applicationDeactivated();
    EXPECT_EQ(closes, 0);
    // Only that once: a later loss of the active window closes as always.
    watchers.applicationDeactivated();
    EXPECT_EQ(closes, 1);
}

TEST_F(PopoverWatchersFixture, ALateLossLongAfterTheDropCloses) {
    Q_EMIT mouse.buttonPressed(pointer, Qt::LeftButton);
    pointer = {300, 300};
    Q_EMIT mouse.buttonReleased(pointer, Qt::LeftButton);
    clock.advance(std::chrono::milliseconds(501));
    watchers.applicationDeactivated();
    EXPECT_EQ(closes, 1);
}

TEST_F(PopoverWatchersFixture, ClicksOnOurOwnWindowsNeverClose) {
    pointer = {1010, 10};
    Q_EMIT mouse.buttonPressed(pointer, Qt::LeftButton);
    EXPECT_FALSE(watchers.mouseSessionActive());
    Q_EMIT mouse.buttonReleased(pointer, Qt::LeftButton);
    EXPECT_EQ(closes, 0);
}

TEST_F(PopoverWatchersFixture, ADragBegunInThePopoverAndLetGoOutsideKeepsItOpen) {
    ours = frame;
    pointer = {300, 300};  // pressed on the popover
    Q_EMIT mouse.buttonPressed(pointer, Qt::LeftButton);
    EXPECT_FALSE(watchers.mouseSessionActive());
    pointer = {800, 600};  // released far away
    Q_EMIT mouse.buttonReleased(pointer, Qt::LeftButton);
    EXPECT_EQ(closes, 0);
    // The next click out there is another program's and closes it.
    Q_EMIT mouse.buttonPressed(pointer, Qt::LeftButton);
    Q_EMIT mouse.buttonReleased(pointer, Qt::LeftButton);
    EXPECT_EQ(closes, 1);
}

TEST_F(PopoverWatchersFixture, LosingTheActiveWindowClosesWithoutAMouseSession) {
    watchers.applicationDeactivated();
    EXPECT_EQ(closes, 1);
    watchers.applicationDeactivated();  // already closed
    EXPECT_EQ(closes, 1);
}

// Closed with Escape and opened again at once from the icon: Qt reports the closed popover's
// loss of the focus only after the new one is up, and that loss is not the new popover's. Once
// it has taken the focus, or a moment later, a loss closes it again.
TEST_F(PopoverWatchersFixture, ALossReportedBeforeTheReopenedPopoverTookTheFocusIsNotItsOwn) {
    watchers.install();
    clock.advance(std::chrono::milliseconds(400));
    watchers.applicationDeactivated();
    EXPECT_EQ(closes, 0);
    watchers.windowFocused();
    watchers.applicationDeactivated();
    EXPECT_EQ(closes, 1);

    shown = true;
    watchers.install();
    clock.advance(PopoverWatchers::kEarlyDeactivation);
    watchers.applicationDeactivated();  // never focused: the window manager kept the focus
    EXPECT_EQ(closes, 2);
}

TEST_F(PopoverWatchersFixture, EscapeClosesUnlessQuickCaptureShowsItsCard) {
    EXPECT_FALSE(watchers.keyPressed(Qt::Key_A));
    captureShowing = true;
    EXPECT_FALSE(watchers.keyPressed(Qt::Key_Escape));
    EXPECT_EQ(closes, 0);
    captureShowing = false;
    EXPECT_TRUE(watchers.keyPressed(Qt::Key_Escape));
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(watchers.keyPressed(Qt::Key_Escape));  // nothing shown any more
}

TEST_F(PopoverWatchersFixture, EscapeOnAMenuOrWhileRecordingLeavesThePopoverOpen) {
    QWidget popover;
    popover.resize(100, 100);
    popover.show();
    QMenu menu;
    menu.addAction("Quit Skimbolt");
    menu.popup(QPoint(0, 0));
    ASSERT_TRUE(menu.windowHandle());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(menu.windowHandle(), &escape);
    EXPECT_EQ(closes, 0) << "Escape on the tray menu closes only the menu";
    menu.close();

    KeyRecorderViewModel recorder;
    recorder.startRecording();
    watchers.install();  // as when the popover shows again: its filter now sees keys first
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(popover.windowHandle(), &again);
    EXPECT_EQ(closes, 0) << "the press belongs to the recorder";
    recorder.stopRecording();

    QKeyEvent closing(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(popover.windowHandle(), &closing);
    EXPECT_EQ(closes, 1);
}

TEST_F(PopoverWatchersFixture, RemovedWatchersReactToNothing) {
    Q_EMIT mouse.buttonPressed(pointer, Qt::LeftButton);
    watchers.remove();
    EXPECT_FALSE(mouse.running);
    EXPECT_FALSE(watchers.mouseSessionActive());
    Q_EMIT mouse.buttonReleased(pointer, Qt::LeftButton);
    watchers.applicationDeactivated();
    EXPECT_FALSE(watchers.keyPressed(Qt::Key_Escape));
    EXPECT_EQ(closes, 0);
    watchers.install();
    watchers.install();  // installing again replaces, it does not double
    Q_EMIT mouse.buttonReleased(pointer, Qt::LeftButton);
    EXPECT_EQ(closes, 1);
}

TEST(PopoverPlacementTest, BelowTheIconOrAtThePointerAndAlwaysOnScreen) {
    const QRect screen(0, 0, 1920, 1080);
    const QSize size(360, 420);
    const struct {
        const char* name;
        QRect anchor;
        QPoint pointer;
        QPoint origin;
    } cases[] = {
        {"centred below the icon", {1500, 0, 24, 24}, {5, 5}, {1331, 26}},
        {"kept inside the right edge", {1900, 0, 20, 24}, {5, 5}, {1560, 26}},
        {"above an icon in a bottom panel", {100, 1056, 24, 24}, {5, 5}, {0, 634}},
        {"at the pointer without an icon", {}, {500, 500}, {320, 503}},
        {"above a pointer near the bottom", {}, {500, 1000}, {320, 578}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(popoverOrigin(c.anchor, c.pointer, screen, size), c.origin);
    }
    // A screen smaller than the popover: its top-left corner.
    EXPECT_EQ(popoverOrigin({}, {100, 100}, QRect(0, 0, 300, 300), size), QPoint(0, 0));
}

TEST(PopoverHostTest, AFramelessStayOnTopWindowThatSaysWhenItOpensAndCloses) {
    PopoverHost host;
    EXPECT_EQ(host.size(), QSize(360, 420));
    EXPECT_TRUE(host.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(host.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(host.windowType(), Qt::Tool);  // not a popup: its grab would stop drags in
    host.setContent(new QLabel("list"));
    int shown = 0;
    int closed = 0;
    QObject::connect(&host, &PopoverHost::didShow, [&] { ++shown; });
    QObject::connect(&host, &PopoverHost::didClose, [&] { ++closed; });
    host.performClose();
    EXPECT_EQ(closed, 0);
    host.showRelativeTo(QRect(200, 0, 20, 20));
    EXPECT_TRUE(host.isShown());
    EXPECT_EQ(shown, 1);
    host.showRelativeTo(QRect(200, 0, 20, 20));
    EXPECT_EQ(shown, 1);
    host.performClose();
    EXPECT_FALSE(host.isShown());
    EXPECT_EQ(closed, 1);
}

// Readied at launch in steps, the popover is never shown, yet its window has storage of its
// size and its content has painted once; an opening between two steps ends them.
TEST(PopoverHostTest, ReadyingPaintsTheContentUnseenUntilAnOpeningEndsIt) {
    struct Content : QLabel {
        using QLabel::QLabel;
        int paints = 0;
        QSize sizeHint() const override { return {360, 500}; }
        void paintEvent(QPaintEvent* event) override {
            ++paints;
            QLabel::paintEvent(event);
        }
    };
    PopoverHost host;
    auto* content = new Content("list");
    host.setContent(content);
    int steps = 0;
    while (host.prepare()) ++steps;
    EXPECT_GE(steps, 2);
    EXPECT_FALSE(host.isShown());
    EXPECT_EQ(content->paints, 1);
    ASSERT_NE(host.backingStore(), nullptr);
    EXPECT_EQ(host.backingStore()->size(), QSize(360, 500));

    PopoverHost opened;
    auto* other = new Content("list");
    opened.setContent(other);
    EXPECT_TRUE(opened.prepare());
    opened.showRelativeTo(QRect(200, 0, 20, 20));
    EXPECT_FALSE(opened.prepare());
    opened.performClose();
    EXPECT_FALSE(opened.prepare());
}

}  // namespace
}  // namespace skimbolt
