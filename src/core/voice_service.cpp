#include "core/voice_service.h"

#include <atomic>

namespace skimbolt {

namespace {

// Until the launch installs the voice session (and in programs without one): the hot key and
// the trigger setting reach nothing.
class NoVoiceSession final : public VoiceService {
public:
    void toggle() override {}
    void armGesture(VoiceTrigger) override {}
};

std::atomic<VoiceService*>& installed() {
    static std::atomic<VoiceService*> voice{nullptr};
    return voice;
}

}  // namespace

VoiceService& VoiceService::shared() {
    static NoVoiceSession none;
    VoiceService* voice = installed().load();
    return voice ? *voice : none;
}

void VoiceService::setShared(VoiceService* voice) {
    installed().store(voice);
}

}  // namespace skimbolt
