// Global hot keys against a real X server: presses sent by xdotool and XTest, grabs held by
// another client, lock keys and keyboard changes.
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>
// xcb/xkb.h names a field "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <QCoreApplication>
#include <QTimer>
#include <utility>
#include <vector>

#include "core/hotkey_manager.h"
#include "desktop/desktop_support.h"
#include "platform/keyboard_layout.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_hotkey_center.h"
#include "platform/linux/xkb_keyboard_layout.h"
#include "support/quiet_period.h"
#include "support/shortcut_items.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

using skimbolt::testing::readFile;
using skimbolt::testing::runTool;
using skimbolt::testing::waitUntil;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

constexpr uint32_t kCtrl = KeyCombo::ModifierFlags::kControl;
constexpr uint32_t kShift = KeyCombo::ModifierFlags::kShift;
constexpr uint32_t kOpt = KeyCombo::ModifierFlags::kOption;
constexpr uint16_t kKey1 = 18, kKey2 = 19, kKey3 = 20;

ShortcutItem shortcut(const QString& name, uint16_t key, uint32_t modifiers) {
    return testing::shortcutItem(name, "/tmp/" + name, ShortcutItem::TargetType::file,
                                 KeyCombo{key, KeyCombo::ModifierFlags(modifiers)});
}

// A configuration of these shortcuts' keys alone: neither Shift-to-hide nor voice adds its own.
AppConfiguration shortcutsOnly(std::vector<ShortcutItem> shortcuts) {
    AppConfiguration config;
    config.shortcuts = std::move(shortcuts);
    config.shiftToHide = false;
    config.voiceSearch = false;
    return config;
}

