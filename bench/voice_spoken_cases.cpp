/*
 * Supplies a voice-command bench with its phrases, the desktop they are spoken to, the synthesized
 * speech and the scoring. Each phrase in the case table is paired with a Meant, the action it
 * should lead to, and the name lists describe the applications, folders, windows and files of that
 * desktop. The speech function turns a phrase into raw samples by running external programs,
 * optionally degraded through environment variables. An outcome, also expressed as a Meant, is
 * compared field by field with the expected one, counted in a Tally and printed as a table row on
 * stderr.
 */
#include "voice_spoken_cases.h"

#include <QFile>
#include <QProcess>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

namespace skimbolt::voice_bench {

// An empty verb means simply going to the target, while a set one asks for something to be done to
// it, as in "close scratch notes". The braces fill Meant by position, so the order of its fields
// matters to all these builders.
Meant jumpTo(const QString& title, std::optional<WinVerb> verb) {
    return {Meant::Kind::jump, title, verb, 0};
}
Meant spaceNumbered(int n) {
    return {Meant::Kind::space, {}, std::nullopt, n};
}
Meant goBack() {
    return {Meant::Kind::back, {}, std::nullopt, 0};
}
Meant windowOf(const QString& app) {
    return {Meant::Kind::appWindow, app, std::nullopt, 0};
}
// The case table uses this for phrases that must lead to no action, so a default-built Meant has
// to keep meaning that.
Meant nothing() {
    return {};
}

// All four fields count, even those the kind does not use, so an outcome must leave these at the
// builders' values. Names compare exactly, with case, and a jump with a verb differs from the same
// jump without one: hiding Calculator is not opening it.
bool same(const Meant& a, const Meant& b) {
    return a.kind == b.kind && a.name == b.name && a.verb == b.verb && a.space == b.space;
}

// Gives a short readable form: a jump with a verb reads as the verb's name, a space and the title;
// one without is the title alone; space 2 reads "desktop 2".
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
        // Leaves the switch for the final return, which also serves a kind outside the
        // enumeration.
        case Meant::Kind::nothing:
            break;
    }
    return QStringLiteral("nothing");
}

// Each form a command may take: applications by their names and spoken forms, folders,
// files of the everyday folders by name, window titles (one holding a verb), every window verb,
// desktops and workspaces, back, an application's next window, in the parser's phrasings and in
// everyday ones ("take me to", "bring up the … window", "show my"); and a third naming nothing on
// this desktop: unknown names, names near the desktop's ones, and desktops it does not have.
const std::vector<SpokenCase>& spokenCases() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // The expected titles are tied to the lists below: "Weather" is an application, yet "open the
    // weather forecast" must do nothing, and adding a name such as "Photoshop" would make a case's
    // expectation wrong. The numbered cases need a desktop with at least four spaces and fewer
    // than six.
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

// Holds close neighbours on purpose of the cases, such as XTerm beside UXTerm and Calendar beside
// Calculator, so a name added or removed here can change how hard a phrase is to tell apart.
const std::vector<const char*>& applications() {
    static const std::vector<const char*> names = {
        "Firefox",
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
        "Photo Editor",
    };
    return names;
}

// "Desktop" is also the word for a numbered space: "desktop folder" expects this folder, but
// "desktop three" expects space 3.
const std::vector<const char*>& homeFolders() {
    static const std::vector<const char*> names = {"Downloads", "Documents", "Music", "Pictures",
                                                   "Projects",  "Desktop",   "Home"};
    return names;
}

// Pairs each window's title with its application, spelled as in the application list. XTerm has
// two windows here, which gives "next x term window" more than one to move between.
const std::vector<std::pair<const char*, const char*>>& windows() {
    static const std::vector<std::pair<const char*, const char*>> titled = {
        {"Scratch Notes", "Text Editor"},
        {"Server Console", "XTerm"},
        {"Build Log", "XTerm"},
        {"Quarterly Report", "LibreOffice Writer"},
        {"Inbox", "Thunderbird"},
        {"Mozilla Firefox", "Firefox"},
        {"Travel Plans", "Text Editor"},
        {"Weekly Budget", "LibreOffice Calc"},
        {"Open Office Notes", "Text Editor"},
        // The window in front in the running program: of an application no command names, so
        // that none of the targets the commands name is the current one (which a session passes
        // over).
        {"Release Checklist", "Mousepad"}};
    return titled;
}

