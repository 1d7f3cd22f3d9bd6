#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "core/app_configuration.h"
#include "core/voice_service.h"
#include "platform/lifetime_guard.h"
#include "voice/session/recognition_locale_choice.h"
#include "voice/session/voice_decision.h"
#include "voice/session/voice_model.h"
#include "voice/session/voice_session_rules.h"
#include "voice/understanding/voice_target_index.h"

namespace skimbolt {

class Clock;
class GlobalKeyListener;
class RightCommandDoubleTap;
class SessionKeyTap;
class SpeechService;
class Timer;

// The window that shows the pill; the controller only orders it in and out.
class VoicePillSurface {
public:
    virtual ~VoicePillSurface() = default;
    // Sizes, places on the screen under the mouse and shows it, without taking the focus.
    // Returns where it went: "x,y visible=true screen=NAME".
    virtual QString show() = 0;
    // Follows the content's width while visible.
    virtual void resize() = 0;
    virtual void hide() = 0;
    virtual bool isVisible() const = 0;
};

// The one voice session: the trigger and hot key toggle it; it shows the pill, listens,
// ends the utterance on silence, the trigger or Return, waits for the index and the last
// finals, and hands the transcript to the decision phase. Main thread only.
class VoiceController final : public QObject, public VoiceService, public VoiceDecisionHost {
    Q_OBJECT
public:
    struct Services {
        Clock* clock = nullptr;
        SpeechService* speech = nullptr;
        SessionKeyTap* keyTap = nullptr;        // null: no keys are taken
        GlobalKeyListener* listener = nullptr;  // for the double tap; null: no gesture
        VoicePillSurface* pill = nullptr;
        VoiceDecision* decision = nullptr;  // null: SimpleVoiceDecision
        std::function<AppConfiguration()> loadConfig;
        std::function<LocaleEnvironment(const QSet<QString>& broken)> localeEnvironment;
        // Builds the voice index away from the main thread and hands it back on it.
        std::function<void(std::function<void(std::vector<JumpTarget>)> deliver)> buildIndex;
        std::function<QStringList()> indexVocabulary;  // of the previous build
        std::function<QStringList()> runningApplicationNames;
        std::function<QStringList(int limit)> topTargets;
        // The files of the everyday folders by the names one says, of the last index build.
        std::function<QStringList()> fileNames;
        std::function<QHash<QString, int>()> usage;  // lower-cased title → jumps
        std::function<void(const QString& outcome)> sendOutcome;
        std::function<void(int number)> switchToSpace;
        // How many desktops there are, as the last index build read it; nothing when unknown.
        std::function<std::optional<int>()> desktopCount;
        std::function<void(const QString& title)> recordVoiceJump;
        // A settings pane this desktop does not have ("Microphone", "Speech Recognition").
        std::function<void(const QString& pane)> missingSettingsPane;
    };

    static constexpr int kVocabularyLimit = 240;
    static constexpr int kTopTargets = 30;
    static constexpr int kFileNames = 30;
    static constexpr int kIndexVocabularyLimit = 180;
    // The longest the engines wait for this session's names before they take the last ones.
    static constexpr std::chrono::milliseconds kNamesWait{1500};
    // How long the pill shows an unsure result while an engine's final is still to come.
    static constexpr std::chrono::milliseconds kLateFinalWait{4000};
    // How long after the end of speech a sure phrase final waits for the general engine's,
    // which may have heard something else: within the 300 ms a decision is due in, with room
    // for a busy main thread.
    static constexpr std::chrono::milliseconds kFinalsGrace{280};

    explicit VoiceController(Services services, QObject* parent = nullptr);
    ~VoiceController() override;

    // VoiceService
    void toggle() override;
    void armGesture(VoiceTrigger trigger) override;

    void startSession();
    void finalizeUtterance();
    void decideUtterance();
    void cancelSession(const QString& reason);
    void handleRecognition(int token, const QString& engine, const SpeechResult& result);
    void handleKey(uint16_t keyCode, uint32_t modifiers, const QString& character);

