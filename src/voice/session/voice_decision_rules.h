#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "core/vocab_alias.h"
#include "platform/running_app.h"
#include "voice/session/voice_decision.h"
#include "voice/understanding/jump_target.h"
#include "voice/understanding/target_scoring.h"
#include "voice/understanding/voice_command.h"

namespace skimbolt {

// How one spoken utterance is turned into an outcome: pure rules over the session's texts,
// targets and learned aliases, so the controller only carries out what they decide.
namespace voice_decision {

inline constexpr double kConfidenceWeight = 6.0;
inline constexpr double kWordWeight = 0.1;
inline constexpr double kMatchBonus = 3.0;
inline constexpr int kRankLimit = 4;
inline constexpr int kFileLimit = 4;
inline constexpr double kFloor = 3.0;
inline constexpr double kSureScore = 6.5;
inline constexpr double kRunnerUpFactor = 0.88;
inline constexpr int kPickerSize = 3;
// The least confidence (mean word posterior) of a final that is acted on, measured with
// bench/voice_bench and bench/voice_program_bench: the phrase engine hears only commands and
// names, and says so when it heard neither (confidence 0); a command it took from its n-best list
// where the best path heard everyday words is as sure as its least sure word. With each word's
// posterior weighed as well, no final between 0.05 and 0.3 decided a case of the in-process
// benchmark, while the running program acted on "start steam" at 0.13 where "start gimp" was
// said. The general engine hears anything, and is often sure of the wrong thing, so it needs far
// more.
inline constexpr double kPhraseEngineFloor = 0.2;
inline constexpr double kGeneralEngineFloor = 0.9;

// How sure the general engine, which hears anything, must be of its words before a phrase
// engine's name that those words do not hold is taken for a name forced onto other speech,
// and how alike a heard word must be to a name's word to hold it (see heardOtherwise). Measured
// with bench/voice_bench: the phrase engine was sure of "desktop four" for "desktop folder"
// and of "open scratch" for "open spreadsheet", where the general engine heard the words at
// 0.71 and 0.74; where the general engine was that sure, it heard a rightly heard name.
inline constexpr double kGeneralOpposes = 0.5;
inline constexpr double kSameWord = 0.7;
// With a posterior for each word: how sure of one word the general engine must be, and how
// little of a name's letter pairs it may share, to have heard something else where the phrase
// engine heard the name ("recipes" at 0.95 for "audacity"; "capacity" shares half of it and may
// be the name misheard). Measured with bench/voice_bench over espeak-ng and recorded voices.
inline constexpr double kGeneralSureWord = 0.6;
inline constexpr double kUnlikeName = 0.3;
// A word of a phrase engine's name below kUnsureName stands only when a general engine heard a
// word sharing at least kLikeName of its letter pairs: where the phrase engine forced a name on
// other speech, it was mostly that unsure of it, and nothing else heard it.
inline constexpr double kUnsureName = 0.4;
inline constexpr double kLikeName = 0.5;
// Unless a later word of the name is this sure and found in that one name alone among the
// session's: the phrase model reaches it only through the name's earlier words, whose posterior
// was split between ways to place them ("lecture" at 0.18 before "slides" at 1.00).
inline constexpr double kSureLaterWord = 0.9;
// How sure of a desktop's number the phrase engine, which hears all nine, must be for the number
// to stand unheard by the general engine (which heard "explorer" for "four"). Where it was this
// sure, it was right but once ("space two" for "spaceship").
inline constexpr double kSureNumber = 0.98;
// A general engine's word below this posterior was all but ruled out by its own lattice: it does
// not count as heard ("weekly" at 0.01 where "take me to inkscape" was said).
inline constexpr double kHeardAtAll = 0.05;
// How sure of each word of a name the general engine must be to agree with the phrase engine
// (see namedAlike).
inline constexpr double kAgreed = 0.5;
// How much worse a name's word may fit the audio than the general engine's path over its frames,
// in nats a frame, before a word the general engine heard there unlike the name says the phrase
// engine forced it. Measured with bench/voice_bench over seven espeak-ng and recorded voices: the
// names forced onto other speech ("gimp" for "zebra", "audacity" for "my glasses") fitted 1.6 to
// 2.7 worse; nearly every rightly heard name that fitted as badly was heard as a word like its
// own, and the four that were not were outnumbered by the nine wrong actions refused.
inline constexpr double kWorseFit = -1.5;
// How well every word of a name must fit the audio against the general engine's path over its
// frames for a word that engine surely heard there not to speak against it. Measured with
// bench/voice_bench over seven voices: eleven names rightly heard fitted as well ("scratch notes"
// heard as "months"); of the names forced onto other speech that such a word refused, none did.
inline constexpr double kFitsAsWell = 0.0;

// Whether `transcript` is a general engine's while a phrase engine, which was given the
// session's names, heard the same utterance and named none of them surely.
bool generalEngineAlone(const VoiceUtterance& utterance, const QString& transcript);
// Whether `transcript` says every word of the target's title: what the general engine alone
// heard names a target only so, not by sound ("the beach" is no "LibreOffice Base").
bool saysWholeTitle(const QString& transcript, const JumpTarget& target);

// Whether one engine's final is sure enough to act on.
bool sureFinal(const QString& engine, const VoiceUtterance::Final& final);

// The words of a phrase engine's command that name its target ("travel plans" of "close the
// travel plans"): none of the lead-ins and little words before them.
QStringList nameWordsOf(const QString& command);
// Whether a general engine's sure final in `utterance` heard other words where the phrase
// engine's `command` names something: each word of the name but a spelled letter must sound
// like one of its words, or two of them together ("down loads"). A free competitor that surely
// heard something else says the phrase engine, which can only find names, forced the nearest one.
// A desktop's number must be heard whatever the general engine's confidence, unless the phrase
// engine, which hears all nine, is sure of it (kSureNumber). With a posterior for each word, the
// general engine opposes only by a word it is sure of (kGeneralSureWord) that sounds like none
// of the name's (kUnlikeName).
bool heardOtherwise(const VoiceUtterance& utterance, const QString& command);
// Whether a general engine heard every word of the name `command` (a phrase engine's final) as
// that very word or one like it (kSameWord: "calculate" for "calculator"), each with a posterior
// of kAgreed or more: an engine that hears anything agreeing word for word with one that hears
// only names is as good as either being sure, though the phrase engine heard a little word it
// takes for everyday speech ("open my cover letter").
bool namedAlike(const VoiceUtterance& utterance, const QString& command);
// `utterance` with its phrase engine's final told by the general engine's: where the phrase
// engine heard a command's lead-in but named nothing surely (everyday words, or a name it was
// unsure of), and a general engine heard the whole of one of the session's `names` word for word
// at the end of what it heard, each word of four letters or more at kAgreed or more, the phrase
// engine's final is its lead-in with that name, as sure as the two engines were of their words.
VoiceUtterance withNameHeardWhole(const VoiceUtterance& utterance, const QStringList& names);
// Each word of a phrase engine's final with its frames and how much better (above 0) or worse
// the audio fits it than a general engine's path over the same frames, in nats a frame; empty
// without both engines' spans.
struct WordFit {
    QString word;
    int from = 0, to = 0;
    double perFrame = 0;
};
std::vector<WordFit> wordFits(const VoiceUtterance::Final& phrase,
                              const VoiceUtterance::Final& general);
// Whether a word of the name of `command` (a phrase engine's final), or its closing "window", fits
// the audio kWorseFit worse than a general engine's path, which heard there a word that may name
// something and sounds like none of the name's: the phrase engine, which can only find names,
// forced the nearest one onto other speech ("open gimp" where "open zebra" was said), however sure
// of it.
bool fitsWorseThanHeard(const VoiceUtterance& utterance, const QString& command);
// Whether the phrase engine's final `command` is unsure of a word of its name (below
// kUnsureName) that no general engine heard a word like, and that no later word of the name
// vouches for: one at kSureLaterWord that only this name among the session's `names` holds.
bool unsureNameUnheard(const VoiceUtterance& utterance, const QString& command,
                       const QStringList& names = {});
// Whether the name of `command` (a phrase engine's final) is no run of the words of any of the
// session's `names` (none given: all are). The phrase engine is given whole names, yet it was
// heard putting words of two one after the other ("mozilla konsole" of "Mozilla Firefox" and
// "Konsole"), as sure of them as of a name, and the nearest title then acted.
bool mixesNames(const QString& command, const QStringList& names);
// Whether `command`'s name is another of the session's `names` with words before it ("print
// settings" beside "settings") while a general engine surely heard the shorter name and nothing
// like the added words: the phrase engine then took the lead-in's sound for them (a voice's
// "open" heard as "go print").
bool addedWordsUnheard(const VoiceUtterance& utterance, const QString& command,
                       const QStringList& names);
// Whether a general engine, however unsure, heard every word of another of the session's `names`
// of two words or more, in order, and nothing like `command`'s name ("plus scratch notes" where
// the phrase engine heard "close krita"): the phrase engine forced the wrong name.
bool otherNameHeard(const VoiceUtterance& utterance, const QString& command,
                    const QStringList& names);
// Whether `command` names `target` by the first words of its title only ("weekly" of "Weekly
// Budget") while a general engine, however unsure, heard no word like them. A phrase engine takes
// any speech for its nearest name, and one word of a longer name is the easiest to force on it
// ("take me to inkscape" heard as "take me to weekly"). A name shortened to its last words, as
// people shorten names ("open terminal" for "Fixture Terminal"), stands.
bool partOfNameUnheard(const VoiceUtterance& utterance, const QString& command,
                       const JumpTarget& target);

double transcriptQuality(const QString& text, double confidence,
                         const std::vector<JumpTarget>& index,
                         const std::vector<VocabAlias>& aliases);

// The best recognizer's text (a sure final before the others, final before partial, then by
// quality), else `lastText`.
QString pickBestTranscript(const VoiceUtterance& utterance, const std::vector<JumpTarget>& index,
                           const std::vector<VocabAlias>& aliases);

// Whether `text`, the transcript picked from `utterance`, was understood surely enough to act
// on: a sure final, never a partial. Otherwise the session shows that nothing matched. `names`
// are those the session gave the engines.
bool trustworthy(const VoiceUtterance& utterance, const QString& text,
                 const QStringList& names = {});

// Whether a phrase engine's final in `utterance` is sure enough to act on: then the decision
// need not wait for the general engine, which could only outweigh it by being surer still.
bool holdsSureCommand(const VoiceUtterance& utterance);

bool allBackWords(const QStringList& words);
bool allHitsWithoutURL(const std::vector<ScoredTarget>& hits);
bool sameTitleAndKind(const JumpTarget& a, const JumpTarget& b);
// "back", "go back please", "zurück": the words name nothing but going back.
bool isBackCommand(const QStringList& words);

// Desktop file managers stand in for Finder, recognised by window class or desktop id.
bool isFileManagerApp(const RunningApp& app);
// The back command may switch to a file manager only while it shows a window; `onScreen`
// answers that, or nothing when the windows cannot be read.
bool isSwitchableApp(const RunningApp& app,
                     const std::function<std::optional<bool>(const RunningApp&)>& onScreen);

// The application the back command returns to: the previous one, then the history, without
// exited ones and the one in front; the first switchable one, else the first.
std::optional<RunningApp> chooseBackApp(const std::optional<RunningApp>& previous,
                                        const std::vector<RunningApp>& history,
                                        const std::optional<RunningApp>& frontmost,
                                        const std::function<bool(const RunningApp&)>& isTerminated,
                                        const std::function<bool(const RunningApp&)>& isSwitchable);

// A scorer in the shape of rankTargetsWithScores, so tests can set scores.
using RankFunction = std::function<std::vector<ScoredTarget>(
    const QString& phrase, const std::vector<JumpTarget>& candidates, int limit)>;

// What the decision reads besides the transcript.
struct DecisionInputs {
    std::vector<JumpTarget> index;
    std::vector<VocabAlias> aliases;
    // The running applications in the desktop's order, asked only for an app-window intent.
    std::function<std::vector<RunningApp>()> runningApps;
    // Files and folders for a spoken name, best first.
    std::function<std::vector<JumpTarget>(const QString& phrase, int limit)> searchFiles;
    // The files' names the phrase engine was given: one of them said whole is looked for among
    // the files, not matched to the nearest target.
    QStringList fileNames;
    // The scorer; rankTargetsWithScores when empty.
    RankFunction rank;
};

struct Decision {
    enum class Kind { back, appWindow, noTargets, belowFloor, picker, jump };
    Kind kind = Kind::noTargets;
    std::optional<RunningApp> app;    // appWindow
    std::vector<JumpTarget> targets;  // picker: its options; jump: the target alone
    std::optional<VoiceCommand::WinVerb> verb;
    bool reveal = false;
    QString phrase;  // the matched target phrase, after the aliases
};

// Decides a transcript that is not empty and names no desktop; writes the decision's trace
// lines to the debug log.
Decision decide(const QString& transcript, const DecisionInputs& inputs);

// "Close · Mail": a jump's result line with a window verb.
QString verbLabel(VoiceCommand::WinVerb verb, const QString& title);

}  // namespace voice_decision
}  // namespace skimbolt