// The names carry their extensions, while the cases expect the bare title: "open budget notes"
// must give "Budget Notes", not "Budget Notes.ods".
const std::vector<const char*>& files() {
    static const std::vector<const char*> names = {"Budget Notes.ods",  "Meeting Minutes.odt",
                                                   "Packing List.txt",  "Lecture Slides.pdf",
                                                   "Cover Letter.docx", "Invoice.pdf"};
    return names;
}

// Exactly the applications that own a window in the list above, each once; change the two
// together.
const std::vector<const char*>& runningApplications() {
    static const std::vector<const char*> names = {
        "Firefox",          "XTerm",   "Thunderbird", "Text Editor", "LibreOffice Writer",
        "LibreOffice Calc", "Mousepad"};
    return names;
}

// Returns headerless 16-bit mono samples at 16 kHz, 32000 bytes for each second. Every call reuses
// the same file names, so calls running at once need separate folders. Each program is waited for
// before the next starts, because each reads what the one before it wrote.
QByteArray spoken(const QString& words, const QString& voice, int speed, const QString& folder) {
    const QString wav = folder + QStringLiteral("/speech.wav");
    const QString raw = folder + QStringLiteral("/speech.raw");
    QFile::remove(wav);
    // Converts words per minute into a duration factor, with 170 as the unstretched pace: 170
    // gives 1.00 and 200 gives 0.85, shorter and so faster. The speed must not be zero.
    const QString stretch = QString::number(170.0 / speed, 'f', 2);
    // The prefix picks the synthesizer and the part after the colon picks its voice, so
    // "flite:slt" runs flite with "slt". Arguments go as a list without a shell, so a phrase with
    // spaces stays one argument.
    if (voice.startsWith(QLatin1String("flite:"))) {
        QProcess::execute(QStringLiteral("flite"),
                          {"-voice", voice.section(':', 1), "--setf", "duration_stretch=" + stretch,
                           "-t", words, "-o", wav});
    } else if (voice.startsWith(QLatin1String("festival:"))) {
        const QString text = folder + QStringLiteral("/speech.txt");
        QFile file(text);
        if (file.open(QIODevice::WriteOnly)) file.write(words.toUtf8());
        // Closing writes out the buffered text, which must be on disk before text2wave opens the
        // file.
        file.close();
        QProcess::execute(
            QStringLiteral("text2wave"),
            {"-eval", "(voice_cmu_us_" + voice.section(':', 1) + "_arctic_hts)", "-eval",
             "(Parameter.set 'Duration_Stretch " + stretch + ")", "-o", wav, text});
    } else {
        // A voice without either prefix goes to espeak-ng unchanged, as does the speed, which this
        // program takes directly in words per minute.
        QProcess::execute(QStringLiteral("espeak-ng"),
                          {"-v", voice, "-s", QString::number(speed), "-w", wav, words});
    }
    // Brings the synthesizers' differing output to one format and adds 0.3 s of silence before the
    // words and 0.7 s after. Dithering is off (-D), so no noise is added and the padding stays at
    // exact zeros.
    QProcess::execute(QStringLiteral("sox"),
                      {"-D", "-q", wav, "-r", "16000", "-c", "1", "-b", "16", "-e",
                       "signed-integer", "-t", "raw", raw, "pad", "0.3", "0.7"});
    QFile file(raw);
    QByteArray audio = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    // As a quieter microphone (SKIMBOLT_VOICE_BENCH_GAIN_DB=-15: 15 dB quieter) and one with a
    // hiss of its own (SKIMBOLT_VOICE_BENCH_HISS_DB=-60: its root mean square below full scale)
    // hear the commands: the voices' audio is otherwise cleaner than any microphone's, with
    // digital silence round the words and, from espeak-ng, empty frequency bands in them.
    // SKIMBOLT_VOICE_BENCH_MUTED=1 mutes that microphone after each command, as a sound server
    // that suppresses noise does: 0.6 s of exact silence follows the hiss.
    const double gainDb = qEnvironmentVariable("SKIMBOLT_VOICE_BENCH_GAIN_DB").toDouble();
    // Kept as text because empty and "0" differ: empty means no hiss, while 0 dB would be hiss at
    // full scale. For the gain, unset and 0 both mean unchanged.
    const QString hissDb = qEnvironmentVariable("SKIMBOLT_VOICE_BENCH_HISS_DB");
    // With neither gain nor hiss the samples go back untouched, and the muted setting then has no
    // effect.
    if (gainDb == 0 && hissDb.isEmpty()) return audio;
    const bool muted = qEnvironmentVariableIntValue("SKIMBOLT_VOICE_BENCH_MUTED") == 1;
    // Decibels of amplitude, hence the division by 20: -15 dB multiplies each sample by about
    // 0.178.
    const double gain = std::pow(10.0, gainDb / 20.0);
    // Root mean square in sample units: -60 dB gives 32768 * 0.001, about 32.8.
    const double hiss = hissDb.isEmpty() ? 0.0 : 32768.0 * std::pow(10.0, hissDb.toDouble() / 20.0);
    std::mt19937 random(7);  // the same hiss for every command
    // Mean 0 and deviation 1 by default, so multiplying by the hiss level gives noise of that root
    // mean square.
    std::normal_distribution<double> noise;
    // Edits the bytes in place as samples in the machine's own byte order, which is what sox
    // writes for raw output unless told otherwise.
    auto* samples = reinterpret_cast<qint16*>(audio.data());
    // The padding gets hiss too, being part of the audio by now. Clamping must come before the
    // cast, since converting an out-of-range double to qint16 is undefined: a peak of 32767 plus
    // positive noise stays 32767.
    for (qsizetype i = 0; i < audio.size() / 2; ++i)
        samples[i] = qint16(
            std::clamp(std::round(samples[i] * gain + hiss * noise(random)), -32768.0, 32767.0));
    // 16000 * 2 * 6 / 10 is 19200 bytes, or 9600 samples. It is added after the loop so that no
    // hiss reaches it, and the multiplications come first because 6 / 10 alone is 0 in integers.
    return muted ? audio + QByteArray(16000 * 2 * 6 / 10, 0) : audio;
}

