#pragma once

#include <QDateTime>
#include <chrono>

namespace skimbolt {

// The illustrations run on the wall clock counted from 2001-01-01 00:00 UTC, so every one of
// them (and two copies of one) is in step, and none restarts when shown again.
struct ReferenceTime {
    static constexpr qint64 kUnixOffsetSeconds = 978307200;

    static double seconds(const QDateTime& moment) {
        return double(moment.toMSecsSinceEpoch()) / 1000.0 - double(kUnixOffsetSeconds);
    }
    // Time from `moment` to the next whole multiple of `period` seconds; a full period when
    // `moment` lies exactly on one. At least 1 ms.
    static std::chrono::milliseconds untilNextMultiple(const QDateTime& moment, double period);
};

}  // namespace skimbolt
