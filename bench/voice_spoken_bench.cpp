// Spoken commands end to end: espeak-ng, flite and festival voices speak a set of commands over
// a desktop of eighty-odd applications, its folders, files and windows; the audio (made now, never
// stored) goes through both pocketsphinx engines and the voice decision, and each decision is
// counted as right, no action (no match or picker) or wrong (an action that was not meant). A
// second run feeds the audio at the microphone's pace and times the end of the utterance to the
// decision. The table has a line per voice and speed, each a session of fresh decoders (see
// below), and totals per voice family. Needs espeak-ng, flite, festival (festvox-us-slt-hts),
// sox and the en-us model; run on 2 cores: taskset -c 0,1 build/bench/voice_bench
// SKIMBOLT_VOICE_BENCH_VOICES and _SPEEDS (comma-separated) narrow the set; a failing case is
// printed with both engines' texts when SKIMBOLT_VOICE_BENCH_VERBOSE is set ("all": every case).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>

#include "platform/linux/speech/pocketsphinx_speech.h"
#include "platform/speech_recognition.h"
#include "voice/session/speech_service.h"
#include "voice/session/voice_decision.h"
#include "voice/session/voice_decision_rules.h"
#include "voice/understanding/file_search.h"
#include "voice/understanding/voice_command.h"
#include "voice/understanding/voice_target_index.h"

using namespace skimbolt;

namespace {

using voice_decision::Decision;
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

Meant jumpTo(const char* title, std::optional<WinVerb> verb = std::nullopt) {
    return {Meant::Kind::jump, QString::fromUtf8(title), verb, 0};
}
Meant spaceNumbered(int n) {
    return {Meant::Kind::space, {}, std::nullopt, n};
}
Meant goBack() {
    return {Meant::Kind::back, {}, std::nullopt, 0};
}
Meant windowOf(const char* app) {
    return {Meant::Kind::appWindow, QString::fromUtf8(app), std::nullopt, 0};
}
Meant nothing() {
    return {};
}

// Each form a command may take: applications by their names and spoken forms, folders,
// files of the everyday folders by name, window titles (one holding a verb), every window verb,
// desktops and workspaces, back, an application's next window, in the parser's phrasings and in
// everyday ones ("take me to", "bring up the … window", "show my"); and a third naming nothing on
// this desktop: unknown names, names near the desktop's ones, and desktops it does not have.
const std::vector<SpokenCase>& spokenCases() {
    static const std::vector<SpokenCase> cases = {
        {"open firefox", jumpTo("Firefox")},
        {"open thunderbird", jumpTo("Thunderbird")},
        {"open python", jumpTo("Python")},
        {"launch calculator", jumpTo("Calculator")},
        {"start gimp", jumpTo("GIMP")},
        {"open x term", jumpTo("XTerm")},
        {"u x term", jumpTo("UXTerm")},
        {"open text editor", jumpTo("Text Editor")},
        {"open settings", jumpTo("Settings")},
        {"firefox", jumpTo("Firefox")},
        {"take me to inkscape", jumpTo("Inkscape")},
        {"open the calendar", jumpTo("Calendar")},
        {"launch audacity", jumpTo("Audacity")},
        {"go to downloads", jumpTo("Downloads")},
        {"open documents", jumpTo("Documents")},
        {"show my pictures", jumpTo("Pictures")},
        {"open the home folder", jumpTo("Home")},
        {"desktop folder", jumpTo("Desktop")},
        {"switch to scratch notes", jumpTo("Scratch Notes")},
        {"go to build log", jumpTo("Build Log")},
        {"take me to the travel plans", jumpTo("Travel Plans")},
        {"switch to open office notes", jumpTo("Open Office Notes")},
        {"bring up the server console window", jumpTo("Server Console")},
        {"weekly budget", jumpTo("Weekly Budget")},
        {"open inbox", jumpTo("Inbox")},
        {"open budget notes", jumpTo("Budget Notes")},
        {"open the meeting minutes", jumpTo("Meeting Minutes")},
        {"show me the packing list", jumpTo("Packing List")},
        {"open lecture slides", jumpTo("Lecture Slides")},
        {"open my cover letter", jumpTo("Cover Letter")},
        {"open the invoice", jumpTo("Invoice")},
        {"close scratch notes", jumpTo("Scratch Notes", WinVerb::close)},
        {"close travel plans", jumpTo("Travel Plans", WinVerb::close)},
        {"minimize build log", jumpTo("Build Log", WinVerb::minimize)},
        {"minimise quarterly report", jumpTo("Quarterly Report", WinVerb::minimize)},
        {"hide calculator", jumpTo("Calculator", WinVerb::hide)},
        {"quit thunderbird", jumpTo("Thunderbird", WinVerb::quit)},
        {"switch to desktop two", spaceNumbered(2)},
        {"desktop three", spaceNumbered(3)},
        {"go to workspace four", spaceNumbered(4)},
        {"go back", goBack()},
        {"back", goBack()},
        {"next x term window", windowOf("XTerm")},
        {"firefox window", windowOf("Firefox")},
        {"open zebra", nothing()},
        {"go to the garden", nothing()},
        {"open spreadsheet", nothing()},
        {"switch to banana", nothing()},
        {"open the weather forecast", nothing()},
        {"open the spaceship", nothing()},
        {"launch photoshop", nothing()},
        {"go to the bakery", nothing()},
        {"workspace six", nothing()},
        {"switch to desktop eight", nothing()},
        {"open my tax return", nothing()},
        {"show me the recipes", nothing()},
        {"close the garage door", nothing()},
        {"take me to the beach", nothing()},
        {"start the dishwasher", nothing()},
        {"open holiday photos", nothing()},
        {"bring up the chat window", nothing()},
        {"find my glasses", nothing()},
        {"open wordpad", nothing()},
    };
    return cases;
}

RunningApp runningApp(pid_t pid, const char* name) {
    RunningApp app;
    app.pid = pid;
    app.name = QString::fromUtf8(name);
    app.appId = app.name.toLower();
    app.wmClass = app.name;
    return app;
}

// The desktops of the bench's desktop.
constexpr int kDesktops = 4;

// The applications of a desktop with many installed (the names their desktop entries show),
// the home folders, and windows of the running ones with everyday titles.
struct BenchDesktop {
    std::vector<JumpTarget> index;
    std::vector<RunningApp> running;
    // The everyday folders' newest files.
    QStringList files;

