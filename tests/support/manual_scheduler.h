#pragma once

#include "platform/scheduler.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace skimbolt::testing {

// A scheduler whose time moves only when the test advances it.
class ManualScheduler : public Scheduler {
public:
    void after(std::chrono::milliseconds delay, std::function<void()> work) override {
        pending_.push_back(Item{now_ + delay, sequence_++, std::move(work)});
    }

    // Moves time forward, running due work in order of due time (work may schedule more).
    void advance(std::chrono::milliseconds step) {
        const auto until = now_ + step;
        while (true) {
            auto next = std::min_element(pending_.begin(), pending_.end(), [](auto& a, auto& b) {
                return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
            });
            if (next == pending_.end() || next->due > until) break;
            now_ = next->due;
            auto work = std::move(next->work);
            pending_.erase(next);
            work();
        }
        now_ = until;
    }

    size_t pendingCount() const { return pending_.size(); }

private:
    struct Item {
        std::chrono::milliseconds due;
        long sequence;
        std::function<void()> work;
    };
    std::chrono::milliseconds now_{0};
    long sequence_ = 0;
    std::vector<Item> pending_;
};

}  // namespace skimbolt::testing
