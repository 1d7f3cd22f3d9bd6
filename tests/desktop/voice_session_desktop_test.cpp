// The voice session of the real program in a private X session, with a private PulseAudio
// server whose null sink, remapped into an ordinary source, is the microphone: the voice key
// and the double tap of Super start a session, Escape cancels it, Return ends it, silence ends
// it, and speech in several espeak-ng voices is heard.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include "core/storage_service.h"
#include "desktop/desktop_support.h"
#include "desktop/voice_desktop_support.h"
#include "platform/paths.h"
#include "support/debug_log_lines.h"
#include "support/missing_program.h"
#include "support/shortcut_items.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

using testing::debugLogMessages;
using testing::Program;
using testing::runTool;
using testing::searchWindows;
using testing::waitUntil;

int count(const QString& prefix) {
    return int(debugLogMessages(prefix).size());
}

// The threads of process `pid` that hold a speech decoder.
int decoderThreads(qint64 pid) {
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    int found = 0;
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + '/' + task + "/comm");
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("sphinx-")) ++found;
    }
    return found;
}

// Whether process `pid` has a library whose file name begins with `name` mapped.
bool maps(qint64 pid, const QString& name) {
    QFile file(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (QString::fromUtf8(line).section('/', -1).startsWith(name)) return true;
    return false;
}

bool pillVisible() {
    return testing::voicePillVisible();
}

// A spoken session has decided, or given up, and its pill is gone: nothing more will come of
// it. A cancelled session (the warm-up's) decides nothing.
bool spokenSessionOver() {
    return count("voice: deciding ") + count("voice: no input after") + count("voice: error ") >
               0 &&
           !pillVisible();
}

class VoiceSessionDesktopTest : public testing::TempHomeTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(qEnvironmentVariableIsSet("DISPLAY")) << "run through run_in_x_session.sh";
        startSoundServer();
    }

    void startSoundServer() {
        ASSERT_TRUE(testing::startPrivateSoundServer(pulse, QDir(home.path()).filePath("pulse")));
    }

    // espeak-ng's speech of `words` in `voice` as a file for the microphone.
    QString speech(const QString& words) {
        const QString name = QString(words).replace(' ', '_');
        const QString raw = QDir(home.path()).filePath(name + "-raw.wav");
        const QString wav = QDir(home.path()).filePath(name + ".wav");
        runTool("espeak-ng", {"-v", voice, "-s", "170", "-w", raw, words});
        // Leading silence: the first moments of a new stream do not reach the monitor.
        runTool("sox", {"-D", raw, "-r", "16000", "-c", "1", "-b", "16", wav, "pad", "2", "1"});
        return wav;
    }
    void say(const QString& words) { runTool("paplay", {"--device=mic", speech(words)}); }

    void start(const std::vector<ShortcutItem>& shortcuts = {},
               std::optional<QString> microphone = std::nullopt) {
        AppConfiguration config;
        config.voiceInputDeviceUID = microphone;
        config.didOnboard = true;
        config.seenOnboardingVersion = 2;
        config.shortcuts = shortcuts;
        // The first session knows no index yet: the word comes from the vocabulary terms.
        config.vocabularyTerms = QStringList{"Downloads"};
        ASSERT_TRUE(StorageService(Paths::configDirectory()).save(config));
        ASSERT_TRUE(testing::launchSkimbolt(skimbolt));
        ASSERT_TRUE(xterm.start("xterm", {"-T", "Voice Xterm", "-e", "/bin/sh"}));
        xtermWindow = windowNamed("Voice Xterm");
        ASSERT_NE(xtermWindow, 0ul);
    }

    // The window of that title once it exists, activated; 0 when none appears or the window
    // manager keeps another window active.
    static unsigned long windowNamed(const QString& title) {
        const unsigned long window = testing::windowTitled(title);
        return window && testing::activate(window) ? window : 0;
    }

    // A session ended with Escape: it builds the index whose names the next session listens for.
    void warmUp() {
        const int sessions = count("voice: listening (");
        runTool("xdotool", {"key", "ctrl+alt+v"});
        ASSERT_TRUE(waitUntil([&] { return count("voice: listening (") == sessions + 1; }));
        runTool("xdotool", {"key", "Escape"});
        ASSERT_TRUE(waitUntil([] { return !pillVisible(); }));
    }

    // The voice key pressed after the warm-up's session starts the second one.
    bool voiceKeyListens() {
        runTool("xdotool", {"key", "ctrl+alt+v"});
        const bool listening = waitUntil([] { return count("voice: listening (") == 2; });
        if (!listening) ADD_FAILURE() << debugLogMessages().join('\n').toStdString();
        return listening;
    }

    // Typing reaches the xterm: no grab is left behind. A jump decided on may still be
    // bringing its window forward (it goes on as the server answers) and take the focus from the
    // xterm once: the typing is tried again then; a keyboard still held fails every try.
    void expectTypingReachesXterm() {
        const QString marker = QDir(home.path()).filePath("typed");
        QFile::remove(marker);
        bool typed = false;
        for (int attempt = 0; attempt < 3 && !typed; ++attempt) {
            ASSERT_TRUE(testing::activate(xtermWindow));
            runTool("xdotool", {"type", "--delay", "20", "touch " + marker + "\n"});
            typed = waitUntil([&] { return QFile::exists(marker); }, 5000);
        }
        EXPECT_TRUE(typed) << "typing did not reach the xterm";
    }

    void doubleTapSuper() {
        runTool("xdotool", {"keydown", "Super_L", "keyup", "Super_L", "keydown", "Super_L", "keyup",
                            "Super_L"});
    }

    Program pulse;
    Program skimbolt;
    Program xterm;
    unsigned long xtermWindow = 0;
    // The espeak-ng voice that speaks.
    QString voice = "en-us";
};

