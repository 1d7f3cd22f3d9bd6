// Spoken commands in the running program: the voice benchmark's commands, spoken by the same
// espeak-ng, flite and festival voices, go through a private PulseAudio server's microphone into
// the real program on a desktop like that benchmark's (its eighty-odd applications as desktop
// entries, everyday folders and files, windows with everyday titles, four desktops). Each command
// is one voice session started with the voice key; what the program did is read from its debug
// log (the jump, desktop, back or next-window line, or none) and counted as right, no action
// or wrong (and how many of the wrong ones acted on a name of nothing), per voice, speed and
// voice family, with the time from the end of speech (the silence wait's end) to the decision
// and from the end of the spoken words to the decision.
// After each command the desktop is put back: the windows it had (closed ones opened again,
// minimised ones shown, new ones closed), the first desktop, the starting window in front.
// Each voice at each speed is a new user: the program starts afresh with an empty state.
//
// Needs espeak-ng, flite, festival (festvox-us-slt-hts), sox, pulseaudio, pactl, pacat, xterm,
// xdotool and the en-us model; run it in the desktop harness (minutes per voice and speed):
//   tests/desktop/run_in_x_session.sh build/bench/voice_program_bench
// The in-process benchmark's variables narrow it: SKIMBOLT_VOICE_BENCH_VOICES, _SPEEDS (140,190
// when unset), _ORDERS ("forward" when unset; "reversed" too) and _VERBOSE (each miss, "all":
// each case, with what the engines heard; "log": with the program's log lines too, timed from
// the end of the words), and SKIMBOLT_VOICE_BENCH_CASES keeps the commands holding one of its
// comma-separated words ("open,desktop"). SKIMBOLT_BINARY=path/to/skimbolt measures that build;
// SKIMBOLT_VOICE_BENCH_GAIN_DB, _HISS_DB and _MUTED change the microphone as in the in-process
// benchmark; SKIMBOLT_VOICE_BENCH_WARP=1.2 starts each user with that warp for their voice.
// About 6 s a command: 63 commands, 7 voices and 2 speeds take an hour and a half. Not part of the
// test run.
#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "core/storage_service.h"
#include "desktop/desktop_support.h"
#include "desktop/voice_desktop_support.h"
#include "platform/paths.h"
#include "voice_spoken_cases.h"

using namespace skimbolt;
using namespace skimbolt::voice_bench;
using testing::Program;
using testing::runTool;
using testing::waitUntil;

namespace voice_program_bench {

// An application's window class and desktop entry name, made from its name.
QString classOf(const QString& name) {
    QString cls;
    for (const QChar c : name)
        if (c.isLetterOrNumber()) cls += c;
    return cls;
}
QString entryOf(const QString& name) {
    return name.toLower()
               .replace(QRegularExpression("[^a-z0-9]+"), "-")
               .remove(QRegularExpression("^-|-$")) +
           ".desktop";
}

void writeText(const QString& path, const QString& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(text.toUtf8());
}

// The messages of the program's debug log from line `from` on, with their times.
struct LogLine {
    QTime at;
    QString message;
};
std::vector<LogLine> logLines(qsizetype from) {
    QFile file(Paths::debugLogFile());
    std::vector<LogLine> lines;
    if (!file.open(QIODevice::ReadOnly)) return lines;
    const QList<QByteArray> all = file.readAll().split('\n');
    for (qsizetype i = from; i < all.size(); ++i) {
        const QString line = QString::fromUtf8(all[i]);
        if (line.size() < 13) continue;
        lines.push_back({QTime::fromString(line.left(12), "HH:mm:ss.zzz"), line.mid(13)});
    }
    return lines;
}
qsizetype logLineCount() {
    QFile file(Paths::debugLogFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
}
bool anyStartsWith(const std::vector<LogLine>& lines, const QString& prefix) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const LogLine& l) { return l.message.startsWith(prefix); });
}

