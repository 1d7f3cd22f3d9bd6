#pragma once

#include "core/jump_recorder.h"

namespace skimbolt {

class JumpStats;

// Counts the opener's jumps and the used features in the jump statistics.
class JumpStatsRecorder final : public JumpRecorder {
public:
    explicit JumpStatsRecorder(JumpStats& stats);

    void recordKeyboardJump(const QString& name) override;
    void markUsed(const QString& feature) override;

private:
    JumpStats& stats_;
};

}  // namespace skimbolt
