#pragma once

#include <sys/types.h>

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/running_app.h"
#include "switcher/window_gathering.h"

namespace skimbolt {

// One captured window of the session's application.
struct Shot {
    QString title;
    QRect frame;
    bool isOnScreen = false;
    QImage image;           // null when neither a capture nor the cache gave one
    CardPictures pictures;  // the image ready-cut for the card, made with the capture
    uint32_t window = 0;    // the window pictured, when known
};

// The rules of taking and pairing window pictures, apart from the window system.
namespace Thumbnails {

// Whether a window is worth a picture: titled and larger than 100 × 80.
bool qualifies(const QString& title, QSize size);
// The size a window is captured at: 35 % of it, at least 240 × 150 (each bound on its own).
QSize captureSize(QSize window);
// The picture scaled into `bounds`, keeping its aspect.
QImage scaledInto(const QImage& image, QSize bounds);
// On-screen shots first, each group in its previous order, so they claim partners first.
void orderShots(std::vector<Shot>& shots);
// The first unused window whose frame lies within 2 of the shot's in x, y, width and height.
// The card of the shot's own window: windows of one size at one place (terminals a window
// manager stacks on each other) are told apart by nothing else.
std::optional<size_t> indexMatchingWindow(const std::vector<Win>& wins,
                                          const std::vector<bool>& used, const Shot& shot);
std::optional<size_t> indexMatchingFrame(const std::vector<Win>& wins,
                                         const std::vector<bool>& used, const Shot& shot);
// The first unused window whose title matches the shot's (an exact title first).
std::optional<size_t> indexMatchingTitle(const std::vector<Win>& wins,
                                         const std::vector<bool>& used, const Shot& shot);

}  // namespace Thumbnails

// The last picture of each window, shared by every capture. Bounded: storing one more than it
// holds drops the oldest. Keyed by window and process, since the window system reuses window
// ids. Thread-safe: captures of overlapping sessions may run at once.
class ThumbnailCache {
public:
    static constexpr size_t kCapacity = 80;

    static ThumbnailCache& shared();

    void remember(uint32_t window, pid_t pid, const QImage& image);
    QImage lookup(uint32_t window, pid_t pid) const;
    // Drops the entries of a window that is gone.
    void forget(uint32_t window);
    // Drops the entries of every window not in `alive`.
    void keepOnly(const std::vector<uint32_t>& alive);
    size_t size() const;

private:
    struct Entry {
        uint32_t window = 0;
        pid_t pid = 0;
        QImage image;
    };
    mutable std::mutex lock_;
    std::deque<Entry> entries_;  // oldest first
};

// Where window pictures come from. Main thread only; the capture itself runs elsewhere.
class ThumbnailSource {
public:
    virtual ~ThumbnailSource() = default;
    // Whether pictures of other programs' windows can be taken at all.
    virtual bool isAvailable() = 0;
    // Captures the windows of every process of the application off the main thread and calls
    // `done` on the main thread with the shots, possibly none. Each picture is also cut, there,
    // for a card `cardWidth` wide, so the main thread only swaps it in.
    virtual void grab(const RunningApp& app, double cardWidth,
                      std::function<void(std::vector<Shot>)> done) = 0;
};

}  // namespace skimbolt
