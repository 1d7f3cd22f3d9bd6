// Quick capture in a private X session: the real program, an xterm in front, the Control
// double tap and keys typed like a user would with xdotool.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <csignal>
#include <cstdlib>
#include <initializer_list>

#include "core/storage_service.h"
#include "desktop/desktop_support.h"
#include "platform/paths.h"
#include "support/debug_log_lines.h"
#include "support/fake_service.h"
#include "support/qt_print.h"
#include "support/quiet_period.h"
#include "support/shortcut_items.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

using testing::debugLogMessages;
using testing::runTool;
using testing::searchWindows;
using testing::waitUntil;

// The desktop entry the card is expected to find for the xterm and save as the shortcut's
// targetPath. SetUp() insists that it exists, since the comparisons on targetPath mean nothing
// without it.
const QString kXtermEntry = "/usr/share/applications/debian-xterm.desktop";
// Key codes as the saved configuration holds them, not X keycodes: J is 38 here, while the grab in
// the test of a held key needs the server's 44.
constexpr uint16_t kK = 40, kJ = 38;
// The card binds every key with Ctrl+Alt.
constexpr uint32_t kBound = KeyCombo::ModifierFlags::kControl | KeyCombo::ModifierFlags::kOption;

// Empty while no window is active, so a wait that compares the name simply polls again.
QString activeWindowName() {
    const unsigned long active = testing::activeWindowByXprop();
    if (!active) return {};
    return runTool("xdotool", {"getwindowname", QString::number(active)}).trimmed();
}

// While the focus moves, the window manager's active window and the server's input focus can
// differ for a moment, and keys sent then may go to the wrong window. With no active window there
// is nothing to compare, so that counts as settled.
bool focusSettled() {
    const unsigned long active = testing::activeWindowByXprop();
    return !active || runTool("xdotool", {"getwindowfocus"}).trimmed().toULong() == active;
}

// Key input goes through here rather than straight to runTool(), so that it starts only after the
// focus has settled. A focus that never settles fails the test but the keys are still sent.
void xdotool(const QStringList& arguments) {
    EXPECT_TRUE(waitUntil(focusSettled));
    runTool("xdotool", arguments);
}

// The four events go out in one xdotool run: a process started for each would add its start-up
// time to the gap between the taps.
void doubleTap() {
    xdotool({"keydown", "Control_L", "keyup", "Control_L", "keydown", "Control_L", "keyup",
             "Control_L"});
}

// Asks for visible windows only, so a card window that exists but is hidden does not count as
// shown.
bool cardVisible() {
    return !searchWindows({"--onlyvisible", "--name", "^Skimbolt quick capture$"})
                .trimmed()
                .isEmpty();
}

using testing::Program;

// Starting is left to each test instead of SetUp(), because some must first grab a key, change the
// keyboard layout or choose the saved shortcuts.
class CaptureDesktopTest : public testing::TempHomeTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(qEnvironmentVariableIsSet("DISPLAY")) << "run through run_in_x_session.sh";
        ASSERT_TRUE(QFile::exists(kXtermEntry));
    }

    // The order matters: the configuration is on disk before the program starts, and the xterm
    // comes last so that it is the front application when the test makes its gesture.
    void start(const std::vector<ShortcutItem>& shortcuts = {}) {
        AppConfiguration config;
        config.shortcuts = shortcuts;
        config.didOnboard = true;
        config.seenOnboardingVersion = 2;
        ASSERT_TRUE(StorageService(Paths::configDirectory()).save(config));
        ASSERT_TRUE(testing::launchSkimbolt(skimbolt));
        // Only a path so far. The file appears when a command typed into the xterm touches it,
        // which is how a test knows that its keys arrived.
        marker = QDir(home.path()).filePath("typed");
        ASSERT_TRUE(xterm.start("xterm", {"-T", "Capture Xterm", "-e", "/bin/sh"}));
        ASSERT_TRUE(waitUntil([] { return activeWindowName() == "Capture Xterm"; }));
        // Read only after the title has matched, so the id is that of the xterm and not of a
        // window that was active before it.
        xtermWindow = testing::activeWindowByXprop();
    }

    // Typing reaches the xterm: no keyboard grab is left behind.
    void expectTypingReachesXterm() {
        // A test may call this more than once; a marker left by the earlier call would satisfy the
        // wait before anything was typed.
        QFile::remove(marker);
        ASSERT_TRUE(testing::activate(xtermWindow));
        xdotool({"type", "--delay", "20", "touch " + marker + "\n"});
        EXPECT_TRUE(waitUntil([&] { return QFile::exists(marker); }))
            << "typing did not reach the xterm";
    }

    // Loads the file afresh on each call, so the tests see what the running program has written
    // and not the list they gave to start().
    std::vector<ShortcutItem> saved() const {
        return StorageService(Paths::configDirectory()).load().shortcuts;
    }

    // Counts add up over a whole test, which is why successive waits for "capture: dismissed"
    // expect 1, then 2, then 3.
    int count(const QString& prefix) const { return int(debugLogMessages(prefix).size()); }

    // Members are destroyed in reverse order, so the fake service outlives both Program objects.
    testing::FakeService service;
    Program skimbolt;
    Program xterm;
    QString marker;
    unsigned long xtermWindow = 0;
};

