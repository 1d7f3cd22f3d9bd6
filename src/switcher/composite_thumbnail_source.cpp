#include "switcher/composite_thumbnail_source.h"

#include <QGuiApplication>
#include <QThreadPool>

#include "core/debug_log.h"
#include "platform/main_thread.h"
#include "platform/window_pictures.h"
#include "switcher/card_art.h"

namespace skimbolt {

CompositeThumbnailSource::CompositeThumbnailSource(QObject* parent)
    : QObject(parent), keptContents_(WindowPictures::keepContents()) {}

CompositeThumbnailSource::~CompositeThumbnailSource() = default;

bool CompositeThumbnailSource::isAvailable() {
    // Keeping the windows' contents needs what capturing them needs, and was set up at launch:
    // the first press opens no display connection of its own to ask again.
    return keptContents_ != nullptr;
}

void CompositeThumbnailSource::grab(const RunningApp& app, double cardWidth,
                                    std::function<void(std::vector<Shot>)> done) {
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // The task holds no pointer to this source: the program may destroy it (a quit right after
    // a tap) while the capture runs. The shots go to the application object and are delivered
    // there only while the source is still alive, which the main thread alone decides.
    std::weak_ptr<const bool> alive = alive_;
    QThreadPool::globalInstance()->start(
        [alive, app, cardWidth, dpr, done = std::move(done)]() mutable {
            std::vector<Shot> shots = capture(app);
            for (Shot& shot : shots)
                shot.pictures = switcher::CardArt::pictures(shot.image, cardWidth, dpr);
            onMain([alive, done = std::move(done), shots = std::move(shots)]() mutable {
                if (alive.lock()) done(std::move(shots));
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
        if (!Thumbnails::qualifies(window.title, window.frame.size())) continue;
        QImage image = pictures->picture(window.id);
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
