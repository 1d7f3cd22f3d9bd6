/*
 * Loads the voice library on first use and passes the audio input calls on to the engine its entry
 * point returns. The outcome is kept for the life of the process: a failed load is not tried
 * again, and listings are then empty. Audio list jobs go to one thread of their own, also started
 * on first use.
 */
#include "platform/voice_engine.h"

#include <QLibrary>
#include <QObject>
#include <QThread>

#include "platform/paths.h"

namespace skimbolt {

namespace {

struct LoadedEngine {
    const VoiceEngine* engine = nullptr;
    QString error;
};

LoadedEngine loadEngine() {
    // Beside the executable: no environment or argument can point the program at another
    // library.
    const QString folder = Paths::programFolder();
    if (folder.isEmpty()) return {nullptr, QStringLiteral("the program's own folder is unknown")};
    const QString path = folder + QLatin1Char('/') + QLatin1String(kVoiceEngineFileName);
    // Never unloaded: its objects and threads outlive any one session.
    QLibrary library(path);
    // Symbols are bound at load, so one that is missing fails here with an error text, not in a
    // later call.
    library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!library.load()) return {nullptr, library.errorString()};
    using Entry = const VoiceEngine* (*)();
    const auto entry = reinterpret_cast<Entry>(library.resolve(kVoiceEngineEntry));
    const VoiceEngine* engine = entry ? entry() : nullptr;
    // A missing entry point, a null engine and a different version all end in the same error.
    if (!engine || engine->version != kVoiceEngineVersion)
        return {nullptr, QStringLiteral("%1 is not this build's voice module").arg(path)};
    return {engine, QString()};
}

QObject* audioListContext() {
    static QObject* const context = [] {
        auto* thread = new QThread;
        thread->setObjectName(QStringLiteral("audio-list"));
        auto* object = new QObject;
        // Moved before the thread starts, and without a parent, since Qt does not move an object
        // that has one. Neither is deleted, so jobs can be posted at any time.
        object->moveToThread(thread);
        thread->start();
        return object;
    }();
    return context;
}

}  // namespace

const VoiceEngine* voiceEngine(QString* error) {
    static const LoadedEngine loaded = loadEngine();
    // Written on success too, as an empty string.
    if (error) *error = loaded.error;
    return loaded.engine;
}

AudioInputListing audioInputListing() {
    const VoiceEngine* engine = voiceEngine();
    return engine ? engine->audioInputs() : AudioInputListing{};
}

std::vector<AudioInputInfo> listAudioInputs() {
    return audioInputListing().inputs;
}

void onAudioListThread(std::function<void()> job) {
    // Queued in order from other threads; a job posted from the audio list thread itself runs at
    // once, inside the call.
    QMetaObject::invokeMethod(audioListContext(), std::move(job));
}

void watchAudioInputs(QObject* context, std::function<void()> changed) {
    if (const VoiceEngine* engine = voiceEngine())
        engine->watchAudioInputs(context, std::move(changed));
}

}  // namespace skimbolt