    // The pill's controls.
    void pillCancel() { cancelSession(QStringLiteral("tap ✕")); }
    void pillConfirm();
    void pillFix();
    void pillChoose(int n);
    void setPill(VoicePillSurface* pill) { services_.pill = pill; }
    // Shows the pill with a fixed transcript so its look can be judged: theme 0 light, 1 dark,
    // 2 brand, 3 the configured one; closes 8 s later, replacing any pending close.
    void voiceBarPreview(const QString& transcript, unsigned themeChoice, bool noMatch);

    // VoiceDecisionHost
    VoiceModel& model() override { return model_; }
    const std::vector<JumpTarget>& index() const override { return index_; }
    const std::vector<VocabAlias>& aliases() const override { return aliases_; }
    const VoiceUtterance& utterance() const override { return utterance_; }
    void scheduleClose(double seconds) override;
    void sendVoiceOutcome(const QString& outcome) override;
    void recordVoiceJump(const QString& title) override;
    void showPill() override;
    void resizePill() override;

    // For the picker and the correction mode: their time-outs take the close timer's slot,
    // a spoken choice listens in the session's locale, and a learned alias counts at once.
    void scheduleTimeout(double seconds, const QString& reason);
    void stopCloseTimer();
    void setAliases(std::vector<VocabAlias> aliases) { aliases_ = std::move(aliases); }
    void startChoiceSpeech(const QStringList& hints,
                           std::function<void(const QString& text, bool isFinal)> onResult,
                           std::function<void(const QString& message)> onError);
    void stopSpeech();
    Clock& clock() const { return *services_.clock; }

    // The decision phase's modes; it sets them, the key routing and the trigger read them.
    bool listening() const { return listening_; }
    bool choosing = false;
    bool confirming = false;
    bool fixing = false;
    bool collectingFinals() const { return collectingFinals_; }
    int runToken() const { return runToken_; }
    QStringList lastVocabulary() const { return lastVocabulary_; }
    VoiceSessionRules::KeyMode keyMode() const;
    // Takes the keys of the current mode: three keys while listening, else the keyboard.
    void installKeyTap();
    void removeKeyTap();
    RightCommandDoubleTap* gesture() const { return gesture_.get(); }

private:
    // The desktop's answer to installKeyTap(), when it refused some or all of the keys.
    void keysRefused(const QStringList& keys);
    void handleAuthorization(bool granted, const QString& message);
    void beginListening();
    void handleIndexBuilt(int token, std::vector<JumpTarget> list);
    // Hands the session's names to the engines that wait for them.
    void giveNames();
    // The desktops the session may name: as many as there are, all nine when unknown.
    int desktopCount() const;
    void handleSpeechError(const QString& message);
    void checkNoInput(int token);
    void previewPartial(const QString& text);
    void restartSilenceTimer();
    void onIndexWaitTimeout();
    void hidePill();
    void rebuildUsageMap();
    QStringList vocabulary(const AppConfiguration& config, const QString& locale) const;
    // Runs `work` after `ms` unless the controller is gone by then.
    void later(int ms, std::function<void()> work);

    Services services_;
    SimpleVoiceDecision simpleDecision_;
    VoiceModel model_;
    std::unique_ptr<RightCommandDoubleTap> gesture_;
    std::unique_ptr<Timer> silenceTimer_;
    std::unique_ptr<Timer> finalsTimer_;
    std::unique_ptr<Timer> closeTimer_;
    LifetimeGuard lifetime_;

    bool listening_ = false;
    bool collectingFinals_ = false;
    bool unsure_ = false;     // decided unsure while a final was missing
    bool graceOver_ = false;  // the general engine's while to refuse a phrase final is over
    bool indexReady_ = true;
    std::function<void()> pendingIndexWork_;
    std::vector<JumpTarget> index_;
    std::vector<VocabAlias> aliases_;
    VoiceUtterance utterance_;
    int expectedFinals_ = 0;
    int runToken_ = 0;
    QStringList lastVocabulary_;
    QString locale_;
    QDateTime lastWordsAt_;  // when a partial last changed
    QDateTime endedAt_;      // when the utterance ended
};

// The one-line outcome report of a session ("/voice.php?o=…&id=…&l=…"), unless crash reports
// are off or there is no install identifier.
void sendVoiceOutcome(const QString& outcome, const AppConfiguration& config);

}  // namespace skimbolt
