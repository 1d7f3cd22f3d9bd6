// The voice decision on a real desktop: the controller and its decision with the pill window,
// the keyboard grab, the window index and the activation of the desktop, and the
// configuration's owner; only the recognizer is scripted (its text stands for what was said).
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/hotkey_manager.h"
#include "core/jump_recorder.h"
#include "core/shortcut_list_view_model.h"
#include "core/storage_service.h"
#include "core/target_opener.h"
#include "core/voice_service.h"
#include "desktop/desktop_support.h"
#include "platform/clock.h"
#include "platform/linux/ini_user_defaults.h"
#include "platform/linux/x11_pointer_location.h"
#include "platform/linux/x11_session_key_tap.h"
#include "platform/paths.h"
#include "platform/user_defaults.h"
#include "platform/workspace.h"
#include "support/debug_log_lines.h"
#include "support/fake_hotkey_center.h"
#include "support/fake_service.h"
#include "support/fake_speech.h"
#include "support/qt_print.h"
#include "support/temp_home.h"
#include "voice/session/speech_service.h"
#include "voice/session/voice_controller_host.h"
#include "voice/session/voice_pill_window.h"
#include "voice/understanding/voice_target_index.h"

namespace skimbolt {
namespace {

// The pill as shown, for a look at it: saved when SKIMBOLT_VOICE_PNG_DIR names a folder.
void savePill(QWidget& pill, const char* name) {
    if (const char* dir = std::getenv("SKIMBOLT_VOICE_PNG_DIR"))
        pill.grab().save(QStringLiteral("%1/%2.png").arg(dir, name));
}

QString xdotool(const QStringList& arguments) {
    return testing::runTool(QStringLiteral("xdotool"), arguments);
}

class VoiceDecisionDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        UserDefaults::standard().setString(QStringLiteral("sk.install.id"), "install-42");
        VoiceController::Services s;
        s.clock = &Clock::system();
        s.speech = &speech;
        s.keyTap = &keys;
        s.loadConfig = [this] { return storage.load(); };
        s.localeEnvironment = [](const QSet<QString>& broken) {
            return LocaleEnvironment{{"en-US"}, broken, "en", "US", {}};
        };
        s.buildIndex = [](std::function<void(std::vector<JumpTarget>)> deliver) {
            // Handed back on a later turn, as the build on its thread is.
            QTimer::singleShot(
                0, qApp,
                [deliver, list = VoiceTargetIndex::shared().buildVoiceIndex(
                              VoiceTargetIndex::Context::capture())] { deliver(list); });
        };
        s.sendOutcome = [this](const QString& outcome) {
            sendVoiceOutcome(outcome, storage.load());
        };
        decision.phase().services() = VoiceDecisionServices::platform(&model);
        s.decision = &decision.phase();
        controller = std::make_unique<VoiceController>(s);
        decision.attach(*controller);
        VoiceController* voice = controller.get();
        window = std::make_unique<VoicePillWindow>(
            controller->model(),
            VoiceBar::Actions{[voice] { voice->pillCancel(); }, [voice] { voice->pillConfirm(); },
                              [voice] { voice->pillFix(); },
                              [voice](int n) { voice->pillChoose(n); }});
        controller->setPill(window.get());
    }

    void TearDown() override {
        controller->cancelSession(QStringLiteral("escape"));
        keys.release();
    }

    // The desktop's window list follows the X server's events, which the test's own steps
    // outrun: a jump to a window it does not list yet finds nothing to raise.
    void waitUntilListed(std::initializer_list<const testing::TestWindowsApp*> apps) {
        for (const testing::TestWindowsApp* app : apps)
            ASSERT_TRUE(testing::waitUntil([&] {
                const auto running = Workspace::shared().runningApplications();
                return std::any_of(running.begin(), running.end(),
                                   [&](const RunningApp& r) { return r.pid == app->pid(); });
            }));
    }

