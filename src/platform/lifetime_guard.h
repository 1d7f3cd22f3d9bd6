#pragma once

#include <memory>
#include <utility>

#include "platform/main_thread.h"

namespace skimbolt {

// Held by an object whose callbacks may outlive it (another program's late reply, work done
// on a worker): a callback made through the guard does nothing once its owner is gone. The
// owner ends on the main thread and the guarded work runs there, so nothing can end the owner
// between the check and the call. A copy of the owner is another owner: it gets a guard of its
// own.
class LifetimeGuard {
public:
    // Whether the owner still lives; kept past the owner, it answers no. Ask on the main thread.
    class Watch {
    public:
        bool alive() const { return !token_.expired(); }

    private:
        friend class LifetimeGuard;
        explicit Watch(std::weak_ptr<const int> token) : token_(std::move(token)) {}
        std::weak_ptr<const int> token_;
    };

    LifetimeGuard() = default;
    LifetimeGuard(const LifetimeGuard&) : LifetimeGuard() {}
    LifetimeGuard& operator=(const LifetimeGuard&) { return *this; }

    Watch watch() const { return Watch(token_); }

    // Ends the owner's life early: first in a destructor whose own steps could run guarded work.
    void end() { token_.reset(); }

    // `fn` for a caller on the main thread: runs at the call, with its arguments, only while
    // the owner lives.
    template <class Fn>
    auto guard(Fn fn) const {
        return [watch = watch(), fn = std::move(fn)](auto&&... args) {
            if (watch.alive()) fn(std::forward<decltype(args)>(args)...);
        };
    }

    // `fn` for a caller on any thread: runs later on the main thread, with a copy of the call's
    // arguments, only while the owner lives then.
    template <class Fn>
    auto guardOnMain(Fn fn) const {
        return [watch = watch(), fn = std::move(fn)](auto... args) {
            onMain([watch, fn, args...]() mutable {
                if (watch.alive()) fn(std::move(args)...);
            });
        };
    }

private:
    std::shared_ptr<const int> token_ = std::make_shared<const int>(0);
};

}  // namespace skimbolt
