#pragma once

#include "core/voice_trigger.h"

namespace skimbolt {

// What the shortcut list and the launch use of the voice session: its toggle (the voice hot
// key's action) and the modifier double tap that also toggles it. Main thread only.
class VoiceService {
public:
    virtual ~VoiceService() = default;

    // Starts, finishes or confirms a voice session; does nothing while voice search is off.
    virtual void toggle() = 0;
    // Sets the double tap's key and arms it anew, replacing the previous one (none for off).
    virtual void armGesture(VoiceTrigger trigger) = 0;

    // The voice session of the process: the installed one, else one that does nothing.
    static VoiceService& shared();
    // Passes each call on to the session installed at the time of the call.
    static VoiceService& installed();
    // Installs `voice` (kept by the caller for the rest of the run); null uninstalls.
    static void setShared(VoiceService* voice);
};

}  // namespace skimbolt