TEST_F(CaptureDesktopTest, ADoubleTapBindsAKeyToTheFrontApplication) {
    start();
    doubleTap();
    ASSERT_TRUE(waitUntil(cardVisible)) << debugLogMessages().join('\n').toStdString();
    EXPECT_EQ(debugLogMessages("capture: trigger"),
              QStringList{"capture: trigger candidates=[\"XTerm\"]"});
    EXPECT_EQ(testing::activeWindowByXprop(), xtermWindow);  // the card takes no focus

    xdotool({"key", "k"});
    // The dismissal is the one event waited for. The bound line and the saved file are then read
    // at once, so the program must have written both by the time it logs the dismissal.
    ASSERT_TRUE(waitUntil([&] { return count("capture: dismissed") == 1; }));
    ASSERT_EQ(count("capture: bound"), 1);
    EXPECT_TRUE(debugLogMessages("capture: bound")[0].endsWith("→ 'XTerm' (" + kXtermEntry + ")"));
    ASSERT_EQ(saved().size(), 1u);
    EXPECT_EQ(saved()[0].targetPath, kXtermEntry);
    EXPECT_EQ(saved()[0].keyCombo, (KeyCombo{kK, KeyCombo::ModifierFlags(kBound)}));
    EXPECT_FALSE(cardVisible());
    expectTypingReachesXterm();

    // The new key raises the xterm from another window.
    Program other;
    ASSERT_TRUE(other.start(qEnvironmentVariable("SKIMBOLT_TEST_OTHER"), {"Other Application"}));
    ASSERT_TRUE(waitUntil([] { return activeWindowName() == "Other Application"; }));
    // Sent while the other application has the focus, so the xterm can only become active through
    // the new shortcut.
    xdotool({"key", "ctrl+alt+k"});
    EXPECT_TRUE(waitUntil([&] { return testing::activeWindowByXprop() == xtermWindow; }));

    // A new card re-keys that shortcut instead of adding another; Delete then removes it.
    doubleTap();
    ASSERT_TRUE(waitUntil(cardVisible));
    xdotool({"key", "j"});
    ASSERT_TRUE(waitUntil([&] { return count("capture: dismissed") == 2; }));
    // Still one entry: the code went from 40 (K) to 38 (J) on the same shortcut.
    ASSERT_EQ(saved().size(), 1u);
    EXPECT_EQ(saved()[0].keyCombo, (KeyCombo{kJ, KeyCombo::ModifierFlags(kBound)}));
    doubleTap();
    ASSERT_TRUE(waitUntil(cardVisible));
    xdotool({"key", "BackSpace"});
    ASSERT_TRUE(waitUntil([&] { return count("capture: dismissed") == 3; }));
    EXPECT_EQ(count("capture: removed 'XTerm'"), 1) << debugLogMessages().join('\n').toStdString();
    EXPECT_TRUE(saved().empty());
    expectTypingReachesXterm();
}

