/*
 * Passes each call straight on to the JumpStats it was given; only a reference is kept, so that
 * object must outlive this one.
 */
#include "app/jump_stats_recorder.h"

#include "app/jump_stats.h"

namespace skimbolt {

JumpStatsRecorder::JumpStatsRecorder(JumpStats& stats) : stats_(stats) {}

void JumpStatsRecorder::recordKeyboardJump(const QString& name) {
    stats_.record(JumpStats::Kind::keyboard, name);
}

void JumpStatsRecorder::markUsed(const QString& feature) {
    stats_.markUsed(feature);
}

}  // namespace skimbolt
