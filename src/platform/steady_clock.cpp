/*
 * Puts std::chrono::steady_clock behind the SteadyClock interface as one shared, stateless object,
 * made on first use.
 */
#include "platform/steady_clock.h"

namespace skimbolt {

namespace {
class ProcessSteadyClock final : public SteadyClock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
};
}  // namespace

const SteadyClock& SteadyClock::system() {
    static const ProcessSteadyClock clock;
    return clock;
}

}  // namespace skimbolt