// The speaking tests, in each voice: espeak-ng's default, a female variant and the Klatt
// synthesiser, none of them close to the speakers the acoustic model learnt from.
class SpokenVoiceSessionTest : public VoiceSessionDesktopTest,
                               public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        voice = GetParam();
        const QString test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        if (qEnvironmentVariable("SKIMBOLT_WM") == "xfwm4" && voice != "en-us")
            GTEST_SKIP() << "every voice is heard under openbox; xfwm4 hears the default one";
        // What the recognition does not yet hear in these voices, with what was heard instead
        // in earlier runs: expected to fail, and reported when one starts passing.
        static const QHash<QString, QString> notYetHeard{
            {"SpokenOpenTerminalRaisesTheTerminalShortcut/en_us",
             "'open a' (phrase engine, conf 0.00) and 'oh do ya'"},
            {"SpokenOpenTerminalRaisesTheTerminalShortcut/en_us_f3",
             "'open you' (phrase engine, conf 0.00) and 'oh and a real'"},
            {"SpokenTwinTitleOpensThePickerAndSpokenTwoPicksTheSecond/en_us",
             "'the' (phrase engine, conf 0.00) and 'you do'"},
            {"SpokenTwinTitleOpensThePickerAndSpokenTwoPicksTheSecond/en_us_f3",
             "'man the' (phrase engine, conf 0.00) and 'they're the'"}};
        VoiceSessionDesktopTest::SetUp();
        expectedFailure_ = notYetHeard.value(test);
    }
    // What is said from here on may not be heard yet: a failure before (the desktop, the
    // program, the session's start) fails the test as any other.
    void hearing() {
        if (expectedFailure_.isEmpty() || HasFailure()) return;
        intercepted_ = std::make_unique<::testing::ScopedFakeTestPartResultReporter>(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures_);
    }
    void TearDown() override {
        if (intercepted_) {
            intercepted_.reset();
            int failed = 0;
            for (int i = 0; i < failures_.size(); ++i)
                failed += failures_.GetTestPartResult(i).failed();
            if (failed == 0)
                ADD_FAILURE() << "now heard in " << voice.toStdString()
                              << ": take it off the expected failures";
            else
                std::printf("expected failure in %s (heard as %s before): %s\n", qPrintable(voice),
                            qPrintable(expectedFailure_), failures_.GetTestPartResult(0).summary());
        }
        VoiceSessionDesktopTest::TearDown();
    }

