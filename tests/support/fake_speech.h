#pragma once

#include <QSet>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "core/audio_input_devices.h"
#include "platform/speech_recognition.h"

namespace skimbolt::testing {

// What a task received; it outlives the task, which the service may drop at any time.
struct FakeTaskRecord {
    qsizetype bytes = 0;
    bool ended = false;
    bool cancelled = false;
};

// Recognisers and a microphone driven by the test: one engine per locale, named after it (and
// a phrase engine beside it when asked for).
class FakeTask final : public SpeechRecognitionTask {
public:
    explicit FakeTask(std::shared_ptr<FakeTaskRecord> record) : record_(std::move(record)) {}
    void appendAudio(const QByteArray& samples) override { record_->bytes += samples.size(); }
    void endAudio() override { record_->ended = true; }
    void cancel() override { record_->cancelled = true; }

private:
    std::shared_ptr<FakeTaskRecord> record_;
};

class FakeRecognizers final : public SpeechRecognizers {
public:
    bool authorized() override { return speechAuthorized; }
    std::vector<Engine> start(const QString& locale, const QStringList& vocabulary,
                              const HandlerFactory& handlers) override {
        lastVocabulary = vocabulary;
        std::vector<Engine> engines;
        if (missing.contains(locale)) return engines;
        QStringList ids = {locale};
        if (withPhraseEngine) ids << locale + kPhraseEngineSuffix;
        for (const QString& id : ids) {
            auto record = std::make_shared<FakeTaskRecord>();
            auto task = std::make_unique<FakeTask>(record);
            tasks[id] = record;
            this->handlers[id] = handlers(id);
            engines.push_back({id, std::move(task)});
        }
        return engines;
    }
    void result(const QString& engine, const QString& text, bool isFinal,
                std::vector<double> conf = {}) {
        handlers.at(engine).first(SpeechResult{text, isFinal, std::move(conf)});
    }
    void error(const QString& engine, const QString& message) {
        handlers.at(engine).second(message);
    }
    bool speechAuthorized = true;
    // Each locale also gets a phrase engine ("en-US/grammar") when set.
    bool withPhraseEngine = false;
    QStringList lastVocabulary;
    QSet<QString> missing;
    std::map<QString, std::shared_ptr<FakeTaskRecord>> tasks;
    std::map<QString, std::pair<ResultHandler, ErrorHandler>> handlers;
};

class FakeAudio final : public AudioCapture {
public:
    bool selectDevice(const QString&) override { return true; }
    QString start(std::function<void(const QByteArray&)> onAudio,
                  std::function<void(const QString&)> onFailure) override {
        if (failure.isEmpty()) {
            running = true;
            feed = std::move(onAudio);
            fail = std::move(onFailure);
        }
        return failure;
    }
    void stop() override { running = false; }
    QString failure;
    bool running = false;
    std::function<void(const QByteArray&)> feed;
    // The start's failure found later, as the sound server would report it.
    std::function<void(const QString&)> fail;
};

// A device listing that answers at once: one microphone while `present()` holds, none otherwise.
inline auto microphoneListing(std::function<bool()> present) {
    return [present =
                std::move(present)](const std::function<void(AudioInputDevices::Listing)>& answer) {
        AudioInputDevices::Listing listing;
        if (present())
            listing.devices.push_back({1, QStringLiteral("mic"), QStringLiteral("Microphone")});
        answer(std::move(listing));
    };
}

}  // namespace skimbolt::testing
