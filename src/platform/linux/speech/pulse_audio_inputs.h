#pragma once

#include <functional>

#include "platform/audio_inputs.h"

namespace skimbolt {

// The recording devices through PulseAudio: what audioInputListing and watchAudioInputs give
// once the voice module is loaded. Each listing opens a connection of its own, so a sound
// server that restarted is found again; it waits for the server, and never runs on the main
// thread.
AudioInputListing pulseAudioInputs();
// Calls `changed` on the main thread when a source comes or goes, and when the sound server
// goes away or comes back, until `context` is destroyed. The server is watched from a thread of
// its own.
void watchPulseAudioInputs(QObject* context, std::function<void()> changed);

}  // namespace skimbolt