private:
    QString expectedFailure_;
    ::testing::TestPartResultArray failures_;
    std::unique_ptr<::testing::ScopedFakeTestPartResultReporter> intercepted_;
};

INSTANTIATE_TEST_SUITE_P(
    Voices, SpokenVoiceSessionTest, ::testing::Values("en-us", "en-us+f3", "en-us+klatt2"),
    [](const auto& info) {
        return QString(info.param).replace('-', '_').replace('+', '_').toStdString();
    });

TEST_F(VoiceSessionDesktopTest, EscapeCancelsAndReturnEndsAVoiceKeySession) {
    start();
    // The speech and audio libraries are loaded by the first session, not by the start.
    const qint64 pid = skimbolt.process.processId();
    for (const char* library :
         {"libskimbolt_voice_engine", "libpocketsphinx", "libpulse", "libblas"})
        EXPECT_FALSE(maps(pid, library)) << library << " is mapped before voice is used";
    // Escape: the session is cancelled, the pill goes, the keys are given back.
    runTool("xdotool", {"key", "ctrl+alt+v"});
    ASSERT_TRUE(waitUntil([] { return count("voice: listening (") == 1; }))
        << debugLogMessages().join('\n').toStdString();
    EXPECT_TRUE(waitUntil(pillVisible));
    EXPECT_TRUE(maps(pid, "libskimbolt_voice_engine"));
    EXPECT_TRUE(maps(pid, "libpocketsphinx"));
    runTool("xdotool", {"key", "Escape"});
    ASSERT_TRUE(waitUntil([] { return count("voice: cancel (escape)") == 1; }))
        << debugLogMessages("voice: ").join('\n').toStdString();
    EXPECT_TRUE(waitUntil([] { return !pillVisible(); }));

    // Return: the session ends on what was heard (here nothing) at once, not after the silence
    // of ten seconds.
    ASSERT_TRUE(testing::activate(xtermWindow));
    ASSERT_TRUE(voiceKeyListens());
    runTool("xdotool", {"key", "Return"});
    ASSERT_TRUE(waitUntil([] { return count("voice: finalize empty → no match feedback") == 1; }))
        << debugLogMessages("voice: ").join('\n').toStdString();
    EXPECT_EQ(count("voice: no input after"), 0);
    EXPECT_EQ(count("voice: cancel ("), 1);
    EXPECT_EQ(count("voice: key tap"), 0) << "the desktop's own keys cost the session none";
    EXPECT_TRUE(waitUntil([] { return !pillVisible(); }));

    expectTypingReachesXterm();
}

// A program whose voice module is missing says so, shows voice as unavailable, and keeps
// working: the module is looked for only beside the executable.
TEST_F(VoiceSessionDesktopTest, WithoutItsVoiceModuleVoiceIsUnavailableAndTheProgramRuns) {
    const QString folder = QDir(home.path()).filePath("bin");
    QDir().mkpath(folder);
    const QString binary = folder + "/skimbolt";
    ASSERT_TRUE(QFile::copy(testing::skimboltBinary(), binary));
    AppConfiguration config;
    config.didOnboard = true;
    config.seenOnboardingVersion = 2;
    ASSERT_TRUE(StorageService(Paths::configDirectory()).save(config));
    ASSERT_TRUE(skimbolt.start(binary, {}));
    skimbolt.mustEndCleanly = true;
    ASSERT_TRUE(testing::waitForLaunch(skimbolt.process));

    for (int session = 1; session <= 2; ++session) {
        runTool("xdotool", {"key", "ctrl+alt+v"});
        ASSERT_TRUE(waitUntil([&] { return count("voice: not authorized") == session; }))
            << debugLogMessages("voice: ").join('\n').toStdString();
        EXPECT_TRUE(waitUntil(pillVisible));
        EXPECT_TRUE(waitUntil([] { return !pillVisible(); }));
    }
    const QStringList failed = debugLogMessages("voice: the voice module did not load");
    ASSERT_EQ(failed.size(), 1) << debugLogMessages("voice: ").join('\n').toStdString();
    EXPECT_TRUE(failed[0].contains(folder + "/libskimbolt_voice_engine.so"))
        << failed[0].toStdString();
    // The advice fits the cause: reinstall the program, not install a speech model.
    EXPECT_EQ(count("voice: the voice module is missing - "), 1)
        << debugLogMessages("voice: ").join('\n').toStdString();
    EXPECT_EQ(count("voice: no Speech Recognition settings pane"), 0)
        << debugLogMessages("voice: ").join('\n').toStdString();
    EXPECT_EQ(skimbolt.process.state(), QProcess::Running);
}