// The desktop the commands are spoken to, built once in the harness's home.
class Desktop {
public:
    bool build() {
        const QString home = QDir::homePath();
        data_ = home + "/bench-data";
        // The applications: each starts an xterm of its own class titled with its name, so a
        // launch is cheap and shows as a window of that application.
        for (const char* app : applications()) {
            const QString name = QString::fromUtf8(app);
            writeText(data_ + "/applications/" + entryOf(name),
                      "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=xterm -class " +
                          classOf(name) + " -T \"" + name + "\"\nStartupWMClass=" + classOf(name) +
                          "\nTerminal=false\n");
        }
        // Folders and files open in an xterm titled with their path.
        writeText(data_ + "/applications/skimbolt-bench-opener.desktop",
                  "[Desktop Entry]\nType=Application\nName=Bench Opener\nNoDisplay=true\n"
                  "Exec=xterm -class BenchOpener -T %f\nMimeType=" +
                      kOpened.join(';') + ";\n");
        QFile::link("/usr/share/mime", data_ + "/mime");
        for (const char* folder : homeFolders())
            if (std::strcmp(folder, "Home") != 0) QDir(home).mkpath(QString::fromUtf8(folder));
        for (const char* file : files()) writeText(home + "/Documents/" + file, "bench\n");
        qputenv("XDG_DATA_DIRS", data_.toUtf8());
        // No folder of applications of the user's own, so the folders are the benchmark's.
        qputenv("XDG_DATA_HOME", (home + "/bench-data-home").toUtf8());
        QDir().mkpath(home + "/bench-data-home");

        runTool("xdotool", {"set_num_desktops", QString::number(kDesktops)});
        if (!waitUntil([] {
                return runTool("xprop", {"-root", "_NET_NUMBER_OF_DESKTOPS"})
                           .section('=', 1)
                           .trimmed() == QString::number(kDesktops);
            })) {
            std::fputs("the window manager kept its number of desktops\n", stderr);
            return false;
        }
        return openMissingWindows();
    }

    // Opens each window of the desktop that is not there; false when one does not appear.
    bool openMissingWindows() {
        for (const auto& [title, owner] : windows()) {
            const QString name = QString::fromUtf8(title);
            auto& program = windows_[name];
            if (program && program->process.state() == QProcess::Running && windowOf(name))
                continue;
            program = std::make_unique<Program>();
            QStringList arguments{"-T", name};
            if (std::strcmp(owner, "XTerm") != 0)
                arguments = QStringList{"-class", classOf(QString::fromUtf8(owner))} + arguments;
            if (!program->start("xterm", arguments) ||
                !waitUntil([&] { return windowOf(name) != 0; }, 10000)) {
                std::fprintf(stderr, "the window '%s' did not open\n", title);
                return false;
            }
        }
        return true;
    }

    // The desktop as it was: its windows open and shown, nothing else open, the first desktop
    // shown, and `start` in front with `previous` before it (what "back" goes to).
    bool restore(unsigned long skimboltPid) {
        if (!openMissingWindows()) return false;
        std::set<unsigned long> ours;
        for (const auto& [title, program] : windows_) ours.insert(windowOf(title));
        for (const QString& id :
             runTool("xdotool", {"search", "--onlyvisible", "--name", "."}).split('\n')) {
            const unsigned long window = id.toULong();
            if (!window || ours.count(window)) continue;
            // A window of the program itself (the pill closing) is left alone.
            if (runTool("xdotool", {"getwindowpid", id}).trimmed().toULong() == skimboltPid)
                continue;
            if (runTool("xprop", {"-id", id, "WM_CLASS"}).contains("\"xterm\""))
                runTool("xdotool", {"windowkill", id});
        }
        if (runTool("xprop", {"-root", "_NET_CURRENT_DESKTOP"}).section('=', 1).trimmed() != "0")
            runTool("xdotool", {"set_desktop", "0"});
        // Minimised or hidden windows are shown again.
        for (const auto& [title, program] : windows_) {
            const unsigned long window = windowOf(title);
            if (!testing::windowStateByXprop(window).contains("HIDDEN")) continue;
            runTool("xdotool", {"windowmap", QString::number(window)});
            testing::activate(window);
        }
        return testing::activate(windowOf("Inbox")) && testing::activate(windowOf(kStart)) &&
               waitUntil([&] { return testing::activeWindowByXprop() == windowOf(kStart); });
    }

    // The window with that title, 0 when there is none.
    static unsigned long windowOf(const QString& title) {
        return runTool("xdotool",
                       {"search", "--name", "^" + QRegularExpression::escape(title) + "$"})
            .section('\n', 0, 0)
            .toULong();
    }

