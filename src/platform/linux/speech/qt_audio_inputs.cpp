/*
 * Lists Qt's audio inputs as a snapshot taken at each call, and runs a callback when the set
 * changes; the callback gets no list, so a watcher calls qtAudioInputs() again.
 */
#include "platform/linux/speech/qt_audio_inputs.h"

#include <QAudioDevice>
#include <QMediaDevices>

namespace skimbolt {

std::vector<AudioInputInfo> qtAudioInputs() {
    std::vector<AudioInputInfo> inputs;
    for (const QAudioDevice& device : QMediaDevices::audioInputs())
        inputs.push_back(
            {QString::fromUtf8(device.id()), device.description(), device.maximumChannelCount()});
    return inputs;
}

void watchQtAudioInputs(QObject* context, std::function<void()> changed) {
    // As parent and receiver, `context` ends both the watching and the callback when it is
    // destroyed.
    auto* devices = new QMediaDevices(context);
    QObject::connect(devices, &QMediaDevices::audioInputsChanged, context, std::move(changed));
}

}  // namespace skimbolt
