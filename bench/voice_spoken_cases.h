#pragma once

// What the spoken-command benchmarks share: the desktop they speak to, the commands with what
// each is meant to do, the voices' speech, and the tally of right / no action / wrong.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

#include "voice/understanding/voice_command.h"

namespace skimbolt::voice_bench {

using WinVerb = VoiceCommand::WinVerb;

// What a command is meant to do.
struct Meant {
    enum class Kind { jump, space, back, appWindow, nothing };
    Kind kind = Kind::nothing;
    QString name;  // the jump's target title or the application
    std::optional<WinVerb> verb;
    int space = 0;
};

struct SpokenCase {
    const char* words;
    Meant meant;
};

Meant jumpTo(const QString& title, std::optional<WinVerb> verb = std::nullopt);
Meant spaceNumbered(int n);
Meant goBack();
Meant windowOf(const QString& app);
Meant nothing();

bool same(const Meant& a, const Meant& b);
QString describe(const Meant& m);

// The commands, each with what it means on the desktop below; a third name nothing there.
const std::vector<SpokenCase>& spokenCases();

// The desktop the commands are spoken to: the installed applications (the names their desktop
// entries show), the home folders, windows of the running applications with everyday titles
// (title, application), the everyday folders' newest files, and the number of desktops.
const std::vector<const char*>& applications();
const std::vector<const char*>& homeFolders();
const std::vector<std::pair<const char*, const char*>>& windows();
const std::vector<const char*>& files();
// The applications with windows open.
const std::vector<const char*>& runningApplications();
constexpr int kDesktops = 4;

// A voice's speech as 16 kHz mono 16-bit samples, with the silence a microphone hears before
// and after (the session's silence wait). A voice is espeak-ng's ("en-us+f3"), flite's
// ("flite:slt") or festival's ("festival:slt", its HTS voice made from recordings); `speed` in
// espeak-ng's words a minute, the others stretched to match. Made in `folder`.
QByteArray spoken(const QString& words, const QString& voice, int speed, const QString& folder);
// The family a voice belongs to, for the totals: "espeak-ng" or "recorded".
QString familyOf(const QString& voice);
// The voices spoken when none are named.
QStringList allVoices();

// The comma-separated list in the environment variable, or `fallback` when it is unset.
QStringList listFromEnvironment(const char* name, const QStringList& fallback);

// What an outcome was against what was meant: "right", "none" or "WRONG".
const char* verdictOf(const Meant& outcome, const Meant& meant);

struct Tally {
    int right = 0, none = 0, wrong = 0;
    // Of the wrong ones, actions on a command that names nothing on the desktop.
    int onNothing = 0;
    // Actions the program logged that the desktop did not show.
    int unseen = 0;
    int count() const { return right + none + wrong; }
    Tally& operator+=(const Tally& t) {
        right += t.right, none += t.none, wrong += t.wrong, onNothing += t.onNothing,
            unseen += t.unseen;
        return *this;
    }
    // Counts an outcome against what was meant; its verdict.
    const char* add(const Meant& outcome, const Meant& meant);
};

// The table's header, and one line of it.
void printTallyHeader();
void printTally(const QString& voice, const QString& speed, const Tally& t);

}  // namespace skimbolt::voice_bench