    // The types of the folders and files, which open in an xterm titled with their path.
    static inline const QStringList kOpened = {
        "inode/directory",
        "application/pdf",
        "text/plain",
        "application/vnd.oasis.opendocument.text",
        "application/vnd.oasis.opendocument.spreadsheet",
        "application/vnd.openxmlformats-officedocument.wordprocessingml.document"};

    // The window in front when each command is spoken: one no command names.
    static constexpr const char* kStart = "Release Checklist";

private:
    QString data_;
    std::map<QString, std::unique_ptr<Program>> windows_;
};

// What the log says the session did, from its acting line; whether a jump shows its target in
// its folder in `revealed`.
Meant outcomeOf(const std::vector<LogLine>& lines, bool* revealed) {
    static const QRegularExpression jump("^voice: jump → '(.*)' verb=(\\S+) reveal=");
    *revealed = false;
    static const QRegularExpression space("^voice: space (\\d+)$");
    for (const LogLine& line : lines) {
        if (const auto m = jump.match(line.message); m.hasMatch()) {
            std::optional<WinVerb> verb;
            for (WinVerb v : {WinVerb::close, WinVerb::minimize, WinVerb::hide, WinVerb::quit})
                if (m.captured(2) == QLatin1String(VoiceCommand::winVerbName(v))) verb = v;
            *revealed = line.message.endsWith(QLatin1String("reveal=true"));
            return jumpTo(m.captured(1), verb);
        }
        if (const auto m = space.match(line.message); m.hasMatch())
            return spaceNumbered(m.captured(1).toInt());
        if (line.message.startsWith("voice: back → ")) return goBack();
        if (line.message.startsWith("voice: app-window intent → "))
            return windowOf(line.message.section(QStringLiteral("→ "), 1));
        if (line.message.startsWith("voice: choose target among ")) return nothing();
    }
    return nothing();
}

// Whether the desktop shows what the log says was done, where that is cheap to see: the
// desktop shown, the window in front (the target's own, or its application's, or the folder or
// file opened), a closed window gone. Nothing to check for the other outcomes.
std::optional<bool> desktopShows(const Meant& done) {
    std::function<bool()> shows;
    switch (done.kind) {
        case Meant::Kind::space:
            shows = [&] {
                return runTool("xprop", {"-root", "_NET_CURRENT_DESKTOP"})
                           .section('=', 1)
                           .trimmed() == QString::number(done.space - 1);
            };
            break;
        case Meant::Kind::jump:
            if (done.verb == WinVerb::close) {
                shows = [&] { return Desktop::windowOf(done.name) == 0; };
            } else if (!done.verb) {
                shows = [&] {
                    const QString active = QString::number(testing::activeWindowByXprop());
                    return runTool("xdotool", {"getwindowname", active})
                               .contains(done.name, Qt::CaseInsensitive) ||
                           runTool("xprop", {"-id", active, "WM_CLASS"})
                               .contains('"' + classOf(done.name) + '"');
                };
            }
            break;
        default:
            break;
    }
    if (!shows) return std::nullopt;
    return waitUntil(shows, 3000);
}

// The first line with that prefix; null when there is none.
const LogLine* lineStarting(const std::vector<LogLine>& lines, const QString& prefix) {
    for (const LogLine& line : lines)
        if (line.message.startsWith(prefix)) return &line;
    return nullptr;
}

// A microphone's worth of speech: a playback stream into the null sink that stays open, so the
// first moments of each utterance are not lost to a new stream's start.
class Speaker {
public:
    bool start() {
        pacat_.setProcessChannelMode(QProcess::ForwardedChannels);
        pacat_.start("pacat", {"--playback", "--device=mic", "--raw", "--format=s16le",
                               "--rate=16000", "--channels=1", "--latency-msec=30"});
        return pacat_.waitForStarted(5000);
    }
    // Plays the samples now; the wall-clock time the words end (before the trailing silence).
    QDateTime say(const QByteArray& samples, int trailingMs) {
        const QDateTime now = QDateTime::currentDateTime();
        pacat_.write(samples);
        return now.addMSecs(qint64(samples.size()) * 1000 / (16000 * 2) - trailingMs);
    }
    ~Speaker() {
        pacat_.closeWriteChannel();
        if (!pacat_.waitForFinished(3000)) pacat_.kill(), pacat_.waitForFinished();
    }

private:
    QProcess pacat_;
};