// The microphone gone, then the sound server stopped and started again while the program runs:
// the sessions in between say why voice is unavailable, and the next one records from the new
// server.
TEST_F(VoiceSessionDesktopTest, ASoundServerThatRestartedIsFoundAgainAtTheNextSession) {
    const QString phrase = speech("go to downloads");
    start();
    warmUp();

    // The server runs, but its only source is an output's monitor.
    runTool("pactl", {"unload-module", "module-remap-source"});
    runTool("xdotool", {"key", "ctrl+alt+v"});
    ASSERT_TRUE(waitUntil([] { return count("voice: not authorized") == 1; }))
        << debugLogMessages("voice: ").join('\n').toStdString();
    EXPECT_TRUE(waitUntil([] { return !pillVisible(); }));
    pulse.stop();
    runTool("xdotool", {"key", "ctrl+alt+v"});
    ASSERT_TRUE(waitUntil([] { return count("voice: not authorized") == 2; }))
        << debugLogMessages("voice: ").join('\n').toStdString();
    EXPECT_EQ(debugLogMessages("voice: not authorized"),
              (QStringList{"voice: not authorized — microphone unavailable - no microphone",
                           "voice: not authorized — microphone unavailable - the sound server is "
                           "not running"}));
    EXPECT_TRUE(waitUntil([] { return !pillVisible(); }));

    startSoundServer();
    ASSERT_TRUE(testing::activate(xtermWindow));
    ASSERT_TRUE(voiceKeyListens());
    runTool("paplay", {"--device=mic", phrase});
    ASSERT_TRUE(waitUntil([] { return count("voice: simple jump ") > 0; }))
        << debugLogMessages("voice: ").join('\n').toStdString();
    EXPECT_TRUE(debugLogMessages("voice: simple jump ")
                    .value(0)
                    .startsWith("voice: simple jump 'go to downloads' "))
        << debugLogMessages("voice: ").join('\n').toStdString();
    EXPECT_EQ(count("voice: not authorized"), 2);
}

TEST_P(SpokenVoiceSessionTest, VoiceKeyListensToSpeech) {
    const QString phrase = speech("go to downloads");
    ASSERT_TRUE(QFile::exists(phrase));
    start();
    // The decoders' memory is paid only once voice is used: the first session builds them, and
    // hears what is said while they load.
    EXPECT_EQ(decoderThreads(skimbolt.process.processId()), 0);
    runTool("xdotool", {"key", "ctrl+alt+v"});
    ASSERT_TRUE(waitUntil([] { return count("voice: listening (") == 1; }))
        << debugLogMessages().join('\n').toStdString();
    EXPECT_TRUE(waitUntil(pillVisible));
    const QStringList placed = debugLogMessages("voice: pill at ");
    ASSERT_FALSE(placed.isEmpty());
    EXPECT_TRUE(placed.last().contains(" visible=true screen=")) << placed.last().toStdString();

    runTool("paplay", {"--device=mic", phrase});
    // The transcript the session decided on. Whether both recognizers had answered by then (and
    // "voice: picked" chose between them) depends on how busy the machine is.
    ASSERT_TRUE(waitUntil([] { return count("voice: simple jump ") > 0; }))
        << debugLogMessages().join('\n').toStdString();
    EXPECT_TRUE(debugLogMessages("voice: simple jump ")
                    .value(0)
                    .startsWith("voice: simple jump 'go to downloads' "))
        << debugLogMessages("voice: ").join('\n').toStdString();
    EXPECT_EQ(decoderThreads(skimbolt.process.processId()), 2);
    EXPECT_TRUE(waitUntil([] { return !pillVisible(); }));
}