    // The trigger, the words, the trigger again.
    void utter(const QString& text) {
        controller->toggle();
        ASSERT_TRUE(controller->listening());
        ASSERT_TRUE(testing::waitUntil([&] { return !controller->index().empty(); }));
        recognizers.result("en-US", text, true, {0.9});
        controller->toggle();
    }

    testing::FakeService service;
    QTemporaryDir dir;
    StorageService storage{Paths::configDirectory()};
    testing::FakeHotkeyCenter center;
    HotkeyManager hotkeys{center};
    ShortcutListViewModel model{ShortcutListViewModel::Services{.storage = storage,
                                                                .hotkeys = hotkeys,
                                                                .opener = TargetOpener::shared(),
                                                                .jumps = JumpRecorder::shared(),
                                                                .voice = VoiceService::shared()}};
    testing::FakeRecognizers recognizers;
    testing::FakeAudio audio;
    IniUserDefaults defaults{dir.filePath("defaults.conf")};
    SpeechService speech{SpeechService::Services{&Clock::system(), &recognizers, &audio, &defaults,
                                                 [this] { return storage.load(); },
                                                 testing::microphoneListing([] { return true; })}};
    X11SessionKeyTap keys;
    VoiceDecisionBundle decision{VoiceDecisionServices()};
    std::unique_ptr<VoiceController> controller;
    std::unique_ptr<VoicePillWindow> window;
};