// A letter free in the configuration whose Ctrl+Alt another program holds (as window managers
// hold some) binds nothing: the card says it is in use and waits for another key.
TEST_F(CaptureDesktopTest, AKeyAnotherProgramHoldsIsRefusedOnTheCard) {
    // Key grabs belong to the connection that made them, so this one stays open until the card has
    // refused J and taken K.
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(other), 0);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    constexpr xcb_keycode_t kJKey = 44;  // J on the server's evdev keyboard
    // X matches a grab's modifiers exactly, lock keys included. Ctrl+Alt+J is therefore held four
    // times: plain, with Caps Lock, with Mod2 (usually Num Lock) and with both.
    for (const uint16_t locks : std::initializer_list<uint16_t>{
             0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2}) {
        // The checked request waits for the server's answer, so each grab is in place before the
        // program starts. A null error means the grab was granted.
        xcb_generic_error_t* error = xcb_request_check(
            other,
            xcb_grab_key_checked(other, 1, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | locks,
                                 kJKey, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        EXPECT_EQ(error, nullptr);
        std::free(error);
    }
    start();
    doubleTap();
    ASSERT_TRUE(waitUntil(cardVisible)) << debugLogMessages().join('\n').toStdString();
    xdotool({"key", "j"});
    ASSERT_TRUE(waitUntil([&] {
        return count("capture: Ctrl+Alt+J held by another program") == 1;
    })) << debugLogMessages().join('\n').toStdString();
    EXPECT_TRUE(cardVisible());
    EXPECT_TRUE(saved().empty());
    xdotool({"key", "k"});
    ASSERT_TRUE(waitUntil([&] { return count("capture: dismissed") == 1; }));
    ASSERT_EQ(saved().size(), 1u);
    EXPECT_EQ(saved()[0].keyCombo, (KeyCombo{kK, KeyCombo::ModifierFlags(kBound)}));
    xcb_disconnect(other);
}

// Ctrl with a letter is the terminal's and every application's own: a key bound on the card
// leaves it to them.
TEST_F(CaptureDesktopTest, ABindingLeavesCtrlAndTheLetterToTheApplication) {
    start();
    doubleTap();
    ASSERT_TRUE(waitUntil(cardVisible));
    xdotool({"key", "c"});
    ASSERT_TRUE(waitUntil([&] { return count("capture: dismissed") == 1; }));
    // Waited for separately from the dismissal, because the test does not assume which of the two
    // log lines comes first. The two zero counts below are read only after this registration.
    ASSERT_TRUE(waitUntil([&] { return count("hotkey registered Ctrl + Alt + C") == 1; }))
        << debugLogMessages().join('\n').toStdString();
    EXPECT_EQ(count("hotkey registered Ctrl + Alt + Shift + C"), 1);
    EXPECT_EQ(count("hotkey registered Ctrl + C"), 0);
    EXPECT_EQ(count("hotkey registered Ctrl + Shift + C"), 0);

    // A program running in the xterm is interrupted by Ctrl+C, which leaves its mark.
    ASSERT_TRUE(testing::activate(xtermWindow));
    const QString running = marker + ".running";
    // The trap is set before the running file is touched, so once that file exists Ctrl+C is sure
    // to be caught. The shell runs a trap after its current command ends, and the 0.1 second
    // sleeps keep that delay short.
    xdotool({"type", "--delay", "20",
             "sh -c 'trap \"touch " + marker + "; exit\" INT; touch " + running +
                 "; while :; do sleep 0.1; done'\n"});
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(running); })) << "the program did not start";
    xdotool({"key", "ctrl+c"});
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(marker); }))
        << "Ctrl+C did not reach the xterm";
    EXPECT_EQ(testing::activeWindowByXprop(), xtermWindow);
}

TEST_F(CaptureDesktopTest, AnotherShortcutsKeyIsTakenOnlyWhenPressedTwice) {
    // Mail already owns Ctrl+Alt+K, the combination that pressing K on the card would bind.
    ShortcutItem mail = testing::shortcutItem("Mail", "/tmp/mail", ShortcutItem::TargetType::file,
                                              KeyCombo{kK, KeyCombo::ModifierFlags(kBound)});
    mail.createdAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    start({mail});
    doubleTap();
    ASSERT_TRUE(waitUntil(cardVisible));
    // A single press on a taken key must change nothing: Escape then closes the card with no bound
    // line logged.
    xdotool({"key", "k"});
    xdotool({"key", "Escape"});
    ASSERT_TRUE(waitUntil([&] { return count("capture: dismissed") == 1; }));
    EXPECT_EQ(count("capture: bound"), 0);
    expectTypingReachesXterm();

    doubleTap();
    ASSERT_TRUE(waitUntil(cardVisible));
    xdotool({"key", "k", "k"});
    ASSERT_TRUE(waitUntil([&] { return count("capture: dismissed") == 2; }));
    EXPECT_EQ(count("capture: stole"), 1);
    const auto list = saved();
    ASSERT_EQ(list.size(), 2u);
    // Mail stays in the list and loses only its key; the XTerm shortcut is added after it.
    EXPECT_EQ(list[0].keyCombo, std::nullopt);
    EXPECT_EQ(list[1].targetPath, kXtermEntry);
}

