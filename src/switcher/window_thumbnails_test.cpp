// Window pictures: which windows are taken and at what size, the shared cache, and how the
// pictures find their cards.
#include "switcher/window_thumbnails.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <cerrno>
#include <optional>

#include "support/debug_log_lines.h"
#include "support/fake_clock.h"
#include "support/fake_switcher_desktop.h"
#include "support/temp_home.h"
#include "switcher/composite_thumbnail_source.h"
#include "switcher/window_switcher.h"

namespace skimbolt {
namespace {

QImage solid(QColor colour, QSize size = {40, 30}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

TEST(ThumbnailRulesTest, CaptureSizesAndWhichWindowsQualify) {
    struct Case {
        QSize window;
        bool qualifies;
        QSize captured;
    };
    // 1440 × 0.35 lies just below 504; 686 × 400 meets each lower bound on its own.
    const std::vector<Case> cases = {
        {{2000, 1000}, true, {700, 350}}, {{1440, 900}, true, {503, 315}},
        {{686, 400}, true, {240, 150}},   {{101, 81}, true, {240, 150}},
        {{100, 500}, false, {}},          {{500, 80}, false, {}},
    };
    // Both limits are exclusive, so 101 × 81 is the smallest window taken, and its picture is
    // asked for larger than the window itself; a width of 100 or a height of 80 fails whatever the
    // other side is.
    for (const Case& c : cases) {
        SCOPED_TRACE(
            QStringLiteral("%1×%2").arg(c.window.width()).arg(c.window.height()).toStdString());
        EXPECT_EQ(Thumbnails::qualifies("Title", c.window), c.qualifies);
        if (c.qualifies) {
            EXPECT_EQ(Thumbnails::captureSize(c.window), c.captured);
        }
    }
    EXPECT_FALSE(Thumbnails::qualifies("", {800, 600}));
    // The smaller of the two factors decides: 240 / 800 is 0.3 and 150 / 200 is 0.75, so 800 × 200
    // becomes 240 × 60.
    EXPECT_EQ(Thumbnails::scaledInto(solid(Qt::red, {800, 200}), {240, 150}).size(), QSize(240, 60))
        << "the aspect is kept";
}

TEST(ThumbnailCacheTest, DropsTheOldestAndTheWindowsThatAreGone) {
    ThumbnailCache cache;
    for (uint32_t id = 1; id <= 81; ++id) cache.remember(id, 7, solid(Qt::red));
    EXPECT_EQ(cache.size(), 80u);
    EXPECT_TRUE(cache.lookup(1, 7).isNull()) << "the oldest went";
    EXPECT_FALSE(cache.lookup(81, 7).isNull()) << "never the one just stored";

    // The cache is full with 2 to 81 at this point. Storing 2 again replaces its entry and moves
    // it to the end, so the count stays at 80 and window 3 becomes the oldest, the one that 82
    // then pushes out.
    cache.remember(2, 7, solid(Qt::blue));  // stored again: now the newest
    cache.remember(82, 7, solid(Qt::red));
    EXPECT_FALSE(cache.lookup(2, 7).isNull());
    EXPECT_TRUE(cache.lookup(3, 7).isNull());
    EXPECT_EQ(cache.lookup(2, 7).pixelColor(0, 0), QColor(Qt::blue));

    EXPECT_TRUE(cache.lookup(2, 8).isNull()) << "a reused window id of another process";
    cache.forget(2);
    EXPECT_TRUE(cache.lookup(2, 7).isNull());
    cache.keepOnly({81, 82});
    EXPECT_EQ(cache.size(), 2u);
}

RunningApp ownProcess() {
    RunningApp app;
    app.pid = getpid();
    return app;
}

// Records each request and keeps its callback instead of capturing, so a test decides when the
// shots arrive and can deliver them after the session has ended, or a second time.
class FakeThumbnails : public ThumbnailSource {
public:
    bool isAvailable() override { return available; }
    void grab(const RunningApp& app, double, std::function<void(std::vector<Shot>)> done) override {
        requests.push_back({app.pid, std::move(done)});
    }
    bool available = true;
    std::vector<std::pair<pid_t, std::function<void(std::vector<Shot>)>>> requests;
};

class SwitcherThumbnailsTest : public testing::TempHomeTest {
protected:
    void SetUp() override {
        // The windows differ in what a shot can be paired by: two share a title, and the last has
        // no frame, so it can be found by title or id but not by place.
        desktop.windows = {{"Mail", 100, QRect(10, 10, 400, 300)},
                           {"Notes", 101, QRect(50, 50, 400, 300)},
                           {"Notes", 102, std::nullopt}};
    }
    // The cards' colours, "-" where a card has no picture.
    QStringList cardColours() {
        QStringList result;
        for (const WinVM& w : switcher.model().windows)
            result << (w.image.isNull() ? QStringLiteral("-") : w.image.pixelColor(0, 0).name());
        return result;
    }

    skimbolt::testing::FakeClock clock;
    skimbolt::testing::FakeSwitcherDesktop desktop;
    FakeThumbnails thumbnails;
    WindowSwitcher switcher{{&desktop, &clock, nullptr, &thumbnails}};
    RunningApp app{40, "editor", "Editor", "/usr/bin/editor", "", "editor"};
};

TEST_F(SwitcherThumbnailsTest, ShotsPairByFrameThenTitleOnScreenFirst) {
    ASSERT_TRUE(switcher.handle(app, std::nullopt));
    ASSERT_EQ(thumbnails.requests.size(), 1u);
    EXPECT_EQ(thumbnails.requests[0].first, 40);
    // On-screen shots go first. "Renamed" is off by 1 in each of the four frame values and takes
    // the "Mail" card; the green "Notes" fits no frame and takes the first free card of that
    // title; "Elsewhere" fits nothing and is appended. The blue shot, though delivered first, is
    // left with the second "Notes". In delivery order it would have taken the first.
    thumbnails.requests[0].second({
        {"Notes", QRect(500, 500, 10, 10), false, solid(Qt::blue)},     // off screen: last pick
        {"Renamed", QRect(11, 9, 401, 299), true, solid(Qt::red)},      // frame within 2
        {"Notes", QRect(0, 0, 0, 0), true, solid(Qt::green)},           // title: first free Notes
        {"Elsewhere", QRect(0, 0, 300, 200), true, solid(Qt::yellow)},  // unknown: a new card
    });
    EXPECT_EQ(cardColours(), (QStringList{"#ff0000", "#00ff00", "#0000ff", "#ffff00"}));
    EXPECT_EQ(switcher.wins().back().title, "Elsewhere");
}

TEST_F(SwitcherThumbnailsTest, AShotOfAKnownWindowGoesToItsOwnCardWhateverItsFrame) {
    // Terminals of one size stacked at one place: only the window tells them apart.
    desktop.windows = {{"Shell", 100, QRect(10, 10, 400, 300)},
                       {"Build log", 101, QRect(10, 10, 400, 300)}};
    ASSERT_TRUE(switcher.handle(app, std::nullopt));
    // The shots come in the opposite order to the cards. Pairing by frame would give the first
    // card to "Build log", since both frames fit it; the ids 101 and 100 put each picture right.
    thumbnails.requests[0].second(
        {{"Build log", QRect(10, 10, 400, 300), true, solid(Qt::blue), {}, 101},
         {"Shell", QRect(10, 10, 400, 300), true, solid(Qt::red), {}, 100}});
    EXPECT_EQ(cardColours(), (QStringList{"#ff0000", "#0000ff"}));
}

TEST_F(SwitcherThumbnailsTest, ABrowserSessionDropsShotsWithoutAWindow) {
    desktop.browser = true;
    desktop.listsAhead = true;
    desktop.tabs = {{1, 1, "Mail", true, ""}, {2, 1, "Docs", true, ""}};
    ASSERT_TRUE(switcher.handle(app, std::nullopt));
    // The shots carry neither id nor frame, so the title has to pair them, and "Docs" finds the
    // second browser window. "Downloads" matches no card and, unlike in an ordinary session, gets
    // none of its own.
    thumbnails.requests[0].second(
        {{"Docs", QRect(), true, solid(Qt::red)}, {"Downloads", QRect(), true, solid(Qt::blue)}});
    EXPECT_EQ(cardColours(), (QStringList{"-", "#ff0000"}));
}

TEST_F(SwitcherThumbnailsTest, AwayFromTheWindowsPicturesWaitForTheBackOut) {
    desktop.browser = true;
    desktop.listsAhead = true;
    desktop.tabs = {{1, 1, "Mail", true, ""}, {1, 2, "Docs", false, ""}};
    ASSERT_TRUE(switcher.handle(app, std::nullopt));
    ASSERT_EQ(switcher.level(), WindowSwitcher::Level::tabs) << "one window opens at its tabs";
    // The picture is stored with the window at once, but the model is not switched back to the
    // window level for it; the cards show it when they are next published, at the back-out.
    thumbnails.requests[0].second({{"Mail", QRect(), true, solid(Qt::red)}});
    EXPECT_EQ(switcher.model().level, 1) << "the bar stays at the tabs";
    EXPECT_EQ(switcher.wins()[0].image.pixelColor(0, 0), QColor(Qt::red));
    switcher.backOutToWindows();
    EXPECT_EQ(cardColours(), QStringList{"#ff0000"});
}

TEST_F(SwitcherThumbnailsTest, PicturesOfAnEndedSessionAreDropped) {
    ASSERT_TRUE(switcher.handle(app, std::nullopt));
    switcher.cancel();
    ASSERT_TRUE(switcher.handle(app, std::nullopt));  // the same application again
    // The application is the same in both sessions, so comparing applications could not tell this
    // late answer from a current one; the switcher has to tie a request to the session that made
    // it.
    thumbnails.requests[0].second({{"Mail", QRect(), true, solid(Qt::red)}});
    EXPECT_EQ(cardColours(), (QStringList{"-", "-", "-"}));
    thumbnails.requests[1].second({{"Mail", QRect(), true, solid(Qt::red)}});
    EXPECT_EQ(cardColours(), (QStringList{"#ff0000", "-", "-"}));
    switcher.cancel();
    thumbnails.requests[1].second({{"Mail", QRect(), true, solid(Qt::red)}});  // no crash
    EXPECT_FALSE(switcher.isShown());
}

TEST_F(SwitcherThumbnailsTest, WithoutCaptureTheCardsShowIconsAndTheLogSaysSo) {
    const QString line = QStringLiteral("switcher: Composite missing — AX windows + icons only");
    // A source that cannot capture, then none at all (not an X session): one line per start.
    thumbnails.available = false;
    ASSERT_TRUE(switcher.handle(app, std::nullopt));
    EXPECT_TRUE(thumbnails.requests.empty());
    EXPECT_EQ(testing::debugLogMessages(line).size(), 1);
    // The log keeps the first switcher's line, so the count of two below means this one added a
    // single line of its own.
    WindowSwitcher withoutSource{{&desktop, &clock, nullptr, nullptr}};
    ASSERT_TRUE(withoutSource.handle(app, std::nullopt));
    EXPECT_EQ(testing::debugLogMessages(line).size(), 2);
    EXPECT_EQ(withoutSource.model().windows.size(), 3u);
}

TEST_F(SwitcherThumbnailsTest, WithoutADisplayTheCaptureSaysSoAndTakesNothing) {
    // The optional keeps an unset variable apart from one set to nothing, so the environment is
    // put back as it was for the tests that follow in this process.
    const std::optional<QByteArray> display =
        qEnvironmentVariableIsSet("DISPLAY") ? std::optional(qgetenv("DISPLAY")) : std::nullopt;
    qputenv("DISPLAY", ":4711");  // no server answers there
    const std::vector<Shot> shots = CompositeThumbnailSource::capture(ownProcess());
    if (display) {
        qputenv("DISPLAY", *display);
    } else {
        qunsetenv("DISPLAY");
    }
    EXPECT_TRUE(shots.empty());
    EXPECT_EQ(testing::debugLogMessages("switcher: "),
              QStringList{"switcher: window pictures unavailable"});
}

// A quit right after a tap destroys the source while its capture still runs: the capture must
// not deliver to it (under the sanitizers a use after free; else a crash now and then).
TEST_F(SwitcherThumbnailsTest, ACaptureEndingAfterItsSourceIsGoneDeliversNothing) {
    const std::optional<QByteArray> display =
        qEnvironmentVariableIsSet("DISPLAY") ? std::optional(qgetenv("DISPLAY")) : std::nullopt;
    qputenv("DISPLAY", ":4711");
    int delivered = 0;
    auto source = std::make_unique<CompositeThumbnailSource>();
    source->grab(ownProcess(), 200, [&](std::vector<Shot>) { ++delivered; });
    // The source goes while its capture may still be running. Waiting for the pool and then
    // processing events gives a delivery queued by the capture every chance to run, so a count of
    // zero is not just a matter of looking too early.
    source.reset();
    CompositeThumbnailSource::threads().waitForDone();
    QCoreApplication::processEvents();
    if (display) {
        qputenv("DISPLAY", *display);
    } else {
        qunsetenv("DISPLAY");
    }
    EXPECT_EQ(delivered, 0);

    // While the source lives, the shots do come back.
    CompositeThumbnailSource living;
    living.grab(ownProcess(), 200, [&](std::vector<Shot>) { ++delivered; });
    CompositeThumbnailSource::threads().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, 1);
}

// The captures compete with the bar's paint for the processor: their thread runs below the
// main thread's priority.
TEST_F(SwitcherThumbnailsTest, CapturesRunBelowTheMainThreadsPriority) {
    CompositeThumbnailSource source;
    bool delivered = false;
    source.grab(ownProcess(), 200, [&](std::vector<Shot>) { delivered = true; });
    // Not waitForDone(): it ends the pool's threads, and the one to look at with them.
    QDeadlineTimer deadline(30000);
    // The callback runs on this thread, so the loop has to process events for it to arrive; it
    // wakes at least every 50 ms to look at the deadline.
    while (!delivered && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_TRUE(delivered);
    // Linux keeps a nice value per thread, and the process id is also the main thread's id, so
    // this reads the main thread alone.
    const int mainNice = getpriority(PRIO_PROCESS, id_t(getpid()));
    std::optional<int> captureNice;
    // The listing includes "." and ".." too. The first has no name file and the second gives the
    // process's own name, so both fall out at the name check.
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs)) {
        QFile name(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (!name.open(QIODevice::ReadOnly) || name.readAll().trimmed() != "window-pictures")
            continue;
        // -1 is a valid nice value as well as the error result, so errno has to be cleared before
        // the call and read after it. A thread that ended meanwhile is passed over this way.
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, id_t(task.toInt()));
        if (errno == 0) captureNice = nice;
    }
    ASSERT_TRUE(captureNice.has_value()) << "no capture thread found";
    // A higher nice value means a lower priority.
    EXPECT_GT(*captureNice, mainNice);
}

}  // namespace
}  // namespace skimbolt
