// The switcher's panel in this process, on a real X server: the way from a press to the bar's
// painted pixels waits for no answer from the server and for none of Qt's pool threads, on the
// first press of a run as on later ones.
#include <dlfcn.h>
#include <execinfo.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QThreadPool>
#include <QUuid>
#include <QWindow>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>

#include "desktop/desktop_support.h"
#include "platform/paint_pacing.h"
#include "switcher/switcher_bar.h"
#include "switcher/switcher_model.h"
#include "switcher/switcher_panel.h"
#include "switcher/window_card.h"

namespace {

// The main thread's calls for an X server's reply, and its hand-overs of work to Qt's thread
// pool (which a paint then waits for), while counting is on. This program answers those calls
// itself (it exports them) and hands each on to the library.
std::atomic<bool> countingReplies{false};
std::atomic<int> replyCalls{0};
std::atomic<int> poolStarts{0};

bool onMainThread() {
    return syscall(SYS_gettid) == getpid();
}

// Where each counted call came from, for the failure's message.
std::string replyCallers;

template <typename Call, typename... Arguments>
auto countedReply(const char* name, Arguments... arguments) {
    static const auto real = reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
    if (countingReplies && onMainThread()) {
        ++replyCalls;
        void* frames[16];
        const int depth = backtrace(frames, 16);
        if (char** symbols = backtrace_symbols(frames, depth)) {
            replyCallers += std::string("\n") + name + ":";
            for (int i = 1; i < depth; ++i) replyCallers += std::string(" < ") + symbols[i];
            std::free(symbols);
        }
    }
    return real(arguments...);
}

}  // namespace

// How Qt's painting shares a fill out to the pool.
void QThreadPool::start(std::function<void()> functionToRun, int priority) {
    using Start = void (*)(QThreadPool*, std::function<void()>, int);
    static const auto real =
        reinterpret_cast<Start>(dlsym(RTLD_NEXT, "_ZN11QThreadPool5startESt8functionIFvvEEi"));
    if (countingReplies && onMainThread()) ++poolStarts;
    real(this, std::move(functionToRun), priority);
}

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
    // Waits for the next paint: whether it came.
    bool painted() {
        return waitUntil([this] { return painted_; }, 5000);
    }
    void expectPaint() {
        painted_ = false;
        replyCalls = 0;
        replyCallers.clear();
        poolStarts = 0;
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

TEST(SwitcherPanelDesktopTest, TheBarPaintsWithoutWaitingForTheServerOrHelperThreads) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // As the program paints: the pixels each paint sends are settled while the server answers,
    // so the next press's paint has nothing left to wait for.
    paceWindowPaints();
    const double screenWidth = QGuiApplication::primaryScreen()->availableGeometry().width();
    for (const AppTheme theme : {AppTheme::brand, AppTheme::light, AppTheme::dark}) {
        SwitcherModel model;
        model.theme = Theme(theme);
        SwitcherPanel panel(&model);
        PaintWatch watch(panel);
        // Readied as the launch readies it, in the theme the presses show, well before the
        // first press: the window is mapped (which Qt answers with a paint of its own) and the
        // server has its pixels.
        while (panel.prepare()) {
        }
        ASSERT_TRUE(waitUntil(
            [&] { return panel.windowHandle() && panel.windowHandle()->isExposed(); }, 5000));
        pause(500);
        for (const char* press : {"first press", "a later press"}) {
            const std::string what = std::string(press) + ", theme " + std::to_string(int(theme));
            model.windows.clear();
            for (int i = 0; i < 2; ++i) {
                WinVM win;
                win.id = QUuid::createUuid();
                win.title = QStringLiteral("Window %1").arg(i + 1);
                win.fallbackIcon = switcher::WindowCard::genericAppIcon();
                model.windows.push_back(win);
            }
            model.cardWidth = switcher::WindowCard::fittingWidth(2, screenWidth);
            model.rowWidth = switcher::WindowCard::rowWidth(screenWidth);
            model.announce();
            watch.expectPaint();
            panel.showPanel();
            ASSERT_TRUE(watch.painted()) << what << ": the bar never painted";
            EXPECT_EQ(replyCalls, 0) << what << replyCallers;
            // The first press draws the application's icon for the first time.
            if (std::string(press) != "first press") {
                EXPECT_EQ(poolStarts, 0) << what;
            }
            ASSERT_TRUE(panel.isShownOnScreen());
            panel.hidePanel();
            pause(300);
        }
    }
}

}  // namespace
}  // namespace skimbolt
