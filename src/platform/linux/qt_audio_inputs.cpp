#include <QAudioDevice>
#include <QMediaDevices>

#include "platform/audio_inputs.h"

namespace skimbolt {

std::vector<AudioInputInfo> listAudioInputs() {
    std::vector<AudioInputInfo> inputs;
    for (const QAudioDevice& device : QMediaDevices::audioInputs())
        inputs.push_back(
            {QString::fromUtf8(device.id()), device.description(), device.maximumChannelCount()});
    return inputs;
}

}  // namespace skimbolt
