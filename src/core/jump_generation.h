#pragma once

#include <atomic>

namespace skimbolt {

// Numbers the user's jumps (a shortcut, a switcher commit, a tab activation). Work begun for one
// jump that ends after the user began another is dropped, so a late answer from a slow program
// never takes the focus back. Any thread.
class JumpGeneration {
public:
    using Number = unsigned long long;

    // A new jump begins: its number. Every earlier jump is stale from now on.
    static Number begin() { return ++counter(); }
    static bool isCurrent(Number jump) { return counter().load() == jump; }

private:
    static std::atomic<Number>& counter() {
        static std::atomic<Number> jumps{0};
        return jumps;
    }
};

}  // namespace skimbolt
