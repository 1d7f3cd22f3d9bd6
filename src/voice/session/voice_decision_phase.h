#pragma once

#include <QString>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/vocab_alias.h"
#include "platform/lifetime_guard.h"
#include "platform/running_app.h"
#include "voice/session/voice_decision.h"
#include "voice/session/voice_decision_rules.h"
#include "voice/session/voice_session_host.h"
#include "voice/understanding/jump_target.h"
#include "voice/understanding/messaging_router.h"
#include "voice/understanding/voice_actions.h"
#include "voice/understanding/voice_command.h"

namespace skimbolt {

class ShortcutListViewModel;

// The desktop the decision acts on.
struct VoiceDecisionServices {
    std::function<std::optional<RunningApp>()> frontmost;
    // Applications with a window, in the desktop's order.
    std::function<std::vector<RunningApp>()> runningApps;
    // The focus history: the application in front before the current one, then older ones.
    std::function<std::optional<RunningApp>()> previousApp;
    std::function<std::vector<RunningApp>()> history;
    std::function<bool(const RunningApp&)> isTerminated;
    // Whether the application shows a window now; nothing when that cannot be read.
    std::function<std::optional<bool>(const RunningApp&)> hasWindowOnScreen;
    // Restores and raises the application's windows.
    std::function<void(const RunningApp&)> activate;
    // The next window of the application in front.
    std::function<void()> nextWindow;
    std::function<void(VoiceCommand::WinVerb)> performWindowVerb;
    // Whether the application the target belongs to is the one in front.
    std::function<bool(const JumpTarget&)> targetInFront;
    // Shows the file selected in the file manager.
    std::function<void(const QString& path)> reveal;
    std::function<std::vector<JumpTarget>(const QString& phrase, int limit)> searchFiles;
    // The files' names given to the phrase engine this session.
    std::function<QStringList()> fileNames;
    // Stores a learned alias through the configuration's owner; answers the stored aliases,
    // or nothing when it could not be stored.
    std::function<std::optional<std::vector<VocabAlias>>(const QString& heard,
                                                         const QString& canonical)>
        learnAlias;
    std::function<VoiceActions::MoveResult(const QString& file, const QString& folder)> moveFile;
    // Opens the person in the messaging application, with the message to send.
    std::function<void(const MessagingRouter::App&, const ContactsLookup::Person&,
                       const std::optional<QString>& message)>
        openPerson;

    // The program's workspace, focus tracker, opener and statistics, and the view model that
    // owns the configuration.
    static VoiceDecisionServices platform(ShortcutListViewModel* viewModel);
    // Learns through the view model, which saves and announces the configuration; nothing
    // once the view model is gone.
    static decltype(learnAlias) aliasLearner(ShortcutListViewModel* viewModel);
};

// The end of a voice session: the decision on the transcript and its outcome, the picker with
// its spoken, keyed or clicked choice, the correction that learns an alias and the confirmed
// file move. State of the session lives in the host; this keeps what only these steps use.
// Main thread only.
class VoiceDecisionPhase final : public VoiceDecision {
public:
    // Close delays of the outcomes.
    static constexpr std::chrono::milliseconds kCloseBack{500};
    static constexpr std::chrono::milliseconds kCloseNoBack{1200};
    static constexpr std::chrono::milliseconds kCloseAppWindow{600};
    static constexpr std::chrono::milliseconds kCloseMissWithFix{3400};
    static constexpr std::chrono::milliseconds kCloseNoTargets{1600};
    static constexpr std::chrono::milliseconds kCloseBelowFloor{1400};
    static constexpr std::chrono::milliseconds kCloseJumpWithFix{2200};
    static constexpr std::chrono::milliseconds kCloseJump{500};
    static constexpr std::chrono::milliseconds kCloseReveal{600};
    static constexpr std::chrono::milliseconds kCloseWithVerb{900};
    static constexpr std::chrono::milliseconds kVerbDelay{500};
    // The picker.
    static constexpr int kMaxChoices = 4;
    static constexpr std::chrono::milliseconds kChoiceListenDelay{350};
    static constexpr std::chrono::milliseconds kChoiceMicRelease{8000};
    static constexpr std::chrono::milliseconds kChoiceRetryDelay{500};
    static constexpr std::chrono::milliseconds kPickDelay{180};
    static constexpr std::chrono::milliseconds kChooseTimeout{12000};
    static constexpr std::chrono::milliseconds kClosePerson{1000};
    // The correction and the move.
    static constexpr std::chrono::milliseconds kFixTimeout{15000};
    static constexpr std::chrono::milliseconds kCloseAfterFix{600};
    static constexpr std::chrono::milliseconds kCloseMoved{800};
    static constexpr std::chrono::milliseconds kCloseMoveFailed{1800};