// A microphone's own hiss, heard all the while (SKIMBOLT_VOICE_BENCH_HISS_DB). Laid under the
// words only, it starts and stops with them: a microphone muted between commands
// (SKIMBOLT_VOICE_BENCH_MUTED=1), as a sound server that suppresses noise hands it over.
class Hiss {
public:
    bool start() {
        if (qEnvironmentVariableIntValue("SKIMBOLT_VOICE_BENCH_MUTED") == 1) return true;
        const QString level = qEnvironmentVariable("SKIMBOLT_VOICE_BENCH_HISS_DB");
        qunsetenv("SKIMBOLT_VOICE_BENCH_HISS_DB");
        if (level.isEmpty()) return true;
        // sox's white noise is 4.8 dB below full scale by its root mean square.
        const QString gain = QString::number(level.toDouble() + 4.8, 'f', 1);
        noise_.setStandardOutputProcess(&stream_);
        noise_.start(
            "sox", {"-q", "-n", "-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer", "-t",
                    "raw", "-", "synth", "86400", "whitenoise", "gain", gain});
        stream_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        stream_.start("pacat", {"--playback", "--device=mic", "--raw", "--format=s16le",
                                "--rate=16000", "--channels=1"});
        return noise_.waitForStarted(5000) && stream_.waitForStarted(5000);
    }
    ~Hiss() {
        for (QProcess* p : {&noise_, &stream_}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->kill();
            p->waitForFinished(3000);
        }
    }

private:
    QProcess noise_, stream_;
};

// What the engines heard and why the session did what it did: its lines from the first final on,
// without the pill's and the reports'.
QString logExcerpt(const std::vector<LogLine>& lines) {
    QStringList kept;
    for (const LogLine& line : lines) {
        if (kept.isEmpty() && !line.message.startsWith("voice: final ")) continue;
        if (line.message.startsWith("voice: ") && !line.message.startsWith("voice: pill at ") &&
            !line.message.startsWith("voice: deciding "))
            kept << line.message.mid(7);
    }
    return kept.join(QStringLiteral(" | "));
}

struct Timing {
    std::vector<double> deciding, wordsToDecision;
};

