/*
 * Builds the parts of a voice session and connects them to the program's shared services. Audio
 * and recognizers feed the speech service, the controller uses that together with the key tap and
 * the decision phase, and the pill shows the controller's model and sends its clicks back to the
 * controller. The voice module is loaded on first need rather than at construction, through two
 * small wrappers. Most links are raw pointers, so the order of creation matters, and so does the
 * order of the members, which are destroyed last to first.
 */
#include "voice/session/voice_session.h"

#include <QSet>
#include <QThreadPool>

#include "app/jump_stats.h"
#include "core/audio_input_devices.h"
#include "core/debug_log.h"
#include "core/storage_service.h"
#include "platform/main_thread.h"
#include "platform/paths.h"
#include "platform/pointer_location.h"
#include "platform/session_key_tap.h"
#include "platform/user_defaults.h"
#include "platform/voice_engine.h"
#include "platform/window_list.h"
#include "platform/workspace.h"
#include "voice/session/speech_service.h"
#include "voice/session/voice_controller.h"
#include "voice/session/voice_controller_host.h"
#include "voice/session/voice_pill_window.h"
#include "voice/understanding/file_search.h"
#include "voice/understanding/voice_actions.h"
#include "voice/understanding/voice_target_index.h"

namespace skimbolt {

namespace {

AppConfiguration loadConfig() {
    return StorageService::shared().load();
}

// The voice module, loaded by the first session that asks for it. Without it voice is
// unavailable, said once in the log.
const VoiceEngine* sessionVoiceEngine() {
    // Remembers only that the message was logged; a later call still asks for the engine again.
    static bool told = false;
    QString error;
    const VoiceEngine* engine = voiceEngine(&error);
    if (!engine && !told) {
        told = true;
        debugLog(QStringLiteral("voice: the voice module did not load (%1) - voice unavailable")
                     .arg(error));
    }
    return engine;
}

// The decoders of the voice module, made when the first session starts.
class ModuleRecognizers final : public SpeechRecognizers {
public:
    explicit ModuleRecognizers(Clock& clock) : clock_(clock) {}

    // The order of the test matters: inner_ is null until loaded() has succeeded.
    bool authorized() override { return loaded() && inner_->authorized(); }
    std::vector<Engine> start(const QString& locale, const QStringList& vocabulary,
                              const HandlerFactory& handlers) override {
        if (!loaded()) return {};
        return inner_->start(locale, vocabulary, handlers);
    }

private:
    // Creates the recognizers once and keeps them. While the module is missing inner_ stays null,
    // so the next call tries again.
    bool loaded() {
        if (!inner_)
            if (const VoiceEngine* engine = sessionVoiceEngine())
                inner_ = engine->makeRecognizers(clock_);
        return inner_ != nullptr;
    }

    Clock& clock_;
    std::unique_ptr<SpeechRecognizers> inner_;
};

// The microphone of the voice module, opened when the first session selects or starts it.
class ModuleAudioCapture final : public AudioCapture {
public:
    bool selectDevice(const QString& uid) override { return loaded() && inner_->selectDevice(uid); }
    QString start(std::function<void(const QByteArray&)> onAudio,
                  std::function<void(const QString&)> onFailure) override {
        // This failure is reported through the returned text; onFailure is not called.
        if (!loaded()) return QStringLiteral("mic start failed: the voice module did not load");
        return inner_->start(std::move(onAudio), std::move(onFailure));
    }
    // Does not call loaded(), so stopping a microphone that was never started does not load the
    // module.
    void stop() override {
        if (inner_) inner_->stop();
    }

private:
    bool loaded() {
        if (!inner_)
            if (const VoiceEngine* engine = sessionVoiceEngine())
                inner_ = engine->makeAudioCapture();
        return inner_ != nullptr;
    }