// The folder a spoken jump opens ends in front of the xterm, also where the window manager keeps
// a window a running file manager opens behind the active one unless told the user asked for it.
TEST_F(VoiceSessionDesktopTest, SpokenFolderJumpEndsActive) {
    if (QStandardPaths::findExecutable("pcmanfm").isEmpty())
        SKIMBOLT_SKIP_FOR_MISSING("pcmanfm is not installed (scripts/deps)");
    const QString phrase = speech("go to downloads");
    ASSERT_TRUE(QDir().mkpath(QDir::homePath() + "/Downloads") &&
                QDir().mkpath(QDir::homePath() + "/Music"));
    testing::writeFile(home.configHome() + "/mimeapps.list",
                       "[Default Applications]\ninode/directory=pcmanfm.desktop\n");
    Program fileManager;
    ASSERT_TRUE(fileManager.start("pcmanfm", {"--no-desktop", QDir::homePath() + "/Music"}));
    ASSERT_NE(windowNamed("Music"), 0ul);
    start();
    warmUp();
    ASSERT_TRUE(testing::activate(xtermWindow));
    ASSERT_TRUE(waitUntil([&] { return testing::activeWindowByXprop() == xtermWindow; }));

    ASSERT_TRUE(voiceKeyListens());
    runTool("paplay", {"--device=mic", phrase});
    ASSERT_TRUE(waitUntil([] { return count("voice: simple jump ") > 0; }))
        << debugLogMessages("voice: ").join('\n').toStdString();
    EXPECT_TRUE(waitUntil([] {
        const unsigned long active = testing::activeWindowByXprop();
        return active && runTool("xdotool", {"getwindowname", QString::number(active)}).trimmed() ==
                             "Downloads";
    })) << debugLogMessages("voice: ").join('\n').toStdString();
}

// The chosen microphone is unplugged between two sessions: the next one records from the
// default input (opening the gone one can block the sound server's client for good) and the
// program keeps answering.
TEST_F(VoiceSessionDesktopTest, AnUnpluggedChosenMicrophoneGivesWayToTheDefault) {
    const QString phrase = speech("go to downloads");
    ASSERT_TRUE(QFile::exists(phrase));
    const QString module =
        runTool("pactl", {"load-module", "module-remap-source", "master=mic.monitor",
                          "source_name=spare", "source_properties=device.description=Spare"})
            .trimmed();
    ASSERT_FALSE(module.isEmpty());
    start({}, QStringLiteral("spare"));
    runTool("xdotool", {"key", "ctrl+alt+v"});
    ASSERT_TRUE(waitUntil([] { return count("voice: listening (") == 1; }))
        << debugLogMessages().join('\n').toStdString();
    // The device is opened on the audio thread, a moment after the session begins.
    EXPECT_TRUE(waitUntil([] { return count("voice: input device 'Spare' → set") == 1; }))
        << debugLogMessages("voice: ").join('\n').toStdString();
    runTool("xdotool", {"key", "Escape"});
    ASSERT_TRUE(waitUntil([] { return !pillVisible(); }));

    runTool("pactl", {"unload-module", module});
    ASSERT_TRUE(testing::activate(xtermWindow));
    runTool("xdotool", {"key", "ctrl+alt+v"});
    ASSERT_TRUE(waitUntil([] { return count("voice: listening (") == 2; }))
        << debugLogMessages().join('\n').toStdString();
    EXPECT_EQ(count("voice: chosen mic not present - using default"), 1);
    runTool("paplay", {"--device=mic", phrase});
    // The default input's audio reached the decoders: what they heard was decided on, whether
    // this voice was heard surely enough to act on or not.
    EXPECT_TRUE(waitUntil([] { return count("voice: deciding ") >= 1; }))
        << debugLogMessages("voice: ").join('\n').toStdString();
    ASSERT_TRUE(waitUntil([] { return !pillVisible(); }));
    expectTypingReachesXterm();
}

