#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "platform/speech_recognition.h"

namespace skimbolt {

// The microphone through Qt Multimedia: 16 kHz mono 16-bit, converted here when the device
// gives another format.
class QtAudioCapture final : public QObject, public AudioCapture {
    Q_OBJECT
public:
    QtAudioCapture();
    ~QtAudioCapture() override;

    bool selectDevice(const QString& uid) override;
    QString start(std::function<void(const QByteArray&)> onAudio,
                  std::function<void(const QString&)> onFailure) override;
    void stop() override;

    // Samples of `format`-like layout (channels, rate, sample kind) to 16 kHz mono 16-bit.
    enum class SampleKind { uint8, int16, int32, float32 };
    static QByteArray toSpeechFormat(const QByteArray& data, int channels, int rate,
                                     SampleKind kind);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace skimbolt