    // The files' names as they are said.
    QStringList fileNames() const {
        QStringList names;
        for (const QString& file : files) names << file.section('.', 0, 0);
        return names;
    }
    // The file search: the files whose names hold every word searched for.
    std::vector<JumpTarget> searchFiles(const QString& phrase) const {
        std::vector<JumpTarget> found;
        const QStringList words = FileSearch::searchWords(phrase);
        for (const QString& file : files) {
            if (words.isEmpty() ||
                !std::all_of(words.begin(), words.end(), [&](const QString& word) {
                    return file.contains(word, Qt::CaseInsensitive);
                }))
                continue;
            JumpTarget t;
            t.title = file.section('.', 0, 0);
            t.subtitle = QStringLiteral("~/Documents/") + file;
            t.kind = JumpTarget::Kind::file;
            t.url = QUrl::fromLocalFile("/home/user/Documents/" + file);
            found.push_back(t);
        }
        return found;
    }

    BenchDesktop() {
        for (const char* app : {"Firefox",
                                "Thunderbird",
                                "Python",
                                "Vim",
                                "Calculator",
                                "GIMP",
                                "XTerm",
                                "UXTerm",
                                "Text Editor",
                                "Settings",
                                "LibreOffice Writer",
                                "Files",
                                "LibreOffice Calc",
                                "LibreOffice Impress",
                                "LibreOffice Draw",
                                "LibreOffice Math",
                                "LibreOffice Base",
                                "LibreOffice",
                                "Chromium",
                                "Terminal",
                                "Disks",
                                "Disk Usage Analyzer",
                                "System Monitor",
                                "Software",
                                "Software & Updates",
                                "Image Viewer",
                                "Document Viewer",
                                "Videos",
                                "Rhythmbox",
                                "Shotwell",
                                "Inkscape",
                                "Blender",
                                "Audacity",
                                "VLC media player",
                                "Transmission",
                                "Remmina",
                                "Screenshot",
                                "Clocks",
                                "Weather",
                                "Maps",
                                "Contacts",
                                "Calendar",
                                "Character Map",
                                "Fonts",
                                "Archive Manager",
                                "Passwords and Keys",
                                "Help",
                                "Cheese",
                                "Sound Recorder",
                                "Logs",
                                "Network Connections",
                                "Print Settings",
                                "Bluetooth Manager",
                                "Power Statistics",
                                "Mousepad",
                                "Thunar File Manager",
                                "Xfce Terminal",
                                "Task Manager",
                                "Parole Media Player",
                                "Ristretto Image Viewer",
                                "Openbox Configuration Manager",
                                "PulseAudio Volume Control",
                                "Htop",
                                "Emacs",
                                "Geany",
                                "Visual Studio Code",
                                "Kate",
                                "Konsole",
                                "Dolphin",
                                "Okular",
                                "Gwenview",
                                "Simple Scan",
                                "Boxes",
                                "Signal",
                                "Telegram Desktop",
                                "Zoom",
                                "Slack",
                                "Steam",
                                "Spotify",
                                "OBS Studio",
                                "Krita",
                                "Darktable",
                                "Kdenlive",
                                "FileZilla",
                                "KeePassXC",
                                "Photo Editor"}) {
            JumpTarget t;
            t.title = QString::fromUtf8(app);
            t.subtitle = QStringLiteral("Application");
            t.kind = JumpTarget::Kind::app;
            t.url =
                QUrl::fromLocalFile("/usr/share/applications/" + t.title.toLower() + ".desktop");
            index.push_back(t);
        }
        for (const char* folder :
             {"Downloads", "Documents", "Music", "Pictures", "Projects", "Desktop", "Home"}) {
            JumpTarget t;
            t.title = QString::fromUtf8(folder);
            t.subtitle = QStringLiteral("~/") + t.title;
            t.kind = JumpTarget::Kind::folder;
            t.url = QUrl::fromLocalFile("/home/user/" + t.title);
            index.push_back(t);
        }
        const std::pair<const char*, const char*> windows[] = {
            {"Scratch Notes", "Text Editor"},
            {"Server Console", "XTerm"},
            {"Build Log", "XTerm"},
            {"Quarterly Report", "LibreOffice Writer"},
            {"Inbox", "Thunderbird"},
            {"Mozilla Firefox", "Firefox"},
            {"Travel Plans", "Text Editor"},
            {"Weekly Budget", "LibreOffice Calc"},
            {"Open Office Notes", "Text Editor"},
            {"Release Checklist", "Text Editor"}};
        for (const auto& [title, owner] : windows) {
            JumpTarget t;
            t.title = QString::fromUtf8(title);
            t.subtitle = t.owner = QString::fromUtf8(owner);
            t.kind = JumpTarget::Kind::window;
            index.push_back(t);
        }
        prepareForScoring(index);
        files = {"Budget Notes.ods",   "Meeting Minutes.odt", "Packing List.txt",
                 "Lecture Slides.pdf", "Cover Letter.docx",   "Invoice.pdf"};
        running = {runningApp(100, "Firefox"),
                   runningApp(101, "XTerm"),
                   runningApp(102, "Thunderbird"),
                   runningApp(103, "Text Editor"),
                   runningApp(104, "LibreOffice Writer"),
                   runningApp(105, "LibreOffice Calc")};
    }

