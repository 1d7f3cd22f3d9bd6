#include "platform/linux/speech/qt_audio_capture.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMediaDevices>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "platform/main_thread.h"

namespace skimbolt {

// The sound server's client can block inside QAudioSource::start for good (a device that went
// away): the source lives on a thread of its own, and the main thread never waits for its
// start. Samples and a failure come back to the main thread, to the run that is still current.
struct QtAudioCapture::State {
    struct Link {
        std::atomic<int> run{0};
        std::function<void(const QByteArray&)> onAudio;  // main thread only
    };
    // Touched on the audio thread only.
    struct Side {
        std::unique_ptr<QAudioSource> source;
        QIODevice* io = nullptr;
    };
    QAudioDevice chosen;
    QThread* thread = new QThread;
    QObject* worker = new QObject;
    std::shared_ptr<Link> link = std::make_shared<Link>();
    std::shared_ptr<Side> side = std::make_shared<Side>();
    // A start still running on the audio thread.
    std::shared_ptr<std::atomic<bool>> starting = std::make_shared<std::atomic<bool>>(false);
};

QtAudioCapture::QtAudioCapture() : state_(std::make_unique<State>()) {
    state_->thread->setObjectName(QStringLiteral("audio"));
    state_->worker->moveToThread(state_->thread);
    QObject::connect(state_->thread, &QThread::finished, state_->worker, &QObject::deleteLater);
    state_->thread->start();
}

QtAudioCapture::~QtAudioCapture() {
    stop();
    QThread* thread = state_->thread;
    // Ends after the stop above has run there.
    QMetaObject::invokeMethod(
        state_->worker, [thread] { thread->quit(); }, Qt::QueuedConnection);
    if (thread->wait(QDeadlineTimer(500))) {
        delete thread;
        return;
    }
    // Still held inside the sound server's client: left behind rather than waited for.
}

bool QtAudioCapture::selectDevice(const QString& uid) {
    for (const QAudioDevice& device : QMediaDevices::audioInputs())
        if (QString::fromUtf8(device.id()) == uid) {
            state_->chosen = device;
            return true;
        }
    return false;
}

QByteArray QtAudioCapture::toSpeechFormat(const QByteArray& data, int channels, int rate,
                                          SampleKind kind) {
    if (channels <= 0 || rate <= 0) return {};
    const int bytes = kind == SampleKind::uint8 ? 1 : kind == SampleKind::int16 ? 2 : 4;
    const qsizetype frames = data.size() / (bytes * channels);
    auto sample = [&](qsizetype frame, int channel) -> double {
        const char* p = data.constData() + (frame * channels + channel) * bytes;
        switch (kind) {
            case SampleKind::uint8:
                return (double(uint8_t(*p)) - 128.0) / 128.0;
            case SampleKind::int16: {
                int16_t v;
                std::memcpy(&v, p, 2);
                return v / 32768.0;
            }
            case SampleKind::int32: {
                int32_t v;
                std::memcpy(&v, p, 4);
                return v / 2147483648.0;
            }
            case SampleKind::float32: {
                float v;
                std::memcpy(&v, p, 4);
                return v;
            }
        }
        return 0;
    };
    const qsizetype outFrames = frames * 16000 / rate;
    QByteArray out(outFrames * 2, Qt::Uninitialized);
    auto* target = reinterpret_cast<int16_t*>(out.data());
    for (qsizetype i = 0; i < outFrames; ++i) {
        const qsizetype frame = std::min<qsizetype>(frames - 1, i * rate / 16000);
        double mixed = 0;
        for (int c = 0; c < channels; ++c) mixed += sample(frame, c);
        mixed /= channels;
        target[i] = int16_t(std::lround(std::clamp(mixed, -1.0, 32767.0 / 32768.0) * 32768.0));
    }
    return out;
}

QString QtAudioCapture::start(std::function<void(const QByteArray&)> onAudio,
                              std::function<void(const QString&)> onFailure) {
    stop();
    if (state_->starting->load())
        return QStringLiteral("mic start failed: the input device does not answer");
    const std::shared_ptr<State::Link> link = state_->link;
    const int run = ++link->run;
    link->onAudio = std::move(onAudio);
    // A failure found on the audio thread, for the run that is still current.
    const auto fail = [link, run, onFailure = std::move(onFailure)](const QString& message) {
        onMain([link, run, onFailure, message] {
            if (link->run != run) return;
            link->onAudio = nullptr;
            if (onFailure) onFailure(message);
        });
    };
    state_->starting->store(true);
    // Everything that asks the sound server (the devices present, their formats, the start)
    // happens on the audio thread.
    QMetaObject::invokeMethod(
        state_->worker,
        [side = state_->side, link, run, chosen = state_->chosen, fail, starting = state_->starting,
         worker = state_->worker] {
            // The chosen input only while it is still there: a device that went away is never
            // opened.
            QAudioDevice device = QMediaDevices::defaultAudioInput();
            if (!chosen.isNull())
                for (const QAudioDevice& present : QMediaDevices::audioInputs())
                    if (present.id() == chosen.id()) device = present;
            QAudioFormat format;
            format.setSampleRate(16000);
            format.setChannelCount(1);
            format.setSampleFormat(QAudioFormat::Int16);
            if (!device.isNull() && !device.isFormatSupported(format))
                format = device.preferredFormat();
            if (device.isNull() || format.sampleRate() <= 0 || format.channelCount() <= 0) {
                starting->store(false);
                fail(QStringLiteral("mic format unavailable - input device busy or changing"));
                return;
            }
            const bool native = format.sampleRate() == 16000 && format.channelCount() == 1 &&
                                format.sampleFormat() == QAudioFormat::Int16;
            SampleKind kind = SampleKind::int16;
            switch (format.sampleFormat()) {
                case QAudioFormat::UInt8:
                    kind = SampleKind::uint8;
                    break;
                case QAudioFormat::Int32:
                    kind = SampleKind::int32;
                    break;
                case QAudioFormat::Float:
                    kind = SampleKind::float32;
                    break;
                default:
                    break;
            }
            side->source = std::make_unique<QAudioSource>(device, format);
            // The sound server hands audio over in pieces of this size: 20 ms. A tenth of a
            // second held the last words back that long, and the sound server's own latency
            // more, before the silence wait could even start. The audio thread reads nothing
            // else, so the short pieces cost no dropped audio.
            side->source->setBufferSize(format.bytesForDuration(20000));
            side->io = side->source->start();
            starting->store(false);
            if (!side->io || side->source->error() != QAudio::NoError) {
                const int error = int(side->source->error());
                side->io = nullptr;
                side->source.reset();
                fail(QStringLiteral("mic start failed: audio error %1").arg(error));
                return;
            }
            QObject::connect(
                side->io, &QIODevice::readyRead, worker, [side, link, run, native, kind, format] {
                    if (!side->io) return;
                    QByteArray data = side->io->readAll();
                    if (data.isEmpty()) return;
                    if (!native)
                        data =
                            toSpeechFormat(data, format.channelCount(), format.sampleRate(), kind);
                    QCoreApplication* application = QCoreApplication::instance();
                    if (!application) return;
                    QMetaObject::invokeMethod(
                        application,
                        [link, run, data] {
                            if (link->run == run && link->onAudio) link->onAudio(data);
                        },
                        Qt::QueuedConnection);
                });
        },
        Qt::QueuedConnection);
    return {};
}

void QtAudioCapture::stop() {
    ++state_->link->run;
    state_->link->onAudio = nullptr;
    QMetaObject::invokeMethod(
        state_->worker,
        [side = state_->side, worker = state_->worker] {
            if (side->io) QObject::disconnect(side->io, nullptr, worker, nullptr);
            side->io = nullptr;
            if (side->source) side->source->stop();
            side->source.reset();
        },
        Qt::QueuedConnection);
}

}  // namespace skimbolt
