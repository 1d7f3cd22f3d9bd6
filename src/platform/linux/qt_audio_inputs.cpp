/*
 * Lists the audio inputs Qt knows and reports when that list changes.
 */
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

void watchAudioInputs(QObject* context, std::function<void()> changed) {
    // The context owns this object and is the receiver too: destroying it ends the watching, and
    // changed is not called after that.
    auto* devices = new QMediaDevices(context);
    QObject::connect(devices, &QMediaDevices::audioInputsChanged, context, std::move(changed));
}

}  // namespace skimbolt
