// The voice session of the real program in a private X session, with a private PulseAudio
// server whose null sink, remapped into an ordinary source, is the microphone: the voice key
// and the double tap of Super start a session, espeak-ng speech is heard, silence and Escape end
// it.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include "core/storage_service.h"
#include "desktop/desktop_support.h"
#include "platform/paths.h"
#include "support/debug_log_lines.h"
#include "support/shortcut_items.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

using testing::debugLogMessages;
using testing::Program;
using testing::runTool;
using testing::waitUntil;

int count(const QString& prefix) {
    return int(debugLogMessages(prefix).size());
}

bool pillVisible() {
    return !runTool("xdotool", {"search", "--onlyvisible", "--name", "^Skimbolt voice$"})
                .trimmed()
                .isEmpty();
}

class VoiceSessionDesktopTest : public testing::TempHomeTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(qEnvironmentVariableIsSet("DISPLAY")) << "run through run_in_x_session.sh";
        const QString runtime = QDir(home.path()).filePath("pulse");
        QDir().mkpath(runtime);
        qputenv("PULSE_RUNTIME_PATH", runtime.toUtf8());
        qputenv("PULSE_STATE_PATH", runtime.toUtf8());
        qputenv("PULSE_SERVER", ("unix:" + runtime + "/native").toUtf8());
        pulse.process.setProcessChannelMode(QProcess::MergedChannels);
        ASSERT_TRUE(pulse.start(
            "pulseaudio",
            {"-n", "--daemonize=no", "--exit-idle-time=-1", "-L",
             "module-native-protocol-unix socket=" + runtime + "/native auth-anonymous=1", "-L",
             "module-null-sink sink_name=mic rate=16000 channels=1"}));
        ASSERT_TRUE(waitUntil([] {
            int code = -1;
            runTool("pactl", {"info"}, &code);
            return code == 0;
        }));
        runTool("pactl", {"load-module", "module-remap-source", "master=mic.monitor",
                          "source_name=virtmic"});
        runTool("pactl", {"set-default-source", "virtmic"});
        phrase = speech("go to downloads", "en-us+klatt2");
        ASSERT_TRUE(QFile::exists(phrase));
    }

    // espeak-ng's speech of `words` as a file for the microphone. Its default voice is far
    // from the speakers the acoustic model learnt from: names like "terminal" come through
    // better with the Klatt voice.
    QString speech(const QString& words, const QString& voice = "en-us") {
        const QString name = QString(words).replace(' ', '_');
        const QString raw = QDir(home.path()).filePath(name + "-raw.wav");
        const QString wav = QDir(home.path()).filePath(name + ".wav");
        runTool("espeak-ng", {"-v", voice, "-s", "170", "-w", raw, words});
        // Leading silence: the first moments of a new stream do not reach the monitor.
        runTool("sox", {"-D", raw, "-r", "16000", "-c", "1", "-b", "16", wav, "pad", "2", "1"});
        return wav;
    }
    void say(const QString& words) {
        runTool("paplay", {"--device=mic", speech(words, "en-us+klatt2")});
    }

    void start(const std::vector<ShortcutItem>& shortcuts = {}) {
        AppConfiguration config;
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

    // The window of that title once it exists, activated; 0 when none appears. Activated, not
    // waited for: on a loaded machine the window manager may keep the focus where it was.
    static unsigned long windowNamed(const QString& title) {
        unsigned long window = 0;
        waitUntil([&] {
            window = runTool("xdotool", {"search", "--name", "^" + title + "$"})
                         .split('\n', Qt::SkipEmptyParts)
                         .value(0)
                         .toULong();
            return window != 0;
        });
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

    void doubleTapSuper() {
        runTool("xdotool", {"keydown", "Super_L", "keyup", "Super_L", "keydown", "Super_L", "keyup",
                            "Super_L"});
    }

    Program pulse;
    Program skimbolt;
    Program xterm;
    QString phrase;
    unsigned long xtermWindow = 0;
};

TEST_F(VoiceSessionDesktopTest, VoiceKeyListensToSpeechAndEscapeFreesTheKeyboard) {
    start();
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

    // A new session, cancelled with Escape: the keys are given back.
    ASSERT_TRUE(waitUntil([] { return !pillVisible(); }));
    ASSERT_TRUE(testing::activate(xtermWindow));
    runTool("xdotool", {"key", "ctrl+alt+v"});
    ASSERT_TRUE(waitUntil([] { return count("voice: listening (") == 2; }));
    runTool("xdotool", {"key", "Escape"});
    ASSERT_TRUE(waitUntil([] { return count("voice: cancel (escape)") == 1; }));
    EXPECT_TRUE(waitUntil([] { return !pillVisible(); }));
    const QString marker = QDir(home.path()).filePath("typed");
    ASSERT_TRUE(testing::activate(xtermWindow));
    runTool("xdotool", {"type", "--delay", "20", "touch " + marker + "\n"});
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(marker); }))
        << "typing did not reach the xterm";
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

