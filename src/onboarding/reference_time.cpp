/*
 * Finds the wait until the next period boundary, rounded up to whole milliseconds.
 */
#include "onboarding/reference_time.h"

#include <cmath>

namespace skimbolt {

std::chrono::milliseconds ReferenceTime::untilNextMultiple(const QDateTime& moment, double period) {
    const double now = seconds(moment);
    const double next = (std::floor(now / period) + 1) * period;
    // Subtracting 1e-6 absorbs floating-point noise: 250.0000001 gives 250, not 251.
    const auto ms = static_cast<long long>(std::ceil((next - now) * 1000.0 - 1e-6));
    return std::chrono::milliseconds(std::max(1LL, ms));
}

}  // namespace skimbolt