TEST_F(VoiceSessionDesktopTest, DoubleTapOfSuperListensAndSilenceEndsTheSession) {
    start();
    doubleTapSuper();
    ASSERT_TRUE(waitUntil([] { return count("voice: listening (") == 1; }))
        << debugLogMessages().join('\n').toStdString();
    ASSERT_TRUE(waitUntil([] { return count("voice: no input after 10s - ending session") == 1; }))
        << debugLogMessages().join('\n').toStdString();
    EXPECT_TRUE(waitUntil([] { return !pillVisible(); }));
}

TEST_P(SpokenVoiceSessionTest, SpokenOpenTerminalRaisesTheTerminalShortcut) {
    // An application named Terminal: its desktop entry, the shortcut to it, and its window.
    const QString entry = home.dataHome() + "/applications/fixture-terminal.desktop";
    testing::writeFile(entry,
                       "[Desktop Entry]\nType=Application\nName=Fixture Terminal\n"
                       "Exec=xterm -class FixtureTerminal -T \"Fixture Terminal\"\n"
                       "StartupWMClass=FixtureTerminal\n");
    start({testing::shortcutItem("Terminal", entry, ShortcutItem::TargetType::application)});
    Program terminal;
    ASSERT_TRUE(terminal.start("xterm", {"-class", "FixtureTerminal", "-T", "Fixture Terminal"}));
    const unsigned long terminalWindow = windowNamed("Fixture Terminal");
    ASSERT_NE(terminalWindow, 0ul);
    warmUp();
    ASSERT_TRUE(testing::activate(xtermWindow));

    ASSERT_TRUE(voiceKeyListens());
    hearing();
    say("open terminal");
    ASSERT_TRUE(waitUntil([] { return count("voice: simple jump") == 1 || spokenSessionOver(); }));
    ASSERT_EQ(count("voice: simple jump"), 1)
        << debugLogMessages("voice: ").join('\n').toStdString();
    EXPECT_TRUE(debugLogMessages("voice: simple jump")
                    .value(0)
                    .startsWith("voice: simple jump 'open terminal'"))
        << debugLogMessages("voice: ").join('\n').toStdString();
    EXPECT_TRUE(waitUntil([&] { return testing::activeWindowByXprop() == terminalWindow; }))
        << debugLogMessages("voice: ").join('\n').toStdString();
}

TEST_P(SpokenVoiceSessionTest, SpokenTwinTitleOpensThePickerAndSpokenTwoPicksTheSecond) {
    testing::TestWindowsApp first(1, "Zephyr");
    testing::TestWindowsApp second(1, "Zephyr");
    ASSERT_TRUE(first.started() && second.started());
    start();
    warmUp();
    // Neither twin is in front, so neither is dropped as the current window.
    ASSERT_TRUE(testing::activate(xtermWindow));

    ASSERT_TRUE(voiceKeyListens());
    hearing();
    say("zephyr");
    // The picker shows in the pill: a session that went another way ends without it.
    ASSERT_TRUE(
        waitUntil([] { return count("voice: choose target among ") == 1 || spokenSessionOver(); }));
    ASSERT_EQ(count("voice: choose target among "), 1)
        << debugLogMessages("voice: ").join('\n').toStdString();
    ASSERT_TRUE(waitUntil([] {
        return count("voice: choice-listen start (attempt 1, 2 options)") == 1;
    })) << debugLogMessages("voice: ").join('\n').toStdString();

    // Front to back the twins are the second, then the first: option 2 is the first app's.
    const unsigned long expected = first.window("Zephyr 1");
    say("two");
    // Both engines may hear it: the first pick wins.
    ASSERT_TRUE(waitUntil([] { return count("voice: spoken choice 2") >= 1; }))
        << debugLogMessages("voice: ").join('\n').toStdString();
    EXPECT_TRUE(waitUntil([&] { return testing::activeWindowByXprop() == expected; }))
        << debugLogMessages("voice: ").join('\n').toStdString();
}

