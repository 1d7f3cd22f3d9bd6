#include "core/jump_recorder.h"

#include <atomic>

namespace skimbolt {

namespace {

class UncountedJumps final : public JumpRecorder {
public:
    void recordKeyboardJump(const QString&) override {}
    void markUsed(const QString&) override {}
};

std::atomic<JumpRecorder*>& installed() {
    static std::atomic<JumpRecorder*> recorder{nullptr};
    return recorder;
}

}  // namespace

JumpRecorder& JumpRecorder::shared() {
    static UncountedJumps uncounted;
    JumpRecorder* recorder = installed().load();
    return recorder ? *recorder : uncounted;
}

void JumpRecorder::setShared(JumpRecorder* recorder) {
    installed().store(recorder);
}

}  // namespace skimbolt