TEST_F(CaptureDesktopTest, OnlyACleanQuickDoubleTapOpensTheCard) {
    start();
    // Too slow.
    xdotool({"keydown", "Control_L", "sleep", "0.4", "keyup", "Control_L", "keydown", "Control_L",
             "keyup", "Control_L"});
    // With Shift held.
    xdotool({"keydown", "Shift_L", "keydown", "Control_L", "keyup", "Control_L", "keydown",
             "Control_L", "keyup", "Control_L", "keyup", "Shift_L"});
    // The pause separates the cases, so that the last tap of one cannot pair with the first tap of
    // the next.
    xdotool({"sleep", "0.6"});
    // Typing between the taps.
    xdotool({"keydown", "Control_L", "keyup", "Control_L", "key", "x", "keydown", "Control_L",
             "keyup", "Control_L"});
    // Pauses again, then deletes the x that the previous case typed.
    xdotool({"sleep", "0.6", "key", "BackSpace"});
    // Something that must not happen cannot be waited for, so a quiet period gives a late trigger
    // time to appear before the zero is checked.
    testing::waitDesktopQuietPeriod();
    EXPECT_EQ(count("capture: trigger"), 0);
    EXPECT_FALSE(cardVisible());

    // Ctrl+Alt pressed and released asks for the popover.
    xdotool({"keydown", "Control_L", "keydown", "Alt_L", "keyup", "Alt_L", "keyup", "Control_L"});
    EXPECT_TRUE(waitUntil([&] { return count("capture: Ctrl+Alt") == 1; }));
    EXPECT_EQ(count("capture: trigger"), 0);
}

// Layouts with AltGr (German here) put ISO_Level3_Shift where others have Alt_R: the
// right-hand key still makes the Ctrl+Alt gesture.
TEST_F(CaptureDesktopTest, CtrlWithAltGrAsksForThePopover) {
    // Takes what follows "layout:" up to the end of that line; the padding in front of the name is
    // trimmed when it is stored for restoring.
    const QString layout =
        runTool("setxkbmap", {"-query"}).section("layout:", 1).section('\n', 0, 0);
    // The layout belongs to the X server and would outlast this test. A destructor puts it back
    // even when an ASSERT leaves the test early.
    struct RestoreLayout {
        QString layout;
        ~RestoreLayout() { runTool("setxkbmap", {layout.isEmpty() ? QString("us") : layout}); }
    } restore{layout.trimmed()};
    int code = -1;
    runTool("setxkbmap", {"de"}, &code);
    ASSERT_EQ(code, 0) << "setxkbmap comes from scripts/deps (x11-xkb-utils)";
    start();
    xdotool({"keydown", "Control_L", "keydown", "ISO_Level3_Shift", "keyup", "ISO_Level3_Shift",
             "keyup", "Control_L"});
    EXPECT_TRUE(waitUntil([&] { return count("capture: Ctrl+Alt") == 1; }));
}

TEST_F(CaptureDesktopTest, AFileOfferedOnTheCommandLineOpensTheCard) {
    start();
    const QString file = QDir(home.path()).filePath("report.txt");
    testing::writeFile(file, "x");
    int code = -1;
    // This second run has to finish by itself with code 0: runTool() kills it after 20 seconds and
    // reports -1.
    runTool(testing::skimboltBinary(), {"--capture", file}, &code);
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(waitUntil(cardVisible));
    // The card is given the bare file name, although the command line carried the full path.
    EXPECT_EQ(debugLogMessages("capture: present"), QStringList{"capture: present 'report.txt'"});
    xdotool({"key", "Escape"});
    ASSERT_TRUE(waitUntil([&] { return count("capture: dismissed") == 1; }));
    expectTypingReachesXterm();
}

}  // namespace
}  // namespace skimbolt
