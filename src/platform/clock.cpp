#include "platform/clock.h"

namespace skimbolt {

namespace {
class SteadyClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
};
}  // namespace

const Clock& Clock::system() {
    static const SteadyClock clock;
    return clock;
}

}  // namespace skimbolt
