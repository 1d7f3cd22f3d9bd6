/*
 * Binds the voice decision code to the running desktop by filling a struct of callables that
 * forward to shared objects such as the workspace, the focus tracker and the target opener.
 * Building the struct asks them nothing; each lambda fetches current state when it is called. The
 * alias learner can also be had on its own, and both ways of getting it write to the view model
 * passed in.
 */
#include <QFileInfo>
#include <QPointer>

#include "core/focus_tracker.h"
#include "core/shortcut_list_view_model.h"
#include "core/target_opener.h"
#include "platform/file_manager.h"
#include "platform/workspace.h"
#include "voice/session/voice_decision_phase.h"
#include "voice/understanding/file_search.h"

namespace skimbolt {
namespace {

// An empty name matches nothing, not even another empty name, so two nameless applications never
// count as the same one.
bool sameName(const QString& a, const QString& b) {
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

// Whether the application in front is the one the target opens in: the application itself,
// the window's or tab's owner, or the program the desktop opens the file with.
bool ownerInFront(const JumpTarget& target, Workspace& workspace) {
    const std::optional<RunningApp> front = workspace.frontmostApplication();
    if (!front) return false;
    // A named owner settles the answer alone: on a mismatch the file's application is not tried.
    if (!target.owner.isEmpty()) return sameName(front->name, target.owner);
    if (target.url && target.url->isLocalFile()) {
        const QString path = target.url->toLocalFile();
        // An application's own path is looked up as itself, any other file by the program that
        // opens it. With no entry found, control falls through to the title comparison, which only
        // an app target can pass.
        const std::optional<ApplicationEntry> entry = TargetOpener::isApplicationPath(path)
                                                          ? workspace.applicationEntry(path)
                                                          : workspace.applicationToOpen(path);
        if (entry) return TargetOpener::matchesEntry(*front, *entry);
    }
    return target.kind == JumpTarget::Kind::app && sameName(front->name, target.title);
}

}  // namespace

VoiceDecisionServices VoiceDecisionServices::platform(ShortcutListViewModel* viewModel) {
    VoiceDecisionServices s;
    Workspace* workspace = &Workspace::shared();
    s.frontmost = [workspace] { return workspace->frontmostApplication(); };
    s.runningApps = [workspace] { return workspace->runningApplications(); };
    s.previousApp = [] { return FocusTracker::shared().previousApp(); };
    s.history = [] { return FocusTracker::shared().history(); };
    s.isTerminated = [workspace](const RunningApp& app) { return workspace->isTerminated(app); };
    s.hasWindowOnScreen = [workspace](const RunningApp& app) -> std::optional<bool> {
        return !workspace->isHidden(app);
    };
    s.activate = [workspace](const RunningApp& app) {
        // Minimised windows come back too, as unhiding does.
        workspace->activate(app, workspace->isHidden(app));
    };
    s.nextWindow = [] { TargetOpener::shared().cycleWindows(false); };
    s.performWindowVerb = [](VoiceCommand::WinVerb verb) {
        VoiceActions::shared().performWindowVerb(verb);
    };
    s.targetInFront = [workspace](const JumpTarget& target) {
        return ownerInFront(target, *workspace);
    };
    s.reveal = [](const QString& path) { revealInFileManager(path); };
    s.searchFiles = [](const QString& phrase, int limit) {
        return FileSearch::shared().searchFiles(phrase, limit);
    };
    s.fileNames = [] { return FileSearch::namesToHear(); };
    // QPointer turns null when the view model is destroyed, so a learner called after that returns
    // nullopt instead of using a dead object.
    QPointer<ShortcutListViewModel> model(viewModel);
    s.learnAlias = [model](const QString& heard,
                           const QString& canonical) -> std::optional<std::vector<VocabAlias>> {
        if (!model) return std::nullopt;
        model->addVocabularyAlias(heard, canonical);
        // Read after the add, so the list can include the new alias. An empty list means the model
        // holds no aliases; nullopt means the model is gone.
        return model->config().vocabularyAliases.value_or(std::vector<VocabAlias>{});
    };
    s.openPerson = [](const MessagingRouter::App& app, const ContactsLookup::Person& person,
                      const std::optional<QString>& message) {
        MessagingRouter::shared().openMessagingRoute(app, person, message);
    };
    s.moveFile = [](const QString& file, const QString& folder) {
        return VoiceActions::moveFileUniquely(file, folder);
    };
    return s;
}

// Gives the same results as the learner set in platform(); a change to one body belongs in the
// other too.
decltype(VoiceDecisionServices::learnAlias) VoiceDecisionServices::aliasLearner(
    ShortcutListViewModel* viewModel) {
    QPointer<ShortcutListViewModel> model(viewModel);
    return [model](const QString& heard,
                   const QString& canonical) -> std::optional<std::vector<VocabAlias>> {
        if (!model) return std::nullopt;
        model->addVocabularyAlias(heard, canonical);
        return model->config().vocabularyAliases.value_or(std::vector<VocabAlias>{});
    };
}

}  // namespace skimbolt
