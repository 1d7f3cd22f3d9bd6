#include "platform/linux/speech/pulse_audio_capture.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <atomic>
#include <thread>

#include "platform/main_thread.h"

namespace skimbolt {

// One recording, from its start to its stop. The recording thread reads `stopped` only; the
// rest is the main thread's.
struct PulseRecording {
    std::atomic<bool> stopped{false};
    std::function<void(const QByteArray&)> onAudio;
    std::function<void(const QString&)> onFailure;
};

namespace {

// The sound server hands audio over in pieces of this size: 20 ms at 16 kHz mono 16-bit. A
// tenth of a second held the last words back that long before the silence wait could start.
constexpr uint32_t kPieceBytes = 640;

QString causeOf(int error) {
    switch (error) {
        case PA_ERR_CONNECTIONREFUSED:
        case PA_ERR_CONNECTIONTERMINATED:
        case PA_ERR_INVALIDSERVER:
            return QStringLiteral("the sound server is not running");
        case PA_ERR_NOENTITY:
            return QStringLiteral("no microphone");
        default:
            return QString::fromUtf8(pa_strerror(error));
    }
}

pa_simple* open(const QString& device, int* error) {
    const pa_sample_spec sampleFormat{PA_SAMPLE_S16LE, 16000, 1};
    pa_buffer_attr attributes;
    attributes.maxlength = uint32_t(-1);
    attributes.tlength = uint32_t(-1);
    attributes.prebuf = uint32_t(-1);
    attributes.minreq = uint32_t(-1);
    attributes.fragsize = kPieceBytes;
    const QByteArray name = device.toUtf8();
    return pa_simple_new(nullptr, "Skimbolt", PA_STREAM_RECORD,
                         device.isEmpty() ? nullptr : name.constData(), "Voice search",
                         &sampleFormat, nullptr, &attributes, error);
}

// The recording thread: connects, then reads piece by piece until stopped. A sound server that
// stops answering keeps only this thread, never the main one.
void record(std::shared_ptr<PulseRecording> recording, QString device) {
    const auto fail = [recording](const QString& message) {
        onMain([recording, message] {
            if (recording->stopped) return;
            recording->stopped = true;
            recording->onAudio = nullptr;
            if (recording->onFailure) recording->onFailure(message);
        });
    };
    int error = 0;
    pa_simple* stream = open(device, &error);
    // The chosen input only while it is still there: else the default one.
    if (!stream && !device.isEmpty() && error == PA_ERR_NOENTITY) stream = open({}, &error);
    if (!stream) {
        fail(QStringLiteral("mic start failed: %1").arg(causeOf(error)));
        return;
    }
    while (!recording->stopped) {
        QByteArray piece(kPieceBytes, Qt::Uninitialized);
        if (pa_simple_read(stream, piece.data(), size_t(piece.size()), &error) < 0) {
            fail(QStringLiteral("mic failed: %1").arg(causeOf(error)));
            break;
        }
        onMain([recording, piece] {
            if (!recording->stopped && recording->onAudio) recording->onAudio(piece);
        });
    }
    pa_simple_free(stream);
}

}  // namespace

struct PulseAudioCapture::State {
    QString device;
    std::shared_ptr<PulseRecording> recording;
};

PulseAudioCapture::PulseAudioCapture() : state_(std::make_unique<State>()) {}

PulseAudioCapture::~PulseAudioCapture() {
    stop();
}

bool PulseAudioCapture::selectDevice(const QString& uid) {
    // Whether it is still there is known when recording starts, off the main thread.
    state_->device = uid;
    return !uid.isEmpty();
}

QString PulseAudioCapture::start(std::function<void(const QByteArray&)> onAudio,
                                 std::function<void(const QString&)> onFailure) {
    stop();
    auto recording = std::make_shared<PulseRecording>();
    recording->onAudio = std::move(onAudio);
    recording->onFailure = std::move(onFailure);
    state_->recording = recording;
    // Never joined: a stopped recording ends by itself after its current piece.
    std::thread(&record, recording, state_->device).detach();
    return {};
}

void PulseAudioCapture::stop() {
    if (!state_->recording) return;
    state_->recording->stopped = true;
    state_->recording->onAudio = nullptr;
    state_->recording->onFailure = nullptr;
    state_->recording.reset();
}

}  // namespace skimbolt