// Goes by the colon alone, so "flite:slt" and "festival:slt" both count as recorded and "en-us+f3"
// does not.
QString familyOf(const QString& voice) {
    return voice.contains(':') ? QStringLiteral("recorded") : QStringLiteral("espeak-ng");
}

QStringList allVoices() {
    return {"en-us",     "en-us+f3",  "en-us+klatt2", "flite:slt",
            "flite:rms", "flite:awb", "festival:slt"};
}

// An unset or empty variable gives the fallback. Empty parts are dropped, so "a,,b" gives two
// entries, but spaces are kept as part of an entry, and a lone comma gives an empty list rather
// than the fallback.
QStringList listFromEnvironment(const char* name, const QStringList& fallback) {
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value.split(',', Qt::SkipEmptyParts);
}

// Equality is tested first, so doing nothing when nothing was meant is "right". "none" is
// therefore left for a command that was missed, and "WRONG" for an action other than the expected
// one.
const char* verdictOf(const Meant& outcome, const Meant& meant) {
    if (same(outcome, meant)) return "right";
    return outcome.kind == Meant::Kind::nothing ? "none" : "WRONG";
}

// Counts one outcome and returns its verdict for the caller to show. The verdicts are compared by
// content, since equal string literals need not share an address.
const char* Tally::add(const Meant& outcome, const Meant& meant) {
    const char* verdict = verdictOf(outcome, meant);
    if (std::strcmp(verdict, "right") == 0) {
        ++right;
    } else if (std::strcmp(verdict, "none") == 0) {
        ++none;
    } else {
        ++wrong;
        // A subset of the wrong ones, not a fourth outcome: an action taken on a phrase that
        // should have caused none.
        if (meant.kind == Meant::Kind::nothing) ++onNothing;
    }
    return verdict;
}

// The column widths match those of the rows, where a percent sign takes one place: 7 here is 6
// digits' width plus the sign.
void printTallyHeader() {
    std::fprintf(stderr, "\n%-14s %5s %7s %10s %6s %10s %6s\n", "voice", "speed", "right",
                 "no action", "wrong", "on nothing", "of");
}

void printTally(const QString& voice, const QString& speed, const Tally& t) {
    // Keeps an empty tally from dividing by zero; its row shows 0.0% throughout, while the last
    // column still prints the real count.
    const int n = std::max(1, t.count());
    // Three columns are shares of all the commands, but "on nothing" is a plain number: 5 wrong of
    // 60 prints as 8.3%, and 2 of those on nothing as 2.
    std::fprintf(stderr, "%-14s %5s %6.1f%% %9.1f%% %5.1f%% %10d %6d\n", qPrintable(voice),
                 qPrintable(speed), 100.0 * t.right / n, 100.0 * t.none / n, 100.0 * t.wrong / n,
                 t.onNothing, t.count());
}

}  // namespace skimbolt::voice_bench
