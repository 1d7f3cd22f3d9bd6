#include "core/voice_service.h"

#include "core/installed_service.h"

namespace skimbolt {

namespace {

// Until the launch installs the voice session (and in programs without one): the hot key and
// the trigger setting reach nothing.
class NoVoiceSession final : public VoiceService {
public:
    void toggle() override {}
    void armGesture(VoiceTrigger) override {}
};

}  // namespace

VoiceService& VoiceService::shared() {
    static NoVoiceSession none;
    VoiceService* voice = installedService<VoiceService>().load();
    return voice ? *voice : none;
}

void VoiceService::setShared(VoiceService* voice) {
    installedService<VoiceService>().store(voice);
}

}  // namespace skimbolt
