#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

#include "platform/speech_recognition.h"

namespace skimbolt {

// The microphone through PulseAudio, which hands it over as 16 kHz mono 16-bit whatever the
// device records. Each start opens a connection of its own: a sound server that restarted
// since the last session is recorded from as if nothing had happened.
class PulseAudioCapture final : public AudioCapture {
public:
    PulseAudioCapture();
    ~PulseAudioCapture() override;

    bool selectDevice(const QString& uid) override;
    QString start(std::function<void(const QByteArray&)> onAudio,
                  std::function<void(const QString&)> onFailure) override;
    void stop() override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace skimbolt
