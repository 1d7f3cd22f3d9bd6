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

// Each call to the session installed at that moment: the list is made before the session.
class InstalledVoiceSession final : public VoiceService {
public:
    void toggle() override { VoiceService::shared().toggle(); }
    void armGesture(VoiceTrigger trigger) override { VoiceService::shared().armGesture(trigger); }
};

}  // namespace

VoiceService& VoiceService::installed() {
    static InstalledVoiceSession installed;
    return installed;
}

VoiceService& VoiceService::shared() {
    static NoVoiceSession none;
    VoiceService* voice = installedService<VoiceService>().load();
    return voice ? *voice : none;
}

void VoiceService::setShared(VoiceService* voice) {
    installedService<VoiceService>().store(voice);
}

}  // namespace skimbolt