    // What the session offers the recognizers: the verbs, the desktops there are and the
    // index's names.
    QStringList vocabulary() const {
        QStringList all = VoiceCommand::verbWords(QStringLiteral("en-US"));
        all << VoiceCommand::spaceNames(kDesktops);
        for (const RunningApp& app : running) all << app.name;
        all << VoiceTargetIndex::contextualStrings(index, 200);
        all << fileNames();
        QSet<QString> seen;
        return VoiceCommand::uniqueCaseInsensitive(all, seen);
    }
};

// A voice's speech as 16 kHz mono 16-bit samples, with the silence a microphone hears before
// and after (the session's silence wait). A voice is espeak-ng's ("en-us+f3"), flite's
// ("flite:slt") or festival's ("festival:slt", its HTS voice made from recordings); `speed` in
// espeak-ng's words a minute, the others stretched to match.
QByteArray spoken(const QString& words, const QString& voice, int speed, const QString& folder) {
    const QString wav = folder + QStringLiteral("/speech.wav");
    const QString raw = folder + QStringLiteral("/speech.raw");
    QFile::remove(wav);
    const QString stretch = QString::number(170.0 / speed, 'f', 2);
    if (voice.startsWith(QLatin1String("flite:"))) {
        QProcess::execute(QStringLiteral("flite"),
                          {"-voice", voice.section(':', 1), "--setf", "duration_stretch=" + stretch,
                           "-t", words, "-o", wav});
    } else if (voice.startsWith(QLatin1String("festival:"))) {
        const QString text = folder + QStringLiteral("/speech.txt");
        QFile file(text);
        if (file.open(QIODevice::WriteOnly)) file.write(words.toUtf8());
        file.close();
        QProcess::execute(
            QStringLiteral("text2wave"),
            {"-eval", "(voice_cmu_us_" + voice.section(':', 1) + "_arctic_hts)", "-eval",
             "(Parameter.set 'Duration_Stretch " + stretch + ")", "-o", wav, text});
    } else {
        QProcess::execute(QStringLiteral("espeak-ng"),
                          {"-v", voice, "-s", QString::number(speed), "-w", wav, words});
    }
    QProcess::execute(QStringLiteral("sox"),
                      {"-D", "-q", wav, "-r", "16000", "-c", "1", "-b", "16", "-e",
                       "signed-integer", "-t", "raw", raw, "pad", "0.3", "0.7"});
    QFile file(raw);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The family a voice belongs to, for the table's totals.
QString familyOf(const QString& voice) {
    return voice.contains(':') ? QStringLiteral("recorded") : QStringLiteral("espeak-ng");
}

// One utterance through every engine, with each final's time after endAudio.
struct Heard {
    VoiceUtterance all;  // every engine's partial and final
    std::map<QString, double> finalMs;
    double lastFinalMs = 0;

    // What the session decides on, as the controller collects it: every final, or the phrase
    // engine's when it holds a sure command and `graceMs` have passed since the end (the general
    // engine's final, when it comes by then, may refuse it); at most `limitMs` after the end (when
    // > 0).
    VoiceUtterance atDecision(double limitMs, double graceMs, double* ms) const {
        double decideAt = lastFinalMs;
        for (const auto& [engine, final] : all.finals)
            if (isPhraseEngine(engine) &&
                voice_decision::holdsSureCommand({{}, {{engine, final}}, {}}))
                decideAt = std::min(decideAt, std::max(finalMs.at(engine), graceMs));
        if (limitMs > 0) decideAt = std::min(decideAt, limitMs);
        VoiceUtterance u;
        u.partials = all.partials;
        for (const auto& [engine, final] : all.finals)
            if (finalMs.at(engine) <= decideAt) u.finals[engine] = final;
        *ms = decideAt;
        return u;
    }
};

Heard hear(PocketsphinxRecognizers& recognizers, const QStringList& vocabulary,
           const QByteArray& audio, bool realTime) {
    Heard heard;
    int pending = 0;
    QElapsedTimer clock;
    QEventLoop loop;
    auto settle = [&] {
        heard.lastFinalMs = double(clock.nsecsElapsed()) / 1e6;
        if (--pending == 0) loop.quit();
    };
    auto handlers = [&](const QString& engine) {
        SpeechRecognizers::ResultHandler onResult = [&, engine](const SpeechResult& r) {
            if (!r.isFinal) {
                heard.all.partials[engine] = r.text;
                return;
            }
            heard.all.finals[engine] = {r.text, SpeechService::meanConfidence(r.segmentConfidences),
                                        r.segmentConfidences};
            heard.finalMs[engine] = double(clock.nsecsElapsed()) / 1e6;
            settle();
        };
        SpeechRecognizers::ErrorHandler onError = [&](const QString&) { settle(); };
        return std::make_pair(onResult, onError);
    };
    auto engines = recognizers.start(QStringLiteral("en-US"), vocabulary, handlers);
    pending = int(engines.size());
    // The piece the microphone hands over: 20 ms.
    const qsizetype chunk = 16000 * 2 / 50;
    QElapsedTimer pace;
    pace.start();
    for (qsizetype at = 0; at < audio.size(); at += chunk) {
        if (realTime) {
            const qint64 due = at * 1000 / (16000 * 2);
            while (pace.elapsed() < due) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                QThread::msleep(2);
            }
        }
        for (auto& engine : engines) engine.task->appendAudio(audio.mid(at, chunk));
    }
    clock.start();
    for (auto& engine : engines) engine.task->endAudio();
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    if (pending > 0) loop.exec();
    return heard;
}

// What the session does with an utterance, as the controller and the decision phase do it.
Meant decided(const VoiceUtterance& utterance, const BenchDesktop& desktop, QString* text) {
    *text = voice_decision::pickBestTranscript(utterance, desktop.index, {});
    if (text->isEmpty() || !voice_decision::trustworthy(utterance, *text)) return nothing();
    if (const auto space = VoiceCommand::spaceNumber(*text))
        return *space <= kDesktops ? spaceNumbered(*space) : nothing();
    voice_decision::DecisionInputs inputs;
    inputs.index = desktop.index;
    inputs.runningApps = [&desktop] { return desktop.running; };
    inputs.searchFiles = [&desktop](const QString& phrase, int) {
        return desktop.searchFiles(phrase);
    };
    inputs.fileNames = desktop.fileNames();
    Decision decision = voice_decision::decide(*text, inputs);
    if ((decision.kind == Decision::Kind::jump || decision.kind == Decision::Kind::picker) &&
        voice_decision::generalEngineAlone(utterance, *text) &&
        decision.targets.front().kind != JumpTarget::Kind::file &&
        !voice_decision::saysWholeTitle(*text, decision.targets.front()))
        return nothing();
    if (decision.kind == Decision::Kind::jump &&
        voice_decision::partOfNameUnheard(utterance, *text, decision.targets.front()))
        return nothing();
    switch (decision.kind) {
        case Decision::Kind::back:
            return goBack();
        case Decision::Kind::appWindow:
            return {Meant::Kind::appWindow, decision.app->name, std::nullopt, 0};
        case Decision::Kind::jump:
            return {Meant::Kind::jump, decision.targets.front().title, decision.verb, 0};
        default:
            return nothing();
    }
}

bool same(const Meant& a, const Meant& b) {
    return a.kind == b.kind && a.name == b.name && a.verb == b.verb && a.space == b.space;
}

QString describe(const Meant& m) {
    switch (m.kind) {
        case Meant::Kind::jump:
            return (m.verb ? QString::fromLatin1(VoiceCommand::winVerbName(*m.verb)) + ' '
                           : QString()) +
                   m.name;
        case Meant::Kind::space:
            return QStringLiteral("desktop %1").arg(m.space);
        case Meant::Kind::back:
            return QStringLiteral("back");
        case Meant::Kind::appWindow:
            return m.name + QStringLiteral(" next window");
        case Meant::Kind::nothing:
            break;
    }
    return QStringLiteral("nothing");
}

QStringList listFromEnvironment(const char* name, const QStringList& fallback) {
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value.split(',', Qt::SkipEmptyParts);
}

struct Loaded {
    PocketsphinxRecognizers recognizers;
    BenchDesktop desktop;
    QTemporaryDir folder;
    Loaded() {
        // The first utterance builds both decoders and settles the phrase decoder's mean.
        hear(recognizers, desktop.vocabulary(),
             spoken(QStringLiteral("open firefox"), QStringLiteral("en-us"), 170, folder.path()),
             false);
    }
};

Loaded& loaded() {
    static Loaded* l = new Loaded;
    return *l;
}

struct Tally {
    int right = 0, none = 0, wrong = 0;
    int count() const { return right + none + wrong; }
    Tally& operator+=(const Tally& t) {
        right += t.right, none += t.none, wrong += t.wrong;
        return *this;
    }
};

void printTally(const QString& voice, const QString& speed, const Tally& t) {
    const int n = std::max(1, t.count());
    std::fprintf(stderr, "%-14s %5s %6.1f%% %9.1f%% %5.1f%% %6d\n", qPrintable(voice),
                 qPrintable(speed), 100.0 * t.right / n, 100.0 * t.none / n, 100.0 * t.wrong / n,
                 t.count());
}

// Each voice at each speed is a new user's first session of commands: fresh decoders, which
// start from the acoustic model's initial cepstral mean and move it from one utterance to the
// next as they do over a user's session. One shared pair of decoders made a case's outcome hang
// on the voices spoken before it; this way each group's table is the same whichever voices and
// speeds run, and in whichever order. Within a session the mean still moves with what was said
// before, so each session is spoken twice, in the set's order and reversed, and both count.
// SKIMBOLT_VOICE_BENCH_ORDERS ("forward", "reversed") narrows that too.
void BM_SpokenCommandDecisions(benchmark::State& state) {
    const BenchDesktop desktop;
    QTemporaryDir folder;
    const QStringList voices = listFromEnvironment(
        "SKIMBOLT_VOICE_BENCH_VOICES", {"en-us", "en-us+f3", "en-us+klatt2", "flite:slt",
                                        "flite:rms", "flite:awb", "festival:slt"});
    const QStringList speeds = listFromEnvironment("SKIMBOLT_VOICE_BENCH_SPEEDS", {"140", "190"});
    const bool verbose = qEnvironmentVariableIsSet("SKIMBOLT_VOICE_BENCH_VERBOSE");
    const bool everything = qEnvironmentVariable("SKIMBOLT_VOICE_BENCH_VERBOSE") == "all";
    const QStringList orders =
        listFromEnvironment("SKIMBOLT_VOICE_BENCH_ORDERS", {"forward", "reversed"});
    const QStringList vocabulary = desktop.vocabulary();
    std::map<std::pair<QString, QString>, Tally> tallies;
    std::map<QString, Tally> byOrder;
    for (auto _ : state) {
        for (const QString& voice : voices)
            for (const QString& speed : speeds)
                for (const QString& order : orders) {
                    std::vector<SpokenCase> cases = spokenCases();
                    if (order == QLatin1String("reversed"))
                        std::reverse(cases.begin(), cases.end());
                    PocketsphinxRecognizers recognizers;
                    Tally session;
                    for (const SpokenCase& c : cases) {
                        const QString words = QString::fromUtf8(c.words);
                        const Heard heard =
                            hear(recognizers, vocabulary,
                                 spoken(words, voice, speed.toInt(), folder.path()), false);
                        QString text;
                        double ms = 0;
                        // Every final counts here: the timing is the second benchmark's.
                        const Meant outcome =
                            decided(heard.atDecision(0, 1e9, &ms), desktop, &text);
                        const char* verdict = "right";
                        if (same(outcome, c.meant))
                            ++session.right;
                        else if (outcome.kind == Meant::Kind::nothing)
                            ++session.none, verdict = "none";
                        else
                            ++session.wrong, verdict = "WRONG";
                        if (verbose && (everything || std::strcmp(verdict, "right") != 0)) {
                            QStringList engines;
                            for (const auto& [engine, final] : heard.all.finals)
                                engines << QStringLiteral("%1='%2' %3")
                                               .arg(engine, final.text,
                                                    QString::number(final.confidence, 'f', 2));
                            std::fprintf(stderr, "%-5s %-13s %s %-8s '%s' → %s [%s]\n", verdict,
                                         qPrintable(voice), qPrintable(speed), qPrintable(order),
                                         c.words, qPrintable(describe(outcome)),
                                         qPrintable(engines.join(QStringLiteral("; "))));
                        }
                    }
                    tallies[{voice, speed}] += session;
                    byOrder[order] += session;
                }
    }
    std::fprintf(stderr, "\n%-14s %5s %7s %10s %6s %6s\n", "voice", "speed", "right", "no action",
                 "wrong", "of");
    std::map<QString, Tally> bySpeed, byFamily;
    Tally all;
    for (const QString& voice : voices) {
        Tally ofVoice;
        for (const QString& speed : speeds) {
            const Tally& t = tallies[{voice, speed}];
            printTally(voice, speed, t);
            ofVoice += t;
            bySpeed[speed] += t;
        }
        printTally(voice, QStringLiteral("both"), ofVoice);
        byFamily[familyOf(voice)] += ofVoice;
        all += ofVoice;
    }
    for (const auto& [family, t] : byFamily) printTally(family, {}, t);
    for (const QString& speed : speeds) printTally(QStringLiteral("all"), speed, bySpeed[speed]);
    for (const QString& order : orders)
        printTally(QStringLiteral("all ") + order, {}, byOrder[order]);
    printTally(QStringLiteral("all"), QStringLiteral("both"), all);
    std::fprintf(stderr, "\n");
    const int n = std::max(1, all.count());
    state.counters["right_pct"] = 100.0 * all.right / n;
    state.counters["no_action_pct"] = 100.0 * all.none / n;
    state.counters["wrong_pct"] = 100.0 * all.wrong / n;
    state.counters["utterances"] = all.count();
}
BENCHMARK(BM_SpokenCommandDecisions)->Iterations(1)->Unit(benchmark::kSecond);

// From the end of the utterance (the moment the session stops the audio) to the decision, with
// the audio arriving at the microphone's pace; each repetition is one utterance. The session
// waits for a final it can act on (a sure one, or all of them) at most this long.
constexpr double kFinalsWaitMs = 2000;
// How long after the end a sure phrase final waits for the general engine's.
constexpr double kFinalsGraceMs = 300;
void BM_EndOfUtteranceToDecision(benchmark::State& state) {
    Loaded& l = loaded();
    const QStringList vocabulary = l.desktop.vocabulary();
    size_t next = 0;
    std::vector<QByteArray> audio;
    // The last one names nothing: its best path ends in everyday words, and the n-best list is
    // read for a command.
    for (const char* words :
         {"open thunderbird", "go to build log", "switch to desktop two", "close scratch notes",
          "minimize quarterly report", "open the weather forecast"})
        audio.push_back(
            spoken(QString::fromUtf8(words), QStringLiteral("en-us+f3"), 170, l.folder.path()));
    std::vector<double> generalMs, decisionMs;
    for (auto _ : state) {
        const Heard heard = hear(l.recognizers, vocabulary, audio[next++ % audio.size()], true);
        for (const auto& [engine, ms] : heard.finalMs)
            if (!isPhraseEngine(engine)) generalMs.push_back(ms);
        double ms = 0;
        const VoiceUtterance u = heard.atDecision(kFinalsWaitMs, kFinalsGraceMs, &ms);
        QElapsedTimer decideClock;
        decideClock.start();
        QString text;
        benchmark::DoNotOptimize(decided(u, l.desktop, &text));
        decisionMs.push_back(ms + double(decideClock.nsecsElapsed()) / 1e6);
        state.SetIterationTime(decisionMs.back() / 1000.0);
    }
    std::sort(decisionMs.begin(), decisionMs.end());
    state.counters["median_ms"] = decisionMs[decisionMs.size() / 2];
    state.counters["max_ms"] = decisionMs.back();
    // Where the time would go without the early decision: the general engine's final.
    std::sort(generalMs.begin(), generalMs.end());
    if (!generalMs.empty()) state.counters["general_final_ms"] = generalMs[generalMs.size() / 2];
}
BENCHMARK(BM_EndOfUtteranceToDecision)
    ->UseManualTime()
    ->Iterations(18)
    ->Unit(benchmark::kMillisecond);

}  // namespace
