/*
 * Runs voice sessions: one microphone input feeds a set of recognition tasks, and their
 * transcripts and failures go to the caller's callbacks. start() launches the engines and then
 * opens the input; startAwaitingNames() opens the input first and buffers its samples until
 * namesReady() launches the engines. finish() and stop() raise generation_, so callbacks carrying
 * an older number no longer end the input or report an error, though late transcripts still reach
 * the caller. Locales whose engine gives up early while another one hears speech are remembered in
 * the user defaults.
 */
#include "voice/session/speech_service.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <cstring>

#include "core/app_configuration.h"
#include "core/audio_input_devices.h"
#include "core/debug_log.h"
#include "platform/clock.h"
#include "platform/user_defaults.h"

namespace skimbolt {

BrokenLocaleMemory::BrokenLocaleMemory(UserDefaults& defaults, Clock& clock)
    : defaults_(defaults), clock_(clock) {}

// All or nothing: a single value that is not a number discards the whole map, and the next mark()
// then writes back only its own entry.
QVariantMap BrokenLocaleMemory::stored() const {
    const auto data = defaults_.data(QString::fromLatin1(kKey));
    if (!data) return {};
    const QJsonDocument doc = QJsonDocument::fromJson(*data);
    if (!doc.isObject()) return {};
    const QJsonObject object = doc.object();
    QVariantMap map;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isDouble()) return {};
        map.insert(it.key(), it.value().toDouble());
    }
    return map;
}

const QSet<QString>& BrokenLocaleMemory::locales() {
    if (!locales_) {
        locales_.emplace();
        // With now at 1000000 s the cutoff is 395200, and an entry stamped exactly 395200 has
        // already expired. Expired entries are skipped here, not deleted from the defaults.
        const double cutoff = double(clock_.now().toSecsSinceEpoch() - kLifetimeSeconds);
        const QVariantMap map = stored();
        for (auto it = map.begin(); it != map.end(); ++it)
            if (it.value().toDouble() > cutoff) locales_->insert(it.key());
    }
    return *locales_;
}

