#pragma once

#include <functional>
#include <vector>

#include "platform/audio_inputs.h"

namespace skimbolt {

// The recording devices through Qt Multimedia: what listAudioInputs and watchAudioInputs give
// once the voice module is loaded.
std::vector<AudioInputInfo> qtAudioInputs();
void watchQtAudioInputs(QObject* context, std::function<void()> changed);

}  // namespace skimbolt