// A second client of the same display, for grabbing keys and sending XTest events.
class OtherClient {
public:
    OtherClient() {
        c = xcb_connect(nullptr, nullptr);
        root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    }
    ~OtherClient() { xcb_disconnect(c); }
    int grab(xcb_keycode_t key, uint16_t modifiers) {
        xcb_generic_error_t* error =
            xcb_request_check(c, xcb_grab_key_checked(c, 1, root, modifiers, key,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        const int code = error ? error->error_code : 0;
        free(error);
        return code;
    }
    void fake(uint8_t type, xcb_keycode_t key) {
        xcb_test_fake_input(c, type, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // a round trip
    }

    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
};

class HotkeysDesktopTest : public skimbolt::testing::TempHomeTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(qEnvironmentVariableIsSet("DISPLAY")) << "run through run_in_x_session.sh";
        x = X11Connection::open();
        ASSERT_TRUE(x);
        center = std::make_unique<X11HotkeyCenter>(x.get());
        manager = std::make_unique<HotkeyManager>(*center);
        setCurrentKeyboardLayout(XkbKeyboardLayout::fromNames("us"));
    }
    void TearDown() override {
        manager.reset();
        center.reset();
        x.reset();
        setCurrentKeyboardLayout(nullptr);
    }

    void registerAll(const AppConfiguration& config) {
        manager->registerAll(
            config, [this](const ShortcutItem& item) { ran << "open " + item.name; },
            [this](const ShortcutItem& item) { ran << "hide " + item.name; },
            [this] { ran << "next"; }, [this] { ran << "previous"; }, [this] { ran << "voice"; });
    }

    // Presses keys with xdotool and waits until the actions ran that many times.
    bool press(const QString& keys, int expectedTotal) {
        int code = -1;
        runTool("xdotool", {"key", keys}, &code);
        if (code != 0) return false;
        return waitUntil([&] { return ran.size() >= expectedTotal; });
    }

    // Lets events that are already on their way arrive, so an unwanted action would show.
    void settle() {
        runTool("xdotool", {"sleep", "0"});
        testing::waitDesktopQuietPeriod();
    }

    QString debugLog() const {
        return QString::fromUtf8(readFile(home.stateHome() + "/Skimbolt-debug.log"));
    }

    xcb_keycode_t keycodeOf(uint16_t macKeyCode) { return center->keycodeFor(macKeyCode); }

    struct ModifierMaps {
        int per = 0;
        std::vector<xcb_keycode_t> original, moved;
    };
    // The server's modifier map, and the same with Num Lock moved from Mod2 to Mod3, as a
    // user's xmodmap might.
    static void numLockOnMod3(OtherClient& admin, ModifierMaps* maps) {
        auto* reply =
            xcb_get_modifier_mapping_reply(admin.c, xcb_get_modifier_mapping(admin.c), nullptr);
        ASSERT_TRUE(reply);
        const int per = maps->per = reply->keycodes_per_modifier;
        maps->original.assign(xcb_get_modifier_mapping_keycodes(reply),
                              xcb_get_modifier_mapping_keycodes(reply) + 8 * per);
        free(reply);
        auto& map = maps->moved = maps->original;
        const xcb_keycode_t numLock = 77;  // Num_Lock on the server's default keymap
        int from = -1;
        for (int m = 0; m < 8; ++m)
            for (int k = 0; k < per; ++k)
                if (map[size_t(m * per + k)] == numLock) {
                    from = m;
                    map[size_t(m * per + k)] = 0;
                }
        ASSERT_EQ(from, 4) << "Num Lock expected on Mod2";
        bool placed = false;
        for (int k = 0; k < per && !placed; ++k) {
            if (map[size_t(5 * per + k)] == 0) {
                map[size_t(5 * per + k)] = numLock;
                placed = true;
            }
        }
        ASSERT_TRUE(placed);
    }
    static void setModifierMap(OtherClient& admin, int per, const std::vector<xcb_keycode_t>& map) {
        free(xcb_set_modifier_mapping_reply(
            admin.c, xcb_set_modifier_mapping(admin.c, uint8_t(per), map.data()), nullptr));
    }
    bool locksHave(uint16_t mask) const {
        return waitUntil([&] {
            const auto locks = center->lockMasks();
            return std::find(locks.begin(), locks.end(), mask) != locks.end();
        });
    }

    std::unique_ptr<X11Connection> x;
    std::unique_ptr<X11HotkeyCenter> center;
    std::unique_ptr<HotkeyManager> manager;
    QStringList ran;
};

TEST_F(HotkeysDesktopTest, ARegisteredCombinationRunsItsActionWhateverTheLocks) {
    AppConfiguration config;
    config.shortcuts = {shortcut("Notes", kKey1, kCtrl)};
    config.windowCycling = true;
    // The window keys chosen when none is stored (Ctrl+Super with the arrows) are free in the
    // window manager's stock configuration.
    registerAll(config);
    ASSERT_EQ(manager->registeredCombos().size(), 5u);

    ASSERT_TRUE(press("ctrl+1", 1));
    EXPECT_EQ(ran, QStringList{"open Notes"});
    ASSERT_TRUE(press("ctrl+shift+1", 2));
    ASSERT_TRUE(press("ctrl+super+Right", 3));
    ASSERT_TRUE(press("ctrl+super+Left", 4));
    ASSERT_TRUE(press("ctrl+alt+v", 5));
    EXPECT_EQ(ran, (QStringList{"open Notes", "hide Notes", "next", "previous", "voice"}));

    // Caps Lock and Num Lock lit: the same combinations still fire.
    runTool("xdotool", {"key", "Caps_Lock", "Num_Lock"});
    ASSERT_TRUE(press("ctrl+1", 6));
    runTool("xdotool", {"key", "Caps_Lock"});
    ASSERT_TRUE(press("ctrl+1", 7));
    runTool("xdotool", {"key", "Num_Lock"});
    EXPECT_EQ(ran.mid(5), (QStringList{"open Notes", "open Notes"}));

    // A combination that is not registered reaches nobody here.
    runTool("xdotool", {"key", "ctrl+2"});
    settle();
    EXPECT_EQ(ran.size(), 7);

    // After everything is unregistered, nothing fires.
    manager->unregisterAll();
    runTool("xdotool", {"key", "ctrl+1"});
    settle();
    EXPECT_EQ(ran.size(), 7);
}

TEST_F(HotkeysDesktopTest, ACombinationAnotherClientHoldsFailsAndTheOthersStillWork) {
    OtherClient other;
    ASSERT_EQ(other.grab(keycodeOf(kKey2), XCB_MOD_MASK_CONTROL), 0);
    // The other client holds only the Caps Lock variant of control+3: our plain grab succeeds
    // first, then the refusal must give it back.
    ASSERT_EQ(other.grab(keycodeOf(kKey3), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_LOCK), 0);

    const AppConfiguration config =
        shortcutsOnly({shortcut("Held", kKey2, kCtrl), shortcut("Half", kKey3, kCtrl),
                       shortcut("Free", kKey1, kCtrl)});
    CaptureStdout();
    registerAll(config);
    const std::string console = GetCapturedStdout();

    EXPECT_NE(console.find("[Skimbolt] Failed to register hotkey Ctrl + 2 (status -9878).\n"),
              std::string::npos)
        << console;
    EXPECT_NE(console.find("[Skimbolt] Failed to register hotkey Ctrl + 3 (status -9878).\n"),
              std::string::npos)
        << console;
    const QString log = debugLog();
    EXPECT_TRUE(log.contains("hotkey REGISTER FAILED Ctrl + 2 mods=4096 key=19 status=-9878"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("hotkey registered Ctrl + 1")) << log.toStdString();
    ASSERT_EQ(manager->registeredCombos().size(), 1u);

    ASSERT_TRUE(press("ctrl+1", 1));
    EXPECT_EQ(ran, QStringList{"open Free"});

    // Nothing of control+3 stayed with us: a third client can take its plain variant.
    OtherClient third;
    EXPECT_EQ(third.grab(keycodeOf(kKey3), XCB_MOD_MASK_CONTROL), 0);
}

TEST_F(HotkeysDesktopTest, AKeyTheKeyboardLacksFailsAloneWithAStatus) {
    const AppConfiguration config =
        shortcutsOnly({shortcut("Nowhere", 0x7F, kCtrl), shortcut("Notes", kKey1, kCtrl)});
    CaptureStdout();
    registerAll(config);
    const std::string console = GetCapturedStdout();
    EXPECT_NE(console.find("[Skimbolt] Failed to register hotkey Ctrl + Key127 (status -50).\n"),
              std::string::npos)
        << console;
    EXPECT_TRUE(
        debugLog().contains("hotkey REGISTER FAILED Ctrl + Key127 mods=4096 key=127 status=-50"));
    ASSERT_TRUE(press("ctrl+1", 1));
    EXPECT_EQ(ran, QStringList{"open Notes"});
}

TEST_F(HotkeysDesktopTest, AHeldKeyRunsItsActionOnce) {
    AppConfiguration config;
    config.shortcuts = {shortcut("Notes", kKey1, kCtrl)};
    registerAll(config);
    const xcb_keycode_t one = keycodeOf(kKey1);
    int presses = 0;  // every press the server delivers, repeats included
    x->addListener([&](const xcb_generic_event_t* event) {
        const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
        if ((event->response_type & ~0x80) == XCB_KEY_PRESS && key->detail == one) ++presses;
    });

    OtherClient keyboard;
    const xcb_keycode_t control = 37;  // left Control on the server's default keymap
    keyboard.fake(XCB_KEY_PRESS, control);
    keyboard.fake(XCB_KEY_PRESS, one);
    // Held until the server's auto-repeat has sent the press again a few times.
    ASSERT_TRUE(waitUntil([&] { return presses >= 4; }));
    keyboard.fake(XCB_KEY_RELEASE, one);
    settle();
    EXPECT_EQ(ran, QStringList{"open Notes"});

    // A new press after the release counts again.
    keyboard.fake(XCB_KEY_PRESS, one);
    keyboard.fake(XCB_KEY_RELEASE, one);
    keyboard.fake(XCB_KEY_RELEASE, control);
    ASSERT_TRUE(waitUntil([&] { return ran.size() == 2; }));
}

TEST_F(HotkeysDesktopTest, APressReadInWithAReplyRunsWithoutWaitingForMoreInput) {
    AppConfiguration config;
    config.shortcuts = {shortcut("Notes", kKey1, kCtrl)};
    registerAll(config);
    OtherClient keyboard;
    const xcb_keycode_t control = 37;  // left Control on the server's default keymap
    // A first press, so the server's switch to the test keyboard has nothing left to report.
    keyboard.fake(XCB_KEY_PRESS, control);
    keyboard.fake(XCB_KEY_PRESS, keycodeOf(kKey1));
    keyboard.fake(XCB_KEY_RELEASE, keycodeOf(kKey1));
    ASSERT_TRUE(waitUntil([&] { return ran.size() == 1; }));
    settle();
    ran.clear();

    // Without auto-repeat, nothing but our own wake-up can end the loop's sleep below.
    uint32_t repeat = XCB_AUTO_REPEAT_MODE_OFF;
    xcb_change_keyboard_control(keyboard.c, XCB_KB_AUTO_REPEAT_MODE, &repeat);
    keyboard.fake(XCB_KEY_PRESS, keycodeOf(kKey1));
    // Waiting for a reply reads the press in with it, so the socket has nothing more to say.
    x->serverTime();
    bool rescued = false;
    QTimer::singleShot(5000, [&] { rescued = true; });
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_EQ(ran, QStringList{"open Notes"});
    EXPECT_FALSE(rescued) << "the loop slept with the press in hand";
    keyboard.fake(XCB_KEY_RELEASE, keycodeOf(kKey1));
    keyboard.fake(XCB_KEY_RELEASE, control);
    repeat = XCB_AUTO_REPEAT_MODE_DEFAULT;
    xcb_change_keyboard_control(keyboard.c, XCB_KB_AUTO_REPEAT_MODE, &repeat);
    xcb_flush(keyboard.c);
}

// The new keyboard is read without our thread waiting for the server; the grabs then move.
TEST_F(HotkeysDesktopTest, GrabsFollowAChangeOfTheModifierMap) {
    const AppConfiguration config = shortcutsOnly({shortcut("Notes", kKey1, kCtrl | kOpt)});
    registerAll(config);
    ASSERT_TRUE(press("ctrl+alt+1", 1));

    // Move Num Lock from its modifier to Mod3, as a user's xmodmap might.
    OtherClient admin;
    ModifierMaps maps;
    ASSERT_NO_FATAL_FAILURE(numLockOnMod3(admin, &maps));
    // The change comes while the server answers no one else (held by the changing client):
    // reading the new keyboard must not hold our thread meanwhile.
    uint8_t status = 0xff;
    {
        const testing::ServerHold hold([&](xcb_connection_t* c, xcb_window_t) {
            auto* set = xcb_set_modifier_mapping_reply(
                c, xcb_set_modifier_mapping(c, uint8_t(maps.per), maps.moved.data()), nullptr);
            if (set) status = set->status;
            std::free(set);
        });
        // The change reaches us while the server is still held.
        testing::waitDesktopQuietPeriod();
        EXPECT_FALSE(hold.over()) << "the keyboard change waited for the server";
    }
    EXPECT_EQ(status, XCB_MAPPING_STATUS_SUCCESS);

    // Once the change is seen, Num Lock lit (now Mod3) does not stop the combination.
    ASSERT_TRUE(locksHave(XCB_MOD_MASK_3));
    runTool("xdotool", {"key", "Num_Lock"});
    ASSERT_TRUE(press("ctrl+alt+1", 2));
    runTool("xdotool", {"key", "Num_Lock"});
    EXPECT_EQ(ran, (QStringList{"open Notes", "open Notes"}));

    setModifierMap(admin, maps.per, maps.original);
    EXPECT_TRUE(locksHave(XCB_MOD_MASK_2));
}

// A variant another client took meanwhile refuses the grab anew: it is reported and the
// combination given up, while the others keep working.
TEST_F(HotkeysDesktopTest, ARegrabRefusedAfterAKeyboardChangeIsReported) {
    const AppConfiguration config = shortcutsOnly(
        {shortcut("Notes", kKey1, kCtrl | kOpt), shortcut("Mail", kKey2, kCtrl | kOpt)});
    registerAll(config);
    ASSERT_TRUE(center->isRegistered(kKey2, ModifierFlags(kCtrl | kOpt)));
    OtherClient admin;
    ModifierMaps maps;
    ASSERT_NO_FATAL_FAILURE(numLockOnMod3(admin, &maps));
    const uint16_t ctrlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
    OtherClient other;
    ASSERT_EQ(other.grab(keycodeOf(kKey2), ctrlAlt | XCB_MOD_MASK_3), 0);
    CaptureStdout();
    setModifierMap(admin, maps.per, maps.moved);
    EXPECT_TRUE(
        waitUntil([&] { return !center->isRegistered(kKey2, ModifierFlags(kCtrl | kOpt)); }));
    const std::string out = GetCapturedStdout();
    EXPECT_NE(out.find("Failed to renew hotkey key=19 mods="), std::string::npos) << out;
    EXPECT_TRUE(center->isRegistered(kKey1, ModifierFlags(kCtrl | kOpt)));
    EXPECT_TRUE(press("ctrl+alt+1", 1));
    setModifierMap(admin, maps.per, maps.original);
    EXPECT_TRUE(locksHave(XCB_MOD_MASK_2));
}

// A new layout keeps every hot key working.
TEST_F(HotkeysDesktopTest, HotKeysKeepWorkingAcrossALayoutChange) {
    struct RestoreLayout {
        ~RestoreLayout() { runTool("setxkbmap", {"us"}); }
    } restore;
    const AppConfiguration config = shortcutsOnly({shortcut("Notes", kKey1, kCtrl | kOpt)});
    registerAll(config);
    ASSERT_TRUE(press("ctrl+alt+1", 1));
    int code = 0;
    runTool("setxkbmap", {"de"}, &code);
    ASSERT_EQ(code, 0) << "setxkbmap comes from scripts/deps (x11-xkb-utils)";
    settle();
    EXPECT_TRUE(center->isRegistered(kKey1, ModifierFlags(kCtrl | kOpt)));
    EXPECT_TRUE(press("ctrl+alt+1", 2));
}

// Key names follow the active layout group, which the live layout learns from the server's
// reports of group changes, and a new keymap, read on a worker.
TEST(XkbKeyboardLayoutDesktopTest, KeyNamesFollowTheActiveGroupAndANewKeymap) {
    struct RestoreLayout {
        ~RestoreLayout() { runTool("setxkbmap", {"us"}); }
    } restore;
    int code = 0;
    runTool("setxkbmap", {"us,de"}, &code);
    ASSERT_EQ(code, 0) << "setxkbmap comes from scripts/deps (x11-xkb-utils)";
    const auto layout = XkbKeyboardLayout::fromDisplay();
    ASSERT_TRUE(layout);
    // The key right of T: Y on the US layout, Z on the German one.
    ASSERT_EQ(layout->character("AD06"), QString("y"));

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    std::free(xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, 1, 0), nullptr));
    const auto lockGroup = [c](uint8_t group) {
        xcb_xkb_latch_lock_state(c, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1, group, 0, 0, 0);
        xcb_flush(c);
    };
    lockGroup(1);
    EXPECT_TRUE(waitUntil([&] { return layout->character("AD06") == QString("z"); }));
    lockGroup(0);
    EXPECT_TRUE(waitUntil([&] { return layout->character("AD06") == QString("y"); }));
    xcb_disconnect(c);

    // The new keymap is read without the reader waiting for it: meanwhile the old one answers.
    runTool("setxkbmap", {"de"}, &code);
    {
        const testing::ServerHold hold;
        EXPECT_EQ(layout->character("AD06"), QString("y"));
        EXPECT_FALSE(hold.over()) << "a key name waited for the new keymap";
    }
    EXPECT_TRUE(waitUntil([&] { return layout->character("AD06") == QString("z"); }));
}

}  // namespace
}  // namespace skimbolt