TEST_F(VoiceSessionDesktopTest, SpokenOpenTerminalRaisesTheTerminalShortcut) {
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

    runTool("xdotool", {"key", "ctrl+alt+v"});
    ASSERT_TRUE(waitUntil([] { return count("voice: listening (") == 2; }));
    say("open terminal");
    ASSERT_TRUE(waitUntil([] { return count("voice: simple jump") == 1; }))
        << debugLogMessages("voice: ").join('\n').toStdString();
    EXPECT_TRUE(debugLogMessages("voice: simple jump")
                    .value(0)
                    .startsWith("voice: simple jump 'open terminal'"))
        << debugLogMessages("voice: ").join('\n').toStdString();
    EXPECT_TRUE(waitUntil([&] { return testing::activeWindowByXprop() == terminalWindow; }))
        << debugLogMessages("voice: ").join('\n').toStdString();
}

TEST_F(VoiceSessionDesktopTest, SpokenTwinTitleOpensThePickerAndSpokenTwoPicksTheSecond) {
    testing::TestWindowsApp first(1, "Zephyr");
    testing::TestWindowsApp second(1, "Zephyr");
    ASSERT_TRUE(first.started() && second.started());
    start();
    warmUp();
    // Neither twin is in front, so neither is dropped as the current window.
    ASSERT_TRUE(testing::activate(xtermWindow));

    runTool("xdotool", {"key", "ctrl+alt+v"});
    ASSERT_TRUE(waitUntil([] { return count("voice: listening (") == 2; }));
    say("zephyr");
    ASSERT_TRUE(waitUntil([] {
        return count("voice: choice-listen start (attempt 1, 2 options)") == 1;
    })) << debugLogMessages("voice: ").join('\n').toStdString();
    EXPECT_EQ(count("voice: choose target among "), 1);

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

bool windowTitled(const QString& title) {
    return !runTool("xdotool", {"search", "--name", "^" + title + "$"}).trimmed().isEmpty();
}

TEST_F(VoiceSessionDesktopTest, SpokenNameOfNothingOnlyShowsNoMatch) {
    Program other;
    ASSERT_TRUE(other.start("xterm", {"-T", "Build Log", "-e", "/bin/sh"}));
    ASSERT_NE(windowNamed("Build Log"), 0ul);
    start();
    warmUp();
    ASSERT_TRUE(testing::activate(xtermWindow));
    const QString windows = runTool("xdotool", {"search", "--onlyvisible", "--name", "."});
    runTool("xdotool", {"key", "ctrl+alt+v"});
    ASSERT_TRUE(waitUntil([] { return count("voice: listening (") == 2; }));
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
    EXPECT_EQ(runTool("xdotool", {"search", "--onlyvisible", "--name", "."}), windows);
}

TEST_F(VoiceSessionDesktopTest, SpokenCloseWithAWindowTitleClosesThatWindow) {
    Program notes;
    ASSERT_TRUE(notes.start("xterm", {"-T", "Scratch Notes", "-e", "/bin/sh"}));
    ASSERT_NE(windowNamed("Scratch Notes"), 0ul);
    start();
    warmUp();
    ASSERT_TRUE(testing::activate(xtermWindow));
    runTool("xdotool", {"key", "ctrl+alt+v"});
    ASSERT_TRUE(waitUntil([] { return count("voice: listening (") == 2; }));
    say("close scratch notes");
    // The window manager closes it: the window goes, and the other terminal stays.
    EXPECT_TRUE(waitUntil([] { return !windowTitled("Scratch Notes"); }))
        << debugLogMessages("voice: ").join('\n').toStdString();
    EXPECT_TRUE(windowTitled("Voice Xterm"));
}

}  // namespace
}  // namespace skimbolt
