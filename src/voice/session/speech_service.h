#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/audio_input_devices.h"
#include "platform/lifetime_guard.h"
#include "platform/speech_recognition.h"

namespace skimbolt {

class Clock;
class Timer;
class UserDefaults;
struct AppConfiguration;

// Locales whose recogniser gave up at once with "No speech" while another heard the user:
// kept for 7 days in the user defaults so later sessions pick another variant.
class BrokenLocaleMemory {
public:
    static constexpr const char* kKey = "skBrokenSpeechLocales";
    static constexpr qint64 kLifetimeSeconds = 604800;

    BrokenLocaleMemory(UserDefaults& defaults, Clock& clock);
    // The live entries, read from the defaults on first use.
    const QSet<QString>& locales();
    void mark(const QString& identifier);

private:
    QVariantMap stored() const;

    UserDefaults& defaults_;
    Clock& clock_;
    std::optional<QSet<QString>> locales_;
};

// Turns the microphone into text: one recogniser per engine of each requested locale, all fed
// from one input, every partial and final transcript reported with its engine. Main thread.
class SpeechService {
public:
    // Each partial and final transcript with the engine that heard it.
    using ResultAction = std::function<void(const QString& engine, const SpeechResult& result)>;
    using ErrorAction = std::function<void(const QString& message)>;

    struct Services {
        Clock* clock = nullptr;
        SpeechRecognizers* recognizers = nullptr;
        AudioCapture* audio = nullptr;
        UserDefaults* defaults = nullptr;
        std::function<AppConfiguration()> loadConfig;
        // The input devices present, answered on the main thread (at once or later); empty:
        // the sound system's, listed afresh off the main thread at each request.
        using InputDevices = AudioInputDevices::Listing;
        std::function<void(std::function<void(InputDevices)>)> listInputs;
    };

    static constexpr std::chrono::milliseconds kSilenceCheckDelay{3000};
    static constexpr qint64 kInstantNoSpeechMs = 1500;

    explicit SpeechService(Services services);
    ~SpeechService();

    // Speech is authorised when a model loads, the microphone when an input device exists; the
    // devices are listed without waiting, and an answer that comes after the run was stopped or
    // another request made is dropped.
    void requestPermissions(const std::function<void(bool, const QString&)>& completion);
    void start(const QStringList& locales, const QStringList& contextualStrings,
               ResultAction onResult, ErrorAction onError);
    // Starts before the session's names are known: the microphone opens now, the engines when
    // namesReady() gives the names; what was heard meanwhile waits for them. Nothing happens
    // when the run was stopped or started anew before the names came.
    void startAwaitingNames(const QStringList& locales, ResultAction onResult, ErrorAction onError);
    void namesReady(const QStringList& contextualStrings);
    bool awaitingNames() const { return awaiting_.has_value(); }
    // The user stopped speaking: the input stops, the engines deliver their finals.
    void finish();
    // Abandons the run.
    void stop();

    int generation() const { return generation_; }
    // Engines started by the last successful start.
    int engineCount() const { return engineCount_; }
    BrokenLocaleMemory& brokenLocales() { return broken_; }

    // The locale an engine listens in ("en-US/grammar" → "en-US").
    static QString localeOfEngine(const QString& engine);

private:
    // A run whose engines wait for the session's names.
    struct Awaiting {
        QStringList locales;
        ResultAction onResult;
        int generation = 0;
        bool ended = false;  // finish() came first
        QByteArray heard;
    };

    std::vector<std::unique_ptr<SpeechRecognitionTask>> startEngines(
        const QStringList& locales, const QStringList& contextualStrings, int runGeneration,
        const ResultAction& onResult);
    // Opens the microphone; a failure's message, else empty.
    QString startInput(int runGeneration);
    void beginRun(int runGeneration, int engines, ErrorAction onError);
    void handleResult(const QString& engine, int runGeneration, const SpeechResult& result,
                      const ResultAction& onResult);
    void handleError(const QString& engine, int runGeneration, const QString& message);
    // A failure of the microphone found after the session began.
    void micFailed(int runGeneration, const QString& message);
    void noteEngineHeard(const QString& engine, int runGeneration);
    void noteNoSpeech(const QString& engine, const QString& message, int runGeneration);
    void finishAllSilent(int runGeneration);
    void appendAudio(const QByteArray& samples);
    void checkSilence(int runGeneration);
    void markLocaleBroken(const QString& engine);
    void endInput();

    Services services_;
    BrokenLocaleMemory broken_;
    std::vector<std::unique_ptr<SpeechRecognitionTask>> tasks_;
    std::optional<Awaiting> awaiting_;
    std::unique_ptr<Timer> silenceCheck_;
    int live_ = 0;
    int generation_ = 0;
    int engineCount_ = 0;
    bool sawResult_ = false;
    bool inputRunning_ = false;
    float peakLevel_ = 0;
    ErrorAction errorSink_;
    QDateTime startedAt_;
    QSet<QString> engineSaw_;
    QSet<QString> pendingBroken_;
    // The devices the last permission request found: the chosen one is looked up there.
    std::optional<std::vector<AudioInputDevices::Device>> inputs_;
    int permissionRequest_ = 0;
    LifetimeGuard lifetime_;
};

}  // namespace skimbolt
