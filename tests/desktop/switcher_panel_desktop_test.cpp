// The switcher's panel in this process, on a real X server: the way from a press to the bar's
// painted pixels waits for no answer from the server, on the first press of a run as on later
// ones.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QUuid>
#include <QWindow>
#include <atomic>

#include "desktop/desktop_support.h"
#include "switcher/switcher_bar.h"
#include "switcher/switcher_model.h"
#include "switcher/switcher_panel.h"

namespace {

// The main thread's calls for an X server's reply while counting is on. This program answers
// the X client library's reply calls itself (it exports them) and hands each on to the library.
std::atomic<bool> countingReplies{false};
std::atomic<int> replyCalls{0};

template <typename Call, typename... Arguments>
auto countedReply(const char* name, Arguments... arguments) {
    static const auto real = reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
    if (countingReplies && syscall(SYS_gettid) == getpid()) ++replyCalls;
    return real(arguments...);
}

}  // namespace

extern "C" {
void* xcb_wait_for_reply(xcb_connection_t* c, unsigned int request, xcb_generic_error_t** e) {
    return countedReply<decltype(&xcb_wait_for_reply)>("xcb_wait_for_reply", c, request, e);
}
void* xcb_wait_for_reply64(xcb_connection_t* c, uint64_t request, xcb_generic_error_t** e) {
    return countedReply<decltype(&xcb_wait_for_reply64)>("xcb_wait_for_reply64", c, request, e);
}
xcb_generic_error_t* xcb_request_check(xcb_connection_t* c, xcb_void_cookie_t cookie) {
    return countedReply<decltype(&xcb_request_check)>("xcb_request_check", c, cookie);
}
}

namespace skimbolt {
namespace {

using skimbolt::testing::waitUntil;

// Counts from the moment the panel's window is asked to paint until the bar has painted: the
// window's storage made ready for the paint, and the paint itself.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(SwitcherPanel& panel) : panel_(panel) {
        panel.installEventFilter(this);
        connect(panel.bar(), &SwitcherBar::painted, this, [this] {
            if (!countingReplies) return;
            countingReplies = false;
            painted_ = true;
        });
    }
    // The replies waited for on the way to the next paint; none when nothing painted.
    std::optional<int> repliesUntilPainted() {
        if (!waitUntil([this] { return painted_; }, 5000)) return std::nullopt;
        return replyCalls.load();
    }
    void expectPaint() {
        painted_ = false;
        replyCalls = 0;
        armed_ = true;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &panel_ && event->type() == QEvent::UpdateRequest && armed_) {
            armed_ = false;
            countingReplies = true;
        }
        return false;
    }

private:
    SwitcherPanel& panel_;
    bool armed_ = false;
    bool painted_ = false;
};

void pause(int ms) {
    QElapsedTimer timer;
    timer.start();
    waitUntil([&] { return timer.elapsed() >= ms; }, ms + 1000);
}

TEST(SwitcherPanelDesktopTest, TheBarPaintsWithoutWaitingForTheServer) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    SwitcherModel model;
    SwitcherPanel panel(&model);
    PaintWatch watch(panel);
    // Readied as the launch readies it, well before the first press: the window is mapped
    // (which Qt answers with a paint of its own) and the server has its pixels.
    panel.prepare();
    ASSERT_TRUE(
        waitUntil([&] { return panel.windowHandle() && panel.windowHandle()->isExposed(); }, 5000));
    pause(500);

    for (const char* press : {"first press", "a later press"}) {
        model.windows.clear();
        for (int i = 0; i < 3; ++i) {
            WinVM win;
            win.id = QUuid::createUuid();
            win.title = QStringLiteral("Window %1").arg(i + 1);
            model.windows.push_back(win);
        }
        model.cardWidth = 180;
        model.announce();
        watch.expectPaint();
        panel.showPanel();
        const std::optional<int> replies = watch.repliesUntilPainted();
        ASSERT_TRUE(replies.has_value()) << press << ": the bar never painted";
        EXPECT_EQ(*replies, 0) << press;
        ASSERT_TRUE(panel.isShownOnScreen());
        panel.hidePanel();
        pause(300);
    }
}

}  // namespace
}  // namespace skimbolt