    VoiceDecisionPhase(VoiceSessionHost& host, VoiceDecisionServices services);
    ~VoiceDecisionPhase() override;
    VoiceDecisionServices& services() { return services_; }

    // VoiceDecision
    QString pickBestTranscript(const VoiceDecisionHost& host) override;
    bool canDecideEarly(const VoiceDecisionHost& host) override;
    void resolveAndAct(const QString& text, VoiceDecisionHost&) override { resolveAndAct(text); }
    void handleKey(const VoiceSessionRules::KeyRoute& route, VoiceDecisionHost&) override;

    // The decision on a transcript that is not empty and names no desktop.
    void resolveAndAct(const QString& transcript);
    // `phrase` empty: no correction is offered afterwards.
    void performJump(const JumpTarget& target, std::optional<VoiceCommand::WinVerb> verb,
                     bool reveal, const QString& heard, const QString& phrase);

    // The picker.
    void presentChoices(std::vector<JumpTarget> targets, std::optional<VoiceCommand::WinVerb> verb,
                        bool reveal, const QString& heard);
    void listenForChoice(int attempt);
    void handleChoiceSpeech(int token, const QString& text, bool isFinal);
    void handleChoiceError(int token, int attempt, const QString& message);
    void releaseChoiceMic(int token);
    void pickChoice(int index);
    void moveChoiceHighlight(int delta);
    void chipClicked(int index);
    void chooseOption();
    int choiceIndex() const { return choiceIndex_; }
    const std::vector<JumpTarget>& choiceTargets() const { return choiceTargets_; }
    // Clears the picker's targets, verb and reveal flag.
    void abandonChoice();
    // Offers persons of a messaging application in place of targets. Nothing in the session
    // offers persons yet; a producer shows them in the pill and calls this.
    void offerPeople(MessagingRouter::App app, std::vector<ContactsLookup::Person> people,
                     std::optional<QString> message);

    // The correction.
    void offerFix(const QString& heard);
    void enterFixMode();
    void updateFixSearch();
    void typeFixCharacter(const QString& character);
    void deleteFixCharacter();
    void commitFix();
    const QString& lastHeard() const { return lastHeard_; }
    const QString& fixQuery() const { return fixQuery_; }

    // The file move that waits for confirmation. Nothing in the session proposes one; a
    // producer calls proposeMove and puts up the confirming pill.
    void proposeMove(const QString& file, const QString& destFolder);
    void confirmMove();
    void dropPendingMove();

private:
    void runBack(const QString& transcript);
    void runAppWindow(const RunningApp& app, const QString& transcript);
    void noMatch(const QString& transcript, std::chrono::milliseconds closeWithoutFix);
    void startChoiceListening(int token, int attempt);
    void choosePerson();
    // The options of the picker: its persons or its targets.
    int optionCount() const { return int(std::max(choicePeople_.size(), choiceTargets_.size())); }
    // Runs `work` after `delay` while this object lives.
    void later(std::chrono::milliseconds delay, std::function<void()> work);
    void closeAfter(std::chrono::milliseconds delay);
    std::vector<VocabAlias> aliases() const { return host_.aliases(); }

    VoiceSessionHost& host_;
    VoiceDecisionServices services_;
    LifetimeGuard lifetime_;

    std::vector<JumpTarget> choiceTargets_;
    std::optional<VoiceCommand::WinVerb> choiceVerb_;
    bool choiceReveal_ = false;
    int choiceIndex_ = -1;
    QString choiceHeard_;
    std::optional<MessagingRouter::App> choiceApp_;
    std::vector<ContactsLookup::Person> choicePeople_;
    std::optional<QString> choiceMessage_;

    QString lastHeard_;
    QString fixQuery_;

    std::optional<std::pair<QString, QString>> pendingMove_;  // file, destination folder
};

// Pure pieces of the picker.
namespace voice_picker {
// The last folder of a path-like subtitle ("~/Projects/Site/report.pdf" → "Site"), else all.
QString choiceSubtitle(const QString& subtitle);
QString prompt(int count);
int movedHighlight(int index, int delta, int count);
// The number words a spoken choice is listened for, in order.
const QStringList& numberWords();
// Digit keys 1 to 5 of the main row (virtual key codes); keypad digits are not used.
std::optional<int> digitOfKey(int keyCode);
// The option a spoken name picks: a score of 6.5 or more and 1.25 times the runner-up.
std::optional<int> optionByName(const QString& text, const std::vector<JumpTarget>& targets,
                                const std::vector<VocabAlias>& aliases,
                                const voice_decision::RankFunction& rank = {});
}  // namespace voice_picker

}  // namespace skimbolt