void BrokenLocaleMemory::mark(const QString& identifier) {
    // The locales() call also fills locales_, which the next line dereferences. It is skipped only
    // for en-US, which returns at once and is never marked.
    if (identifier == QLatin1String("en-US") || locales().contains(identifier)) return;
    locales_->insert(identifier);
    QVariantMap map = stored();
    // Stored as seconds with a fraction, the unit locales() compares with: 1500 ms becomes 1.5.
    map.insert(identifier, double(clock_.now().toMSecsSinceEpoch()) / 1000.0);
    defaults_.setData(
        QString::fromLatin1(kKey),
        QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
    debugLog(QStringLiteral("voice: locale %1 marked broken (instant no-speech) - next session "
                            "tries another variant")
                 .arg(identifier));
}

// broken_ is built from the pointers inside services_, so services_ must stay declared before it,
// and the defaults and clock pointers must not be null.
SpeechService::SpeechService(Services services)
    : services_(std::move(services)), broken_(*services_.defaults, *services_.clock) {
    startedAt_ = services_.clock->now();
}

SpeechService::~SpeechService() {
    // Ended before the tasks and the input are stopped, so a callback set off by that finds the
    // guard dead and leaves this object alone.
    lifetime_.end();
    for (auto& task : tasks_) task->cancel();
    if (inputRunning_) services_.audio->stop();
}

QString SpeechService::localeOfEngine(const QString& engine) {
    return engine.section(QLatin1Char('/'), 0, 0);
}

void SpeechService::requestPermissions(
    const std::function<void(bool, const QString&)>& completion) {
    // A newer request or stop() raises the number; an answer holding the older one is dropped
    // without calling its completion.
    const int request = ++permissionRequest_;
    if (!services_.recognizers->authorized()) {
        completion(false, QStringLiteral("speech recognition not authorized"));
        return;
    }
    const LifetimeGuard::Watch alive = lifetime_.watch();
    auto answer = [this, alive, request, completion](Services::InputDevices listing) {
        if (!alive.alive()) return;
        if (request != permissionRequest_) {
            debugLog(
                QStringLiteral("voice: microphone listing came after its session ended - "
                               "ignored"));
            return;
        }
        // Kept even when the request is then refused, because startInput() looks the chosen
        // microphone up in this list.
        inputs_ = std::move(listing.devices);
        if (!listing.soundServerRunning) {
            completion(false,
                       QStringLiteral("microphone unavailable - the sound server is not running"));
            return;
        }
        if (inputs_->empty()) {
            completion(false, QStringLiteral("microphone unavailable - no microphone"));
            return;
        }
        completion(true, QString());
    };
    if (services_.listInputs)
        services_.listInputs(std::move(answer));
    else
        AudioInputDevices::listingLater(std::move(answer));
}

// The flag makes this harmless to repeat: finish(), stop() and the last engine's end may each come
// here for the same run.
void SpeechService::endInput() {
    if (inputRunning_) services_.audio->stop();
    inputRunning_ = false;
}

// The handlers carry runGeneration, which becomes generation_ only in beginRun(). Engines that
// came without a task are left out, so the size of the result is the number to count down from.
std::vector<std::unique_ptr<SpeechRecognitionTask>> SpeechService::startEngines(
    const QStringList& locales, const QStringList& contextualStrings, int runGeneration,
    const ResultAction& onResult) {
    const LifetimeGuard::Watch alive = lifetime_.watch();
    const auto handlers = [this, alive, runGeneration, onResult](const QString& engine) {
        SpeechRecognizers::ResultHandler result = [this, alive, runGeneration, engine,
                                                   onResult](const SpeechResult& r) {
            if (alive.alive()) handleResult(engine, runGeneration, r, onResult);
        };
        SpeechRecognizers::ErrorHandler error = [this, alive, runGeneration,
                                                 engine](const QString& message) {
            if (alive.alive()) handleError(engine, runGeneration, message);
        };
        return std::make_pair(result, error);
    };
    std::vector<std::unique_ptr<SpeechRecognitionTask>> started;
    for (const QString& locale : locales)
        for (auto& engine : services_.recognizers->start(locale, contextualStrings, handlers))
            if (engine.task) started.push_back(std::move(engine.task));
    return started;
}

QString SpeechService::startInput(int runGeneration) {
    const AppConfiguration config = services_.loadConfig();
    if (config.voiceInputDeviceUID && !config.voiceInputDeviceUID->isEmpty()) {
        const AudioInputDevices::Device* device = nullptr;
        // Without an earlier requestPermissions() answer there is no list, so a configured
        // microphone counts as absent and the default is used.
        if (inputs_)
            for (const AudioInputDevices::Device& present : *inputs_)
                if (present.uid == *config.voiceInputDeviceUID) {
                    device = &present;
                    break;
                }
        if (!device) {
            debugLog(QStringLiteral("voice: chosen mic not present - using default"));
        } else {
            const bool set = services_.audio->selectDevice(device->uid);
            debugLog(QStringLiteral("voice: input device '%1' → %2")
                         .arg(device->name,
                              set ? QStringLiteral("set") : QStringLiteral("FAILED, default")));
        }
    }
    const LifetimeGuard::Watch alive = lifetime_.watch();
    return services_.audio->start(
        [this, alive](const QByteArray& samples) {
            if (alive.alive()) appendAudio(samples);
        },
        [this, alive, runGeneration](const QString& message) {
            if (alive.alive()) micFailed(runGeneration, message);
        });
}

// Called only once the input is open, since it sets inputRunning_ and makes runGeneration the
// current one. Everything noted about the previous run is reset here.
void SpeechService::beginRun(int runGeneration, int engines, ErrorAction onError) {
    inputRunning_ = true;
    engineCount_ = engines;
    live_ = engineCount_;
    sawResult_ = false;
    engineSaw_.clear();
    pendingBroken_.clear();
    startedAt_ = services_.clock->now();
    peakLevel_ = 0;
    errorSink_ = std::move(onError);
    generation_ = runGeneration;
    silenceCheck_ = services_.clock->createTimer();
    silenceCheck_->start(kSilenceCheckDelay, false,
                         [this, runGeneration] { checkSilence(runGeneration); });
}

// finish() raises the generation first: from 4 it goes to 5, and this run takes 6 if it succeeds.
// Engines come before the microphone, so when none starts there is no input to close.
void SpeechService::start(const QStringList& locales, const QStringList& contextualStrings,
                          ResultAction onResult, ErrorAction onError) {
    finish();
    tasks_.clear();
    awaiting_.reset();
    live_ = 0;
    const int runGeneration = generation_ + 1;
    std::vector<std::unique_ptr<SpeechRecognitionTask>> started =
        startEngines(locales, contextualStrings, runGeneration, onResult);
    if (started.empty()) {
        onError(QStringLiteral("recognizer unavailable"));
        return;
    }
    const QString failure = startInput(runGeneration);
    if (!failure.isEmpty()) {
        // The engines are already running when the microphone fails, so they are cancelled here;
        // tasks_ does not hold them yet.
        for (auto& task : started) task->cancel();
        onError(failure);
        return;
    }
    beginRun(runGeneration, int(started.size()), std::move(onError));
    tasks_ = std::move(started);
}

void SpeechService::startAwaitingNames(const QStringList& locales, ResultAction onResult,
                                       ErrorAction onError) {
    finish();
    tasks_.clear();
    awaiting_.reset();
    live_ = 0;
    const int runGeneration = generation_ + 1;
    const QString failure = startInput(runGeneration);
    if (!failure.isEmpty()) {
        onError(failure);
        return;
    }
    // Set only after the input opened, so after a failure namesReady() finds nothing to do. The
    // run begins with 0 engines, and namesReady() fills in the count.
    awaiting_ = Awaiting{locales, std::move(onResult), runGeneration, false, {}};
    beginRun(runGeneration, 0, std::move(onError));
}

void SpeechService::namesReady(const QStringList& contextualStrings) {
    if (!awaiting_) return;
    // Moved out and reset before the engines start, so each run gets its names once and later
    // samples go to the tasks, not the buffer.
    Awaiting run = std::move(*awaiting_);
    awaiting_.reset();
    std::vector<std::unique_ptr<SpeechRecognitionTask>> started =
        startEngines(run.locales, contextualStrings, run.generation, run.onResult);
    if (started.empty()) {
        endInput();
        if (errorSink_ && generation_ == run.generation)
            errorSink_(QStringLiteral("recognizer unavailable"));
        return;
    }
    // Replays what was heard before the engines existed. If finish() came first, the audio is
    // ended at once, and the engines can still deliver finals for the buffered speech.
    for (auto& task : started) {
        if (!run.heard.isEmpty()) task->appendAudio(run.heard);
        if (run.ended) task->endAudio();
    }
    // After finish() the numbers differ, and the counts stay as they were: the input is already
    // closed, so no countdown is needed.
    if (generation_ == run.generation) {
        engineCount_ = int(started.size());
        live_ = engineCount_;
    }
    tasks_ = std::move(started);
}

void SpeechService::appendAudio(const QByteArray& samples) {
    if (awaiting_) awaiting_->heard += samples;
    for (auto& task : tasks_) task->appendAudio(samples);
    const auto* data = reinterpret_cast<const int16_t*>(samples.constData());
    const qsizetype count = samples.size() / qsizetype(sizeof(int16_t));
    // Looks at every 32nd sample, enough for a rough peak. A sample of 16384 gives a level of 0.5.
    for (qsizetype i = 0; i < count; i += 32) {
        const float level = std::abs(float(data[i])) / 32768.0f;
        if (level > peakLevel_) peakLevel_ = level;
    }
}

void SpeechService::checkSilence(int runGeneration) {
    // The limit lies between sample values 32 (about 0.00098, silent) and 33 (about 0.00101,
    // heard). This only logs; the run goes on.
    if (generation_ != runGeneration || peakLevel_ >= 0.001f) return;
    debugLog(QStringLiteral("voice: mic delivering SILENCE after 3s (peak %1) - input device dead?")
                 .arg(double(peakLevel_)));
}

void SpeechService::handleResult(const QString& engine, int runGeneration,
                                 const SpeechResult& result, const ResultAction& onResult) {
    sawResult_ = sawResult_ || generation_ == runGeneration;
    noteEngineHeard(engine, runGeneration);
    // No generation test: finals after finish() still count, and the caller guards with its
    // own run token.
    onResult(engine, result);
    // onResult may have stopped or restarted the run; finishAllSilent() compares the generation
    // again, so the new run's count is not lowered.
    if (result.isFinal) finishAllSilent(runGeneration);
}

void SpeechService::handleError(const QString& engine, int runGeneration, const QString& message) {
    debugLog(QStringLiteral("voice: engine %1 error: %2").arg(engine, message));
    noteNoSpeech(engine, message, runGeneration);
    finishAllSilent(runGeneration);
}

void SpeechService::noteEngineHeard(const QString& engine, int runGeneration) {
    engineSaw_.insert(engine);
    if (generation_ != runGeneration) return;
    // One engine hearing speech shows that the user did speak, so the others that gave up early
    // are now marked broken. The engine that heard is spared even if it was pending itself.
    for (const QString& pending : std::as_const(pendingBroken_))
        if (pending != engine) markLocaleBroken(pending);
    pendingBroken_.clear();
}

void SpeechService::noteNoSpeech(const QString& engine, const QString& message, int runGeneration) {
    if (generation_ != runGeneration || !message.contains(QLatin1String("No speech"))) return;
    // An error 1499 ms after the start counts as instant, one at 1500 ms does not.
    if (startedAt_.msecsTo(services_.clock->now()) >= kInstantNoSpeechMs) return;
    if (engineSaw_.contains(engine)) return;
    // While no engine has heard anything the user may simply be silent, so the verdict waits. If
    // en-GB fails at 400 ms and en-US hears speech later, noteEngineHeard() marks en-GB.
    if (engineSaw_.isEmpty())
        pendingBroken_.insert(engine);
    else
        markLocaleBroken(engine);
}

void SpeechService::markLocaleBroken(const QString& engine) {
    broken_.mark(localeOfEngine(engine));
}

void SpeechService::finishAllSilent(int runGeneration) {
    if (generation_ != runGeneration) return;
    // With two engines the first end leaves 1 and returns; the second leaves 0 and closes the
    // input. The error follows only if no engine gave a result.
    if (--live_ >= 1) return;
    endInput();
    if (!sawResult_ && errorSink_)
        errorSink_(QStringLiteral("all recognizers ended without hearing anything"));
}

void SpeechService::micFailed(int runGeneration, const QString& message) {
    // The sound server said no after the session began: the session hears of it as of a
    // failure at the start.
    if (generation_ != runGeneration) return;
    debugLog(QStringLiteral("voice: %1").arg(message));
    // Copied because the callback may start a new run, which replaces errorSink_ while the old one
    // is still executing. stop() comes first, so the caller hears of a run already abandoned.
    ErrorAction sink = errorSink_;
    stop();
    if (sink) sink(message);
}

// The tasks and a waiting run are kept, not dropped, so finals can still arrive; the raised
// generation keeps those late events from closing a newer run's input.
void SpeechService::finish() {
    ++generation_;
    if (awaiting_) awaiting_->ended = true;
    for (auto& task : tasks_) task->endAudio();
    endInput();
}

void SpeechService::stop() {
    ++generation_;
    // Also drops a microphone listing still under way, so a stopped session's completion is not
    // called later.
    ++permissionRequest_;
    awaiting_.reset();
    for (auto& task : tasks_) task->cancel();
    tasks_.clear();
    live_ = 0;
    endInput();
}

}  // namespace skimbolt
