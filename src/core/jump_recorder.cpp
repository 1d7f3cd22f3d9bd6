/*
 * Hands out the recorder held in an atomic slot, or a static do-nothing one while the slot is
 * null, so callers need no null check.
 */
#include "core/jump_recorder.h"

#include <atomic>

#include "core/installed_service.h"

namespace skimbolt {

namespace {

class UncountedJumps final : public JumpRecorder {
public:
    void recordKeyboardJump(const QString&) override {}
    void markUsed(const QString&) override {}
};

}  // namespace

JumpRecorder& JumpRecorder::shared() {
    static UncountedJumps uncounted;
    // Loaded once, so the null test and the returned reference use the same pointer.
    JumpRecorder* recorder = installedService<JumpRecorder>().load();
    return recorder ? *recorder : uncounted;
}

void JumpRecorder::setShared(JumpRecorder* recorder) {
    installedService<JumpRecorder>().store(recorder);
}

}  // namespace skimbolt
