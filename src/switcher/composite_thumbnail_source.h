#pragma once

#include <QObject>
#include <memory>
#include <optional>

#include "switcher/window_thumbnails.h"

namespace skimbolt {

// Window pictures taken on the thread pool, each capture on a connection of its own, one
// window after the other; the shots come back on the main thread together.
class CompositeThumbnailSource final : public QObject, public ThumbnailSource {
    Q_OBJECT
public:
    using QObject::QObject;

    bool isAvailable() override;
    void grab(pid_t pid, double cardWidth, std::function<void(std::vector<Shot>)> done) override;

    // The capture itself, on the calling thread.
    static std::vector<Shot> capture(pid_t pid);

private:
    std::optional<bool> available_;
    // Expires with the source: a capture still running then delivers nothing.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace skimbolt
