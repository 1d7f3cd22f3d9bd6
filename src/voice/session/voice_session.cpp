#include "voice/session/voice_session.h"

#include <QSet>
#include <QThreadPool>

#include "app/jump_stats.h"
#include "core/audio_input_devices.h"
#include "core/main_thread.h"
#include "core/storage_service.h"
#include "platform/linux/pocketsphinx_speech.h"
#include "platform/linux/x11_session_key_tap.h"
#include "platform/user_defaults.h"
#include "platform/workspace.h"
#include "voice/session/speech_service.h"
#include "voice/session/voice_controller.h"
#include "voice/session/voice_controller_host.h"
#include "voice/session/voice_pill_window.h"
#include "voice/understanding/voice_actions.h"
#include "voice/understanding/voice_target_index.h"

namespace skimbolt {

namespace {

AppConfiguration loadConfig() {
    return StorageService::shared().load();
}

}  // namespace

VoiceSession::VoiceSession(Clock& clock, GlobalKeyListener* listener)
    : recognizers_(std::make_unique<PocketsphinxRecognizers>(QString(), clock)),
      audio_(std::make_unique<QtAudioCapture>()),
      keyTap_(std::make_unique<X11SessionKeyTap>()) {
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
    s.buildIndex = [](std::function<void(std::vector<JumpTarget>)> deliver) {
        const auto context = VoiceTargetIndex::Context::capture();
        QThreadPool::globalInstance()->start([context, deliver = std::move(deliver)] {
            auto list = VoiceTargetIndex::shared().buildVoiceIndex(context);
            onMain([deliver, list = std::move(list)]() mutable { deliver(std::move(list)); });
        });
    };
    s.indexVocabulary = [] { return VoiceTargetIndex::shared().indexVocabulary(); };
    s.runningApplicationNames = [] {
        QStringList names;
        for (const RunningApp& app : Workspace::shared().runningApplications())
            if (!names.contains(app.name)) names << app.name;
        return names;
    };
    s.topTargets = [](int limit) { return JumpStats::shared().topTargets(limit); };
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
    s.missingSettingsPane = [this](const QString& pane) { paneNotice_.tell(pane); };
    decision_ = std::make_unique<VoiceDecisionBundle>(VoiceDecisionServices::platform(nullptr));
    s.decision = &decision_->phase();
    controller_ = std::make_unique<VoiceController>(s);
    decision_->attach(*controller_);
    VoiceController* controller = controller_.get();
    pill_ = std::make_unique<VoicePillWindow>(
        controller->model(), VoiceBar::Actions{[controller] { controller->pillCancel(); },
                                               [controller] { controller->pillConfirm(); },
                                               [controller] { controller->pillFix(); },
                                               [controller](int n) { controller->pillChoose(n); }});
    controller->setPill(pill_.get());
}

VoiceSession::~VoiceSession() = default;

void VoiceSession::setViewModel(ShortcutListViewModel* viewModel) {
    decision_->phase().services().learnAlias = VoiceDecisionServices::aliasLearner(viewModel);
}

}  // namespace skimbolt
