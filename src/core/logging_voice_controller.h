#pragma once

#include <optional>

#include "core/voice_service.h"

namespace skimbolt {

class StorageService;

// The voice controller while the program has no speech recognition: it writes what was asked
// to the debug log and starts nothing.
class LoggingVoiceController final : public VoiceService {
public:
    explicit LoggingVoiceController(StorageService& storage);

    void toggle() override;
    void armGesture(VoiceTrigger trigger) override;

    std::optional<VoiceTrigger> trigger() const { return trigger_; }

private:
    StorageService& storage_;
    std::optional<VoiceTrigger> trigger_;
};

}  // namespace skimbolt
