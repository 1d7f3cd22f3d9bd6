/*
 * Decides which windows are pictured and at what size, pairs finished shots with the switcher's
 * cards, and keeps recent pictures in a bounded cache. The matchers offer three kinds of evidence,
 * from surest to weakest: window id, frame, title. They skip cards marked in `used`, so a caller
 * that marks each pairing gives no card two shots. The cache guards its entries with one mutex.
 */
#include "switcher/window_thumbnails.h"

#include <algorithm>
#include <cmath>

namespace skimbolt {

namespace Thumbnails {

bool qualifies(const QString& title, QSize size) {
    return !title.isEmpty() && size.width() > 100 && size.height() > 80;
}

// The cast drops the fraction and the bounds act separately, so the aspect can change: 686 × 400
// gives 240 × 140 and is raised to 240 × 150.
QSize captureSize(QSize window) {
    return QSize(std::max(240, int(window.width() * 0.35)),
                 std::max(150, int(window.height() * 0.35)));
}

QImage scaledInto(const QImage& image, QSize bounds) {
    if (image.isNull() || bounds.isEmpty()) return image;
    return image.scaled(bounds, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void orderShots(std::vector<Shot>& shots) {
    std::stable_partition(shots.begin(), shots.end(), [](const Shot& s) { return s.isOnScreen; });
}

std::optional<size_t> indexMatchingWindow(const std::vector<Win>& wins,
                                          const std::vector<bool>& used, const Shot& shot) {
    if (!shot.window) return std::nullopt;
    // A `used` list shorter than `wins` is allowed; the cards beyond its end count as free.
    for (size_t i = 0; i < wins.size(); ++i)
        if (!(i < used.size() && used[i]) && wins[i].element == WindowId(shot.window)) return i;
    return std::nullopt;
}

std::optional<size_t> indexMatchingFrame(const std::vector<Win>& wins,
                                         const std::vector<bool>& used, const Shot& shot) {
    // On whole numbers this allows a difference of 1: 10 matches 11 but not 12.
    const auto near = [](int a, int b) { return std::abs(a - b) < 2; };
    for (size_t i = 0; i < wins.size(); ++i) {
        if ((i < used.size() && used[i]) || !wins[i].frame) continue;
        const QRect& f = *wins[i].frame;
        if (near(f.x(), shot.frame.x()) && near(f.y(), shot.frame.y()) &&
            near(f.width(), shot.frame.width()) && near(f.height(), shot.frame.height()))
            return i;
    }
    return std::nullopt;
}

std::optional<size_t> indexMatchingTitle(const std::vector<Win>& wins,
                                         const std::vector<bool>& used, const Shot& shot) {
    return WindowGathering::matchingTitle(wins, shot.title, used);
}

}  // namespace Thumbnails

ThumbnailCache& ThumbnailCache::shared() {
    // Never destroyed, so a capture thread still running at exit finds the cache alive.
    static ThumbnailCache* cache = new ThumbnailCache;
    return *cache;
}

void ThumbnailCache::remember(uint32_t window, pid_t pid, const QImage& image) {
    std::lock_guard guard(lock_);
    // Removing the old entry first makes a picture stored again the newest, not a duplicate.
    std::erase_if(entries_, [&](const Entry& e) { return e.window == window && e.pid == pid; });
    entries_.push_back(Entry{window, pid, image});
    while (entries_.size() > kCapacity) entries_.pop_front();
}

QImage ThumbnailCache::lookup(uint32_t window, pid_t pid) const {
    std::lock_guard guard(lock_);
    for (const Entry& e : entries_)
        if (e.window == window && e.pid == pid) return e.image;
    return {};
}

void ThumbnailCache::forget(uint32_t window) {
    std::lock_guard guard(lock_);
    std::erase_if(entries_, [&](const Entry& e) { return e.window == window; });
}

void ThumbnailCache::keepOnly(const std::vector<uint32_t>& alive) {
    std::lock_guard guard(lock_);
    // An empty `alive` list empties the cache.
    std::erase_if(entries_, [&](const Entry& e) {
        return std::find(alive.begin(), alive.end(), e.window) == alive.end();
    });
}

size_t ThumbnailCache::size() const {
    std::lock_guard guard(lock_);
    return entries_.size();
}

}  // namespace skimbolt