TEST_F(VoiceDecisionDesktopTest, TwinWindowsOpenThePickerAndTheDigitTwoRaisesTheSecond) {
    testing::TestWindowsApp first(1, "Zephyr");
    testing::TestWindowsApp second(1, "Zephyr");
    testing::TestWindowsApp other(1, "Quartz");
    ASSERT_TRUE(first.started() && second.started() && other.started());
    // Neither twin is in front, so neither is dropped as the current window.
    ASSERT_TRUE(testing::activate(other.window("Quartz 1")));
    waitUntilListed({&first, &second});

    utter("zephyr");
    ASSERT_TRUE(controller->choosing)
        << testing::debugLogMessages("voice:").join("\n").toStdString();
    EXPECT_EQ(controller->model().prompt(), "Say 1-2");
    EXPECT_EQ(controller->model().choices(), QStringList({"Zephyr 1", "Zephyr 1"}));
    EXPECT_TRUE(window->isVisible());
    // The pill ends its glide at the width the chips need.
    EXPECT_TRUE(testing::waitUntil([&] { return window->geometry() == window->targetFrame(); }));
    EXPECT_GE(window->bar()->confirmRect().left(), window->bar()->chipRect(1).right());
    savePill(*window, "pill-choosing");
    const auto requests = service.waitForRequests(1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/voice.php");
    EXPECT_EQ(requests[0].queryItems[0], (testing::FakeService::Pair{"o", "pick"}));
    EXPECT_EQ(requests[0].queryItems[1], (testing::FakeService::Pair{"id", "install-42"}));

    // Front to back the twins are the second, then the first: option 2 is the first app's.
    const unsigned long expected = first.window("Zephyr 1");
    xdotool({"key", "2"});
    EXPECT_TRUE(testing::waitUntil([&] { return testing::activeWindowByXprop() == expected; }))
        << testing::debugLogMessages("voice:").join("\n").toStdString();
    EXPECT_FALSE(controller->choosing);
    EXPECT_FALSE(keys.isHeld());
}

// The picker holds the whole keyboard: the voice hot key reaches the session through it and
// starts listening again.
TEST_F(VoiceDecisionDesktopTest, VoiceHotKeyDuringThePickerListensAgain) {
    testing::TestWindowsApp first(1, "Zephyr");
    testing::TestWindowsApp second(1, "Zephyr");
    ASSERT_TRUE(first.started() && second.started());
    waitUntilListed({&first, &second});
    utter("zephyr");
    ASSERT_TRUE(controller->choosing)
        << testing::debugLogMessages("voice:").join("\n").toStdString();
    ASSERT_TRUE(testing::waitUntil([&] { return keys.isHeld(); }));
    xdotool({"key", "ctrl+alt+v"});
    EXPECT_TRUE(testing::waitUntil([&] { return controller->listening(); }))
        << testing::debugLogMessages("voice:").join("\n").toStdString();
    EXPECT_FALSE(controller->choosing);
}

TEST_F(VoiceDecisionDesktopTest, FixButtonAndTypingLearnAnAliasThatLaterSavesKeep) {
    testing::TestWindowsApp zephyr(1, "Zephyr");
    testing::TestWindowsApp quartz(1, "Quartz");
    ASSERT_TRUE(zephyr.started() && quartz.started());
    ASSERT_TRUE(testing::activate(zephyr.window("Zephyr 1")));
    waitUntilListed({&zephyr, &quartz});

    utter("quartz");
    EXPECT_TRUE(testing::waitUntil([&] {
        return testing::activeWindowByXprop() == quartz.window("Quartz 1");
    })) << testing::debugLogMessages("voice").join("\n").toStdString();
    ASSERT_TRUE(controller->model().canFix());
    ASSERT_TRUE(testing::waitUntil([&] { return window->isVisible(); }));

    // The user clicks the pencil on the pill, once it has grown to fit the jump row.
    ASSERT_TRUE(testing::waitUntil([&] { return window->geometry() == window->targetFrame(); }));
    savePill(*window, "pill-jump-fix");
    const QPoint fix = window->bar()->mapToGlobal(window->bar()->fixRect().center().toPoint());
    xdotool({"mousemove", QString::number(fix.x()), QString::number(fix.y())});
    xdotool({"click", "1"});
    ASSERT_TRUE(testing::waitUntil([&] { return controller->fixing; }));
    EXPECT_EQ(controller->model().prompt(), "Heard “quartz” · type the target");
    ASSERT_TRUE(testing::waitUntil([&] { return keys.isHeld(); }));

    // Shift counts while typing the target.
    xdotool({"type", "--delay", "60", "Zeph"});
    EXPECT_TRUE(testing::waitUntil([&] { return controller->model().text() == "Zeph"; }))
        << controller->model().text().toStdString();
    EXPECT_EQ(controller->model().resultTitle(), "Zephyr 1");
    EXPECT_TRUE(testing::waitUntil([&] { return window->geometry() == window->targetFrame(); }));
    savePill(*window, "pill-correcting");
    xdotool({"key", "Return"});
    EXPECT_TRUE(testing::waitUntil(
        [&] { return testing::activeWindowByXprop() == zephyr.window("Zephyr 1"); }));
    EXPECT_FALSE(controller->fixing);

    const std::vector<VocabAlias> learned{{"quartz", "Zephyr 1"}};
    EXPECT_EQ(storage.load().vocabularyAliases, learned);
    EXPECT_EQ(controller->aliases(), learned);
    model.setVoiceLanguage("en-US");  // a later save from the settings
    EXPECT_EQ(storage.load().vocabularyAliases, learned);
    EXPECT_TRUE(
        QString::fromUtf8(testing::readFile(Paths::configFile())).contains("vocabularyAliases"));
}

// The pill finds the screen under the mouse from the pointer as last learned: asking never
// waits for the server, here held by another client. Motion reported by a device is followed
// by itself, and a move that reports none (a warp) shows after the next reading.
TEST(VoicePillDesktopTest, ThePillReadsThePointerWithoutWaitingAndFollowsIt) {
    // The pointer as the program lays windows out: in its own units, at the session's scale.
    const auto at = [](int x, int y) { return QPoint(x, y) / testing::sessionScale(); };
    xdotool({"mousemove", "10", "20"});
    const auto pointer = makeX11PointerLocation();
    int moves = 0;
    QObject::connect(pointer.get(), &PointerLocation::moved, [&] { ++moves; });
    VoiceModel model;
    VoicePillWindow pill(model, {}, pointer.get());
    // Until it has heard from the server it reads Qt's cursor: only its first answer shows it
    // follows motion from now on.
    ASSERT_TRUE(testing::waitUntil([&] { return moves == 1; }));
    ASSERT_EQ(pointer->current(), at(10, 20));
    moves = 0;

    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    xcb_test_fake_input(other, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, 500, 400, 0);
    xcb_flush(other);
    EXPECT_TRUE(testing::waitUntil([&] { return moves == 1; }));
    EXPECT_EQ(pointer->current(), at(500, 400));

    xdotool({"mousemove", "300", "200"});
    EXPECT_EQ(pointer->current(), at(500, 400)) << "a warp reports no motion";
    EXPECT_TRUE(testing::waitUntil([&] { return pointer->current() == at(300, 200); }));

    QRect frame;
    {
        const testing::ServerHold hold;
        frame = pill.targetFrame();
        EXPECT_FALSE(hold.over()) << "placing the pill waited for the server";
    }
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_NEAR(frame.center().x(), screen.center().x(), 1);
    EXPECT_LT(frame.bottom(), screen.bottom());
    xcb_disconnect(other);
}

// Before its first answer, on a desktop of one screen, the pointer is on that screen: nobody
// waits for a busy server to say where on it.
TEST(VoicePillDesktopTest, APointerNotYetHeardFromIsOnTheOnlyScreenWithoutWaiting) {
    ASSERT_EQ(QGuiApplication::screens().size(), 1);
    const testing::ServerHold hold;
    const auto pointer = makeX11PointerLocation();
    const QPoint where = pointer->current();
    EXPECT_FALSE(hold.over()) << "reading the pointer waited for the server";
    EXPECT_TRUE(QGuiApplication::primaryScreen()->geometry().contains(where));
}

// Another client holding Escape with other modifiers, as a window manager's Alt+Escape or a
// desktop's Ctrl+Escape does, and one lock variant of Return: the tap keeps every other grab,
// names only the variant it could not have, and plain Escape and Return still reach it.
TEST(SessionKeyTapDesktopTest, KeysHeldByOthersCostOnlyTheirOwnVariants) {
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    const auto grab = [&](uint16_t mask, xcb_keycode_t key) {
        auto* error = xcb_request_check(
            other, xcb_grab_key_checked(other, 1, root, mask, key, XCB_GRAB_MODE_ASYNC,
                                        XCB_GRAB_MODE_ASYNC));
        const bool taken = error == nullptr;
        std::free(error);
        return taken;
    };
    // Evdev key codes: Escape 9, Return 36. Alt+Escape may be the window manager's already.
    grab(XCB_MOD_MASK_1, 9);
    ASSERT_TRUE(grab(XCB_MOD_MASK_CONTROL, 9));
    ASSERT_TRUE(grab(XCB_MOD_MASK_LOCK, 36));

    X11SessionKeyTap tap;
    std::vector<uint16_t> pressed;
    QObject::connect(
        &tap, &SessionKeyTap::keyPressed,
        [&](uint16_t code, ModifierFlags, const QString&) { pressed.push_back(code); });
    QStringList refused;
    QObject::connect(&tap, &SessionKeyTap::refused,
                     [&](const QStringList& keys) { refused << keys; });
    tap.takeSessionKeys();
    EXPECT_TRUE(testing::waitUntil([&] { return !refused.isEmpty(); }));
    EXPECT_EQ(refused, QStringList{"Caps Lock+Return"});
    EXPECT_TRUE(tap.isHeld());
    xdotool({"key", "Escape"});
    xdotool({"key", "Return"});
    EXPECT_TRUE(testing::waitUntil([&] { return pressed.size() == 2; }));
    EXPECT_EQ(pressed, (std::vector<uint16_t>{53, 36}));

    // Given back: the other client can take the plain keys now.
    tap.release();
    EXPECT_TRUE(grab(0, 9));
    EXPECT_TRUE(grab(0, 36));
    xcb_disconnect(other);
}

}  // namespace
}  // namespace skimbolt