// One user's session of commands in `voice` at `speed`: a fresh program, each command spoken in
// a voice session of its own, keeping its files in `state`.
bool speakSession(Desktop& desktop, Speaker& speaker, const QString& voice, int speed,
                  const std::vector<SpokenCase>& cases, const QString& order, Tally& tally,
                  Timing& timing, const QTemporaryDir& state) {
    qputenv("XDG_CONFIG_HOME", (state.path() + "/config").toUtf8());
    qputenv("XDG_STATE_HOME", (state.path() + "/state").toUtf8());
    qputenv("XDG_CACHE_HOME", (state.path() + "/cache").toUtf8());
    AppConfiguration config;
    config.didOnboard = true;
    config.seenOnboardingVersion = 2;
    if (!StorageService(Paths::configDirectory()).save(config)) return false;
    // A user whose voice's warp has settled (see SpeakerWarp), where one is given.
    if (const QByteArray warp = qgetenv("SKIMBOLT_VOICE_BENCH_WARP"); !warp.isEmpty())
        writeText(state.path() + "/state/Skimbolt-speaker-warp", QString::fromLatin1(warp) + '\n');
    writeText(state.path() + "/config/mimeapps.list",
              "[Default Applications]\n" +
                  Desktop::kOpened.join("=skimbolt-bench-opener.desktop\n") +
                  "=skimbolt-bench-opener.desktop\n");
    Program skimbolt;
    const QString binary = qEnvironmentVariable("SKIMBOLT_BINARY", SKIMBOLT_BINARY);
    if (!skimbolt.start(binary, {}) || !testing::waitForLaunch(skimbolt.process)) {
        std::fprintf(stderr, "%s did not start\n", qPrintable(binary));
        return false;
    }
    const auto pid = (unsigned long)skimbolt.process.processId();
    const bool verbose = qEnvironmentVariableIsSet("SKIMBOLT_VOICE_BENCH_VERBOSE");
    const bool everything = qEnvironmentVariable("SKIMBOLT_VOICE_BENCH_VERBOSE") == "all" ||
                            qEnvironmentVariable("SKIMBOLT_VOICE_BENCH_VERBOSE") == "log";
    constexpr int kTrailingMs = 700;  // the silence spoken() adds after the words
    for (const SpokenCase& c : cases) {
        const QByteArray samples = spoken(QString::fromUtf8(c.words), voice, speed, state.path());
        if (!desktop.restore(pid))
            std::fprintf(stderr, "the desktop was not put back before '%s'\n", c.words);
        const qsizetype from = logLineCount();
        runTool("xdotool", {"key", "ctrl+alt+v"});
        if (!waitUntil([&] { return anyStartsWith(logLines(from), "voice: listening ("); })) {
            std::fputs("the voice key started no session\n", stderr);
            return false;
        }
        // The session's recording stream is open: the microphone hears what is said from now.
        waitUntil([] {
            return !runTool("pactl", {"list", "short", "source-outputs"}).trimmed().isEmpty();
        });
        const QDateTime wordsEnd = speaker.say(samples, kTrailingMs);
        // Over once the pill has gone after a decision (or the session gave up); a picker is
        // left with Escape.
        bool escaped = false;
        const bool over = waitUntil(
            [&] {
                const std::vector<LogLine> lines = logLines(from);
                if (!escaped && anyStartsWith(lines, "voice: choice-listen start")) {
                    runTool("xdotool", {"key", "Escape"});
                    escaped = true;
                }
                const bool ended = anyStartsWith(lines, "voice: deciding ") ||
                                   anyStartsWith(lines, "voice: no input after") ||
                                   anyStartsWith(lines, "voice: error ") ||
                                   anyStartsWith(lines, "voice: cancel (");
                return ended && !testing::voicePillVisible();
            },
            40000);
        const std::vector<LogLine> lines = logLines(from);
        bool revealed = false;
        const Meant outcome = outcomeOf(lines, &revealed);
        const char* verdict = tally.add(outcome, c.meant);
        // A target shown in its folder is not checked: the folder opens, titled with its path.
        const bool unseen = !revealed && desktopShows(outcome) == false;
        if (unseen) ++tally.unseen;
        static const QRegularExpression decidingMs("^voice: deciding (\\d+) ms");
        if (const LogLine* deciding = lineStarting(lines, "voice: deciding ")) {
            timing.deciding.push_back(decidingMs.match(deciding->message).captured(1).toDouble());
            timing.wordsToDecision.push_back(double(wordsEnd.time().msecsTo(deciding->at)));
        }
        if (verbose && (everything || std::strcmp(verdict, "right") != 0))
            std::fprintf(stderr, "%-5s %-13s %d %-8s '%s' → %s%s%s [%s]\n", verdict,
                         qPrintable(voice), speed, qPrintable(order), c.words,
                         qPrintable(describe(outcome)), over ? "" : " (session not over)",
                         unseen ? " (not on the desktop)" : "", qPrintable(logExcerpt(lines)));
        // Each line with its time from the end of the words.
        if (qEnvironmentVariable("SKIMBOLT_VOICE_BENCH_VERBOSE") == "log")
            for (const LogLine& line : lines)
                std::fprintf(stderr, "    %+6d ms %s\n", wordsEnd.time().msecsTo(line.at),
                             qPrintable(line.message));
        if (!over) runTool("xdotool", {"key", "Escape"});
    }
    skimbolt.stop();
    return true;
}

// The commands, narrowed by SKIMBOLT_VOICE_BENCH_CASES, in the order asked for.
std::vector<SpokenCase> casesInOrder(const QString& order) {
    const QStringList words = listFromEnvironment("SKIMBOLT_VOICE_BENCH_CASES", {});
    std::vector<SpokenCase> cases;
    for (const SpokenCase& c : spokenCases())
        if (words.isEmpty() || std::any_of(words.begin(), words.end(), [&](const QString& w) {
                return QString::fromUtf8(c.words).contains(w, Qt::CaseInsensitive);
            }))
            cases.push_back(c);
    if (order == QLatin1String("reversed")) std::reverse(cases.begin(), cases.end());
    return cases;
}

double percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(share * double(values.size())))];
}

void BM_SpokenCommandsInTheProgram(benchmark::State& state) {
    if (!qEnvironmentVariableIsSet("DISPLAY")) {
        state.SkipWithError("run it through tests/desktop/run_in_x_session.sh");
        return;
    }
    Program pulse;
    if (!testing::startPrivateSoundServer(pulse, QDir::homePath() + "/pulse")) {
        state.SkipWithError("the private PulseAudio server did not start");
        return;
    }
    Desktop desktop;
    Speaker speaker;
    Hiss hiss;
    if (!desktop.build() || !speaker.start() || !hiss.start()) {
        state.SkipWithError("the desktop was not made");
        return;
    }
    const QStringList voices = listFromEnvironment("SKIMBOLT_VOICE_BENCH_VOICES", allVoices());
    const QStringList speeds = listFromEnvironment("SKIMBOLT_VOICE_BENCH_SPEEDS", {"140", "190"});
    const QStringList orders = listFromEnvironment("SKIMBOLT_VOICE_BENCH_ORDERS", {"forward"});
    // Each order a new user, unless SKIMBOLT_VOICE_BENCH_RETURNING=1: then each voice is one user
    // whose later orders find what the earlier ones left (the speaker's warp and transforms).
    const bool returning = qEnvironmentVariableIntValue("SKIMBOLT_VOICE_BENCH_RETURNING") == 1;
    std::map<std::pair<QString, QString>, Tally> tallies;
    std::map<QString, Tally> byOrder;
    Timing timing;
    for (auto _ : state) {
        for (const QString& voice : voices) {
            QTemporaryDir user;
            for (const QString& speed : speeds)
                for (const QString& order : orders) {
                    Tally session;
                    QTemporaryDir fresh;
                    if (!speakSession(desktop, speaker, voice, speed.toInt(), casesInOrder(order),
                                      order, session, timing, returning ? user : fresh)) {
                        state.SkipWithError("a session could not be run: see above");
                        return;
                    }
                    tallies[{voice, speed}] += session;
                    byOrder[order] += session;
                }
        }
    }
    printTallyHeader();
    std::map<QString, Tally> byFamily;
    Tally all;
    for (const QString& voice : voices) {
        Tally ofVoice;
        for (const QString& speed : speeds) {
            printTally(voice, speed, tallies[{voice, speed}]);
            ofVoice += tallies[{voice, speed}];
        }
        if (speeds.size() > 1) printTally(voice, QStringLiteral("all"), ofVoice);
        byFamily[familyOf(voice)] += ofVoice;
        all += ofVoice;
    }
    for (const auto& [family, t] : byFamily) printTally(family, {}, t);
    if (orders.size() > 1)
        for (const auto& [order, t] : byOrder) printTally(order, {}, t);
    printTally(QStringLiteral("all"), {}, all);
    std::fprintf(stderr, "\nacted on by the log but not seen on the desktop: %d\n", all.unseen);
    std::fprintf(stderr,
                 "\nend of speech → decision: median %.0f ms, 90th %.0f ms, most %.0f ms; "
                 "end of the words → decision: median %.0f ms, 90th %.0f ms (%zu decisions)\n\n",
                 percentile(timing.deciding, 0.5), percentile(timing.deciding, 0.9),
                 percentile(timing.deciding, 1), percentile(timing.wordsToDecision, 0.5),
                 percentile(timing.wordsToDecision, 0.9), timing.deciding.size());
    const int n = std::max(1, all.count());
    state.counters["right_pct"] = 100.0 * all.right / n;
    state.counters["no_action_pct"] = 100.0 * all.none / n;
    state.counters["wrong_pct"] = 100.0 * all.wrong / n;
    state.counters["acted_on_nothing"] = all.onNothing;
    state.counters["utterances"] = all.count();
    state.counters["not_on_desktop"] = all.unseen;
    state.counters["decision_median_ms"] = percentile(timing.deciding, 0.5);
    state.counters["words_to_decision_median_ms"] = percentile(timing.wordsToDecision, 0.5);
}
BENCHMARK(BM_SpokenCommandsInTheProgram)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace voice_program_bench
