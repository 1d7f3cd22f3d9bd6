#pragma once

#include <QObject>
#include <memory>
#include <optional>

#include "switcher/window_thumbnails.h"

namespace skimbolt {

// Window pictures taken on the thread pool, each capture on a connection of its own, one
// window after the other; the shots come back on the main thread together. From its creation
// the desktop's windows are kept drawing into storage of their own, so that a covered window's
// picture is its own.
class CompositeThumbnailSource final : public QObject, public ThumbnailSource {
    Q_OBJECT
public:
    explicit CompositeThumbnailSource(QObject* parent = nullptr);
    ~CompositeThumbnailSource() override;

    bool isAvailable() override;
    void grab(const RunningApp& app, double cardWidth,
              std::function<void(std::vector<Shot>)> done) override;

    // The capture itself, on the calling thread.
    static std::vector<Shot> capture(const RunningApp& app);

private:
    std::unique_ptr<QObject> keptContents_;
    // Expires with the source: a capture still running then delivers nothing.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace skimbolt