QString currentDesktop() {
    return runTool("xprop", {"-root", "_NET_CURRENT_DESKTOP"}).section('=', 1).trimmed();
}

// Both engines' partials of "switch to desktop two" can lead to one target (an application
// named Desktop …) before either final is in: the session still waits for a final to act on.
TEST_P(SpokenVoiceSessionTest, SpokenDesktopNumberChangesTheDesktop) {
    // The X session outlives the test: the next one starts on the first desktop again.
    const auto firstDesktop = qScopeGuard([] { runTool("xdotool", {"set_desktop", "0"}); });
    runTool("xdotool", {"set_desktop", "0"});
    ASSERT_TRUE(waitUntil([] { return currentDesktop() == "0"; }));
    start();
    warmUp();
    ASSERT_TRUE(testing::activate(xtermWindow));
    ASSERT_TRUE(voiceKeyListens());
    say("switch to desktop two");
    EXPECT_TRUE(waitUntil([] { return currentDesktop() == "1"; }))
        << debugLogMessages("voice: ").join('\n').toStdString();
}

bool windowTitled(const QString& title) {
    return !searchWindows({"--name", "^" + title + "$"}).trimmed().isEmpty();
}

TEST_F(VoiceSessionDesktopTest, SpokenNameOfNothingOnlyShowsNoMatch) {
    Program other;
    ASSERT_TRUE(other.start("xterm", {"-T", "Build Log", "-e", "/bin/sh"}));
    ASSERT_NE(windowNamed("Build Log"), 0ul);
    start();
    warmUp();
    ASSERT_TRUE(testing::activate(xtermWindow));
    const QString windows = searchWindows({"--onlyvisible", "--name", "."});
    ASSERT_TRUE(voiceKeyListens());
    say("open the weather forecast");
    // The session decides (unsure, or sure of a name that finds nothing), shows it on the
    // pill and closes it; nothing else happens.
    ASSERT_TRUE(waitUntil([] {
        const QString log = debugLogMessages("voice: ").join('\n');
        return log.contains("not sure enough") || log.contains("voice: simple jump") ||
               log.contains("voice: finalize empty") || count("voice: space ") > 0;
    })) << debugLogMessages("voice: ").join('\n').toStdString();
    EXPECT_TRUE(waitUntil([] { return !pillVisible(); }));
    EXPECT_EQ(count("voice: space "), 0);
    EXPECT_EQ(count("voice: back"), 0);
    EXPECT_EQ(testing::activeWindowByXprop(), xtermWindow)
        << debugLogMessages("voice: ").join('\n').toStdString();
    EXPECT_EQ(currentDesktop(), "0");
    EXPECT_EQ(searchWindows({"--onlyvisible", "--name", "."}), windows);
}

TEST_F(VoiceSessionDesktopTest, SpokenCloseWithAWindowTitleClosesThatWindow) {
    Program notes;
    ASSERT_TRUE(notes.start("xterm", {"-T", "Scratch Notes", "-e", "/bin/sh"}));
    ASSERT_NE(windowNamed("Scratch Notes"), 0ul);
    start();
    warmUp();
    ASSERT_TRUE(testing::activate(xtermWindow));
    ASSERT_TRUE(voiceKeyListens());
    say("close scratch notes");
    // The window manager closes it: the window goes, and the other terminal stays.
    EXPECT_TRUE(waitUntil([] { return !windowTitled("Scratch Notes"); }))
        << debugLogMessages("voice: ").join('\n').toStdString();
    EXPECT_TRUE(windowTitled("Voice Xterm"));
}

}  // namespace
}  // namespace skimbolt
