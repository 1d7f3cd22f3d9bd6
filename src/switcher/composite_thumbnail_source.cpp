#include "switcher/composite_thumbnail_source.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QThreadPool>
#include <utility>

#include "core/debug_log.h"
#include "platform/main_thread.h"
#include "platform/window_pictures.h"
#include "switcher/card_art.h"

namespace skimbolt {

namespace {
// A thread's nice value is its own on Linux; once lowered, it stays lowered for the thread's
// life (raising it back needs a privilege), which is why these threads are the captures' own.
void lowerThisThreadsPriority() {
    thread_local bool lowered = false;
    if (std::exchange(lowered, true)) return;
    constexpr int kNice = 10;
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), kNice);
    prctl(PR_SET_NAME, "window-pictures");
}
}  // namespace

// Reading and scaling pictures must not take the processor from the bar's paint. Qt's shared
// pool stays as it is, since the paint itself hands work to it.
QThreadPool& CompositeThumbnailSource::threads() {
    static QThreadPool* pool = [] {
        auto* threads = new QThreadPool;  // lives for the whole run
        threads->setMaxThreadCount(2);
        return threads;
    }();
    return *pool;
}

void CompositeThumbnailSource::finishCaptures() {
    WindowPictures::endReads();
    threads().clear();
    threads().waitForDone();
}

CompositeThumbnailSource::CompositeThumbnailSource(bool keeping, QObject* parent)
    : QObject(parent) {
    setKeeping(keeping);
}

CompositeThumbnailSource::~CompositeThumbnailSource() = default;

void CompositeThumbnailSource::setKeeping(bool on) {
    if (on == (keptContents_ != nullptr)) return;
    if (!on) {
        keptContents_.reset();
        return;
    }
    keptContents_ = WindowPictures::keepContents();
    available_ = keptContents_ != nullptr;
}

bool CompositeThumbnailSource::isAvailable() {
    // Keeping the windows' contents needs what capturing them needs, and was set up when
    // keeping began: the first press opens no display connection of its own to ask again.
    return available_;
}

void CompositeThumbnailSource::grab(const RunningApp& app, double cardWidth,
                                    std::function<void(std::vector<Shot>)> done) {
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // The task holds no pointer to this source: the program may destroy it (a quit right after
    // a tap) while the capture runs. The shots go to the application object and are delivered
    // there only while the source is still alive, which the main thread alone decides.
    const LifetimeGuard::Watch alive = lifetime_.watch();
    threads().start([alive, app, cardWidth, dpr, done = std::move(done)]() mutable {
        lowerThisThreadsPriority();
        std::vector<Shot> shots = capture(app);
        for (Shot& shot : shots) {
            // At the way out the rest would only keep the program, at this thread's priority.
            if (WindowPictures::readsEnded()) return;
            shot.pictures = switcher::CardArt::pictures(shot.image, cardWidth, dpr);
        }
        onMain([alive, done = std::move(done), shots = std::move(shots)]() mutable {
            if (alive.alive()) done(std::move(shots));
        });
    });
}

std::vector<Shot> CompositeThumbnailSource::capture(const RunningApp& app) {
    std::vector<Shot> shots;
    const auto pictures = WindowPictures::open();
    if (!pictures) {
        // The display went away since the session began: the cards keep their icons.
        debugLog(QStringLiteral("switcher: window pictures unavailable"));
        return shots;
    }
    ThumbnailCache& cache = ThumbnailCache::shared();
    // Window ids are reused: the pictures of windows that are gone must not outlive them.
    cache.keepOnly(pictures->managedWindows());
    for (const WindowPictures::Window& window : pictures->windowsOf(app)) {
        if (WindowPictures::readsEnded()) break;
        if (!Thumbnails::qualifies(window.title, window.frame.size())) continue;
        QImage image = pictures->picture(window.id);
        if (WindowPictures::readsEnded()) break;
        if (!image.isNull()) {
            image = Thumbnails::scaledInto(image, Thumbnails::captureSize(window.frame.size()));
            cache.remember(window.id, window.pid, image);
        } else {
            image = cache.lookup(window.id, window.pid);
        }
        shots.push_back(Shot{window.title, window.frame, window.isOnScreen, image, {}, window.id});
    }
    return shots;
}

}  // namespace skimbolt
