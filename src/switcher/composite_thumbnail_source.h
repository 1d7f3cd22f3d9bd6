#pragma once

#include <QObject>
#include <QThreadPool>
#include <memory>
#include <optional>

#include "platform/lifetime_guard.h"
#include "switcher/window_thumbnails.h"

namespace skimbolt {

// Window pictures taken on threads of their own, each capture on a connection of its own, one
// window after the other; the shots come back on the main thread together. While it keeps
// them (from its creation, unless told otherwise), the desktop's windows are kept drawing into
// storage of their own, so that a covered window's picture is its own.
class CompositeThumbnailSource final : public QObject, public ThumbnailSource {
    Q_OBJECT
public:
    explicit CompositeThumbnailSource(bool keeping = true, QObject* parent = nullptr);
    ~CompositeThumbnailSource() override;

    // Whether the windows are kept drawing into storage of their own: the X server pays for
    // it, so only while the switcher is on.
    void setKeeping(bool on);

    bool isAvailable() override;
    void grab(const RunningApp& app, double cardWidth,
              std::function<void(std::vector<Shot>)> done) override;

    // The capture itself, on the calling thread.
    static std::vector<Shot> capture(const RunningApp& app);
    // The threads the captures run on (named "window-pictures"), below the main thread's
    // priority.
    static QThreadPool& threads();
    // Drops the captures not begun and waits for those running: at the way out, before the
    // application object and Qt's own shared state go, which a capture's painting uses.
    static void finishCaptures();

private:
    std::unique_ptr<QObject> keptContents_;
    bool available_ = false;
    // Expires with the source: a capture still running then delivers nothing.
    LifetimeGuard lifetime_;
};

}  // namespace skimbolt