    std::unique_ptr<AudioCapture> inner_;
};

}  // namespace

VoiceSession::VoiceSession(Clock& clock, GlobalKeyListener* listener)
    : paneNotice_([] { return voiceEngine() != nullptr; }),
      recognizers_(std::make_unique<ModuleRecognizers>(clock)),
      audio_(std::make_unique<ModuleAudioCapture>()),
      keyTap_(SessionKeyTap::create()) {
    // The service borrows the recognizers and the audio, which are declared before it and so
    // outlive it. loadConfig is passed as a function, so the settings are asked for when needed
    // instead of being fixed at launch.
    speech_ = std::make_unique<SpeechService>(SpeechService::Services{
        &clock, recognizers_.get(), audio_.get(), &UserDefaults::standard(), &loadConfig, {}});

    VoiceController::Services s;
    s.clock = &clock;
    s.speech = speech_.get();
    s.keyTap = keyTap_.get();
    s.listener = listener;
    s.loadConfig = &loadConfig;
    s.localeEnvironment = [](const QSet<QString>& broken) {
        return LocaleEnvironment::current(broken);
    };
    // Read with the index: the desktops a session may name.
    auto desktops = std::make_shared<int>(0);
    // The context and the desktop count are read on the calling thread; the slow file search and
    // index building run in the thread pool. The result returns through onMain, so deliver runs on
    // the main thread. File names are learned before that, so fileNames can offer them once the
    // index arrives.
    s.buildIndex = [desktops](std::function<void(std::vector<JumpTarget>)> deliver) {
        const auto context = VoiceTargetIndex::Context::capture();
        *desktops = WindowList::desktopCount().value_or(0);
        QThreadPool::globalInstance()->start([context, deliver = std::move(deliver)] {
            FileSearch::learnNamesToHear(Paths::home(), VoiceController::kFileNames);
            auto list = VoiceTargetIndex::shared().buildVoiceIndex(context);
            // The lambda is mutable so that the list can be moved out of it; in a const one
            // std::move would copy.
            onMain([deliver, list = std::move(list)]() mutable { deliver(std::move(list)); });
        });
    };
    s.indexVocabulary = [] { return VoiceTargetIndex::shared().indexVocabulary(); };
    // Several running applications with the same name give one entry.
    s.runningApplicationNames = [] {
        QStringList names;
        for (const RunningApp& app : Workspace::shared().runningApplications())
            if (!names.contains(app.name)) names << app.name;
        return names;
    };
    s.topTargets = [](int limit) { return JumpStats::shared().topTargets(limit); };
    s.fileNames = [] { return FileSearch::namesToHear(); };
    s.usage = [] {
        QHash<QString, int> usage;
        for (const auto& [name, count] : JumpStats::shared().store().byTarget)
            usage[name] += int(count);
        return usage;
    };
    s.sendOutcome = [](const QString& outcome) { sendVoiceOutcome(outcome, loadConfig()); };
    s.recordVoiceJump = [](const QString& title) {
        JumpStats::shared().record(JumpStats::Kind::voice, title);
    };
    s.switchToSpace = [](int number) { VoiceActions::shared().switchToSpace(number); };
    // Zero means that the count is not known, either because no index was requested yet or because
    // the window list gave none, and is passed on as no value.
    s.desktopCount = [desktops]() -> std::optional<int> {
        const int count = *desktops;
        return count > 0 ? std::optional<int>(count) : std::nullopt;
    };
    // Capturing this is sound because the controller is declared last and destroyed first, while
    // paneNotice_ still exists.
    s.missingSettingsPane = [this](const QString& pane) { paneNotice_.tell(pane); };
    // The decision and the controller need each other: the phase must exist before the
    // controller's services are complete, and attach gives it the controller afterwards.
    decision_ = std::make_unique<VoiceDecisionBundle>(VoiceDecisionServices::platform(nullptr));
    s.decision = &decision_->phase();
    controller_ = std::make_unique<VoiceController>(s);
    decision_->attach(*controller_);
    VoiceController* controller = controller_.get();
    // Made after the controller, whose model it displays; setPill then closes the circle.
    pill_ = std::make_unique<VoicePillWindow>(
        controller->model(),
        VoiceBar::Actions{[controller] { controller->pillCancel(); },
                          [controller] { controller->pillConfirm(); },
                          [controller] { controller->pillFix(); },
                          [controller](int n) { controller->pillChoose(n); }},
        &PointerLocation::system());
    // Its window is made now, at launch: making one waits for the X server several times.
    pill_->winId();
    controller->setPill(pill_.get());
}

// Defined here because the header only declares the owned types, and unique_ptr needs them
// complete to delete them.
VoiceSession::~VoiceSession() = default;

// Replaces the alias learner inside the existing decision phase, so it can be called at any time
// after construction.
void VoiceSession::setViewModel(ShortcutListViewModel* viewModel) {
    decision_->phase().services().learnAlias = VoiceDecisionServices::aliasLearner(viewModel);
}

}  // namespace skimbolt
