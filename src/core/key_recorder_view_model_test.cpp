/*
 * Tests the recorder at three levels: decide and keyPress called directly, recording driven by Qt
 * key events sent to a text field, and recording with a list model whose hot keys go to a fake
 * center. The fixture fixes a US layout, so the native codes in the events resolve the same way in
 * each test. QApplication::sendEvent delivers at once, so the effects can be checked on the next
 * line.
 */
#include "core/key_recorder_view_model.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <memory>

#include "core/hotkey_manager.h"
#include "core/shortcut_list_view_model.h"
#include "core/storage_service.h"
#include "core/voice_service.h"
#include "platform/keyboard_layout.h"
#include "platform/linux/xkb_keyboard_layout.h"
#include "support/fake_hotkey_center.h"
#include "support/fake_opener.h"
#include "support/shortcut_items.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace key_recorder_view_model_test {

using Kind = KeyRecorderViewModel::Decision::Kind;
using Flags = KeyCombo::ModifierFlags;

// Plain bits, so that the tests can join them with | before wrapping them in Flags.
constexpr uint32_t kCmd = Flags::kCommand, kOpt = Flags::kOption, kCtrl = Flags::kControl,
                   kShift = Flags::kShift;
// Stored key codes, as decide and handleKeyEvent take them. The events further down need native
// codes instead, which keyPress translates.
constexpr uint16_t kKeyA = 0, kKeyS = 1, kKey1 = 18, kSpace = 49, kEscape = 53, kF1 = 122,
                   kF4 = 118;
// X keycodes of the same keys on the evdev keymap.
constexpr quint32 kNativeA = 38, kNativeEscape = 9, kNative1 = 10;

KeyCombo combo(uint16_t key, uint32_t modifiers) {
    return KeyCombo{key, Flags(modifiers)};
}

// The path is built from the name only to fill the item; decide compares nothing but the id and
// the two combinations.
ShortcutItem item(const QString& name, std::optional<KeyCombo> open,
                  std::optional<KeyCombo> hide = std::nullopt) {
    return testing::shortcutItem(name, "/tmp/" + name, ShortcutItem::TargetType::file, open, hide);
}

class KeyRecorderTest : public testing::TempHomeTest {
protected:
    // Without a current layout keyPress returns nothing, and the tests that send events would see
    // no press arrive.
    void SetUp() override { setCurrentKeyboardLayout(XkbKeyboardLayout::fromNames("us")); }
    // Clears the shared layout, so that no later test depends on this one.
    void TearDown() override { setCurrentKeyboardLayout(nullptr); }
};

TEST_F(KeyRecorderTest, DecidesEachPressByModifiersReservationAndOtherShortcuts) {
    // Mail has both an open and a hide key and Notes only an open key, so the list covers either
    // kind of clash as well as an item without a hide key.
    const ShortcutItem mail = item("Mail", combo(kKeyA, kCtrl), combo(kKeyA, kCtrl | kOpt));
    const ShortcutItem notes = item("Notes", combo(kKeyS, kCmd | kOpt));
    const std::vector<ShortcutItem> list{mail, notes};
    struct Case {
        const char* what;
        uint16_t key;
        uint32_t modifiers;
        const std::vector<ShortcutItem>* shortcuts;
        std::optional<QUuid> editing;
        Kind kind;
        QString message;
    };
    // Refusals are paired with near misses. Alt+F4 is reserved but Ctrl+F4 passes, so the key
    // alone does not decide; Mail's own open key passes while it is edited, but its hide key does
    // not. The message is compared too, since it tells which rule refused the press.
    const Case cases[] = {
        {"escape alone stops", kEscape, 0, &list, {}, Kind::stop, ""},
        {"escape with modifiers stops", kEscape, kCmd | kShift, &list, {}, Kind::stop, ""},
        {"no modifier",
         kKey1,
         0,
         &list,
         {},
         Kind::refuse,
         "Please include at least one modifier key (Ctrl, Alt, Shift, Super)"},
        {"bits beyond the four are no modifier",
         kKey1,
         0x100,
         &list,
         {},
         Kind::refuse,
         "Please include at least one modifier key (Ctrl, Alt, Shift, Super)"},
        {"shift alone is a modifier", kKey1, kShift, &list, {}, Kind::accept, ""},
        {"reserved alt-f4",
         kF4,
         kOpt,
         &list,
         {},
         Kind::refuse,
         "Alt + F4 is a system shortcut and cannot be used."},
        {"reserved ctrl-alt-f1",
         kF1,
         kCtrl | kOpt,
         &list,
         {},
         Kind::refuse,
         "Ctrl + Alt + F1 is a system shortcut and cannot be used."},
        {"alt-space-shift is not reserved", kSpace, kOpt | kShift, &list, {}, Kind::accept, ""},
        {"ctrl-f4 is not reserved", kF4, kCtrl, &list, {}, Kind::accept, ""},
        {"another shortcut's open key",
         kKeyS,
         kCmd | kOpt,
         &list,
         {},
         Kind::refuse,
         "Alt + Super + S is already assigned to \"Notes\""},
        {"another shortcut's hide key",
         kKeyA,
         kCtrl | kOpt,
         &list,
         {},
         Kind::refuse,
         "Ctrl + Alt + A is already assigned to \"Mail\""},
        {"the edited shortcut's own open key", kKeyA, kCtrl, &list, mail.id, Kind::accept, ""},
        // One key must not both open and hide the edited shortcut.
        {"the edited shortcut's own hide key", kKeyA, kCtrl | kOpt, &list, mail.id, Kind::refuse,
         "Ctrl + Alt + A is already assigned to \"Mail\""},
        {"without a list duplicates pass", kKeyS, kCmd | kOpt, nullptr, {}, Kind::accept, ""},
    };
    for (const Case& c : cases) {
        // Names the row in a failure, as all rows share the same expectations.
        SCOPED_TRACE(c.what);
        const auto decision =
            KeyRecorderViewModel::decide(c.key, Flags(c.modifiers), c.shortcuts, c.editing);
        EXPECT_EQ(decision.kind, c.kind);
        EXPECT_EQ(decision.message, c.message);
        if (c.kind == Kind::accept) {
            // Masked like the flags in decide, so a row with extra bits would expect them to be
            // gone.
            EXPECT_EQ(decision.combo, combo(c.key, c.modifiers & (kCmd | kOpt | kCtrl | kShift)));
        }
    }
}

TEST_F(KeyRecorderTest, EveryReservedCombinationIsRefused) {
    // With an empty set the loop would pass without testing anything.
    ASSERT_FALSE(systemReservedCombos().empty());
    for (const KeyCombo& reserved : systemReservedCombos()) {
        // No list is passed, so a refusal cannot come from a duplicate.
        const auto decision =
            KeyRecorderViewModel::decide(reserved.keyCode, reserved.modifiers, nullptr, {});
        EXPECT_EQ(decision.kind, Kind::refuse) << reserved.longDisplayString().toStdString();
    }
}

TEST_F(KeyRecorderTest, KeyEventsBecomeStoredCodesAndModifiers) {
    // The scan code 38 decides the result here; Qt::Key_A matters only in that it is not a
    // modifier key.
    const QKeyEvent superShiftA(QEvent::KeyPress, Qt::Key_A, Qt::MetaModifier | Qt::ShiftModifier,
                                kNativeA, 0, 0);
    const auto press = KeyRecorderViewModel::keyPress(superShiftA);
    // An assertion, because the next lines dereference the result.
    ASSERT_TRUE(press);
    EXPECT_EQ(press->keyCode, kKeyA);
    EXPECT_EQ(press->modifiers, Flags(kCmd | kShift));

    // Keypad and group-switch flags are not modifiers of a combination.
    const QKeyEvent keypadOne(QEvent::KeyPress, Qt::Key_1,
                              Qt::KeypadModifier | Qt::GroupSwitchModifier | Qt::AltModifier,
                              kNative1, 0, 0);
    ASSERT_TRUE(KeyRecorderViewModel::keyPress(keypadOne));
    // Of the three flags set, only Alt has a counterpart, so option alone remains.
    EXPECT_EQ(KeyRecorderViewModel::keyPress(keypadOne)->modifiers, Flags(kOpt));

    // Turned away by its Qt key before the layout is asked.
    const QKeyEvent controlAlone(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, 37, 0, 0);
    EXPECT_FALSE(KeyRecorderViewModel::keyPress(controlAlone));
    // Gets past the check for modifier keys, but its scan code 0 leads to no stored key code.
    const QKeyEvent unknownKey(QEvent::KeyPress, Qt::Key_unknown, Qt::ControlModifier, 0, 0, 0);
    EXPECT_FALSE(KeyRecorderViewModel::keyPress(unknownKey));
}

TEST_F(KeyRecorderTest, RecordingSwallowsKeysUntilAnAcceptedCombination) {
    KeyRecorderViewModel recorder;
    // The field need not be shown or focused: sendEvent addresses it directly, and the
    // application's filter still comes first.
    QLineEdit field;
    recorder.startRecording();
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_TRUE(recorder.hasLocalMonitor());

    // A press without modifiers: refused, recording goes on, the text field sees nothing.
    QKeyEvent plainA(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, kNativeA, 0, 0, "a");
    // The event carries the text "a", which the field would insert if the monitor let it through.
    QApplication::sendEvent(&field, &plainA);
    EXPECT_EQ(field.text(), "");
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_EQ(recorder.conflictMessage(),
              "Please include at least one modifier key (Ctrl, Alt, Shift, Super)");
    EXPECT_FALSE(recorder.currentCombo());

    // A shortcut override is taken too, so no widget shortcut fires.
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_A, Qt::ControlModifier, kNativeA, 0, 0);
    // A new event starts out accepted. Ignoring it first means that the accepted state checked
    // below must have been set during delivery.
    override.ignore();
    // True comes from the filter, which reports the event as handled.
    EXPECT_TRUE(QApplication::sendEvent(&field, &override));
    EXPECT_TRUE(override.isAccepted());

    QKeyEvent controlA(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, kNativeA, 0, 0);
    // The same physical key, now with Ctrl: scan code 38 becomes key code 0 with control. There is
    // no list model, so neither duplicates nor other programs' grabs are looked for.
    QApplication::sendEvent(&field, &controlA);
    EXPECT_EQ(recorder.currentCombo(), combo(kKeyA, kCtrl));
    EXPECT_FALSE(recorder.conflictMessage());
    EXPECT_FALSE(recorder.isRecording());
    // Recording ended inside the delivery of controlA, so the monitor was removed while its own
    // filter call was running.
    EXPECT_FALSE(recorder.hasLocalMonitor());

    // Not recording: keys reach the field again.
    QKeyEvent plainB(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, 56, 0, 0, "b");
    // The field inserts the event's text, which shows that the filter is really gone and not
    // merely that the flags were reset.
    QApplication::sendEvent(&field, &plainB);
    EXPECT_EQ(field.text(), "b");
}

TEST_F(KeyRecorderTest, EscapeKeepsTheComboAndTheMessage) {
    KeyRecorderViewModel recorder;
    // An earlier combination and, from the refused Alt+F4, a message give Escape something to
    // keep.
    recorder.setCurrentCombo(combo(kKey1, kCtrl));
    recorder.startRecording();
    recorder.handleKeyEvent(kF4, Flags(kOpt));
    ASSERT_TRUE(recorder.conflictMessage());
    QLineEdit field;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::ShiftModifier, kNativeEscape, 0, 0);
    // Sent as an event rather than through handleKeyEvent, so the translation of Escape is covered
    // too, here with Shift held.
    QApplication::sendEvent(&field, &escape);
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(recorder.hasLocalMonitor());
    EXPECT_EQ(recorder.currentCombo(), combo(kKey1, kCtrl));
    EXPECT_EQ(recorder.conflictMessage(), "Alt + F4 is a system shortcut and cannot be used.");
    // A new start clears the message and keeps the combination.
    recorder.startRecording();
    EXPECT_FALSE(recorder.conflictMessage());
    EXPECT_EQ(recorder.currentCombo(), combo(kKey1, kCtrl));
}

TEST_F(KeyRecorderTest, DuplicatesComeFromTheViewModelWhileItExists) {
    // The center, manager, storage and opener are declared before the model that is given them, so
    // they are destroyed after it.
    testing::FakeHotkeyCenter center;
    HotkeyManager hotkeys(center);
    StorageService storage(home.configHome() + "/Skimbolt");
    testing::FakeOpener opener;
    // Held by pointer so that the test can destroy it in the middle of a recording.
    auto model = std::make_unique<ShortcutListViewModel>(
        ShortcutListViewModel::Services{.storage = storage,
                                        .hotkeys = hotkeys,
                                        .opener = opener.opener,
                                        .jumps = JumpRecorder::shared(),
                                        .voice = VoiceService::shared()});
    model->setShortcuts({item("Mail", combo(kKey1, kCtrl))});

    KeyRecorderViewModel recorder;
    recorder.setShortcutListViewModel(model.get());
    recorder.startRecording();
    // Refused by the search of the list, before the hot key would be probed.
    recorder.handleKeyEvent(kKey1, Flags(kCtrl));
    EXPECT_EQ(recorder.conflictMessage(), "Ctrl + 1 is already assigned to \"Mail\"");
    EXPECT_TRUE(recorder.isRecording());

    model.reset();  // the screen's view model is gone: no duplicate test any more
    // The recorder's pointer to the model has become null by itself. The press refused a moment
    // ago is now accepted, and stopping finds no model whose hot keys it could resume.
    recorder.handleKeyEvent(kKey1, Flags(kCtrl));
    EXPECT_EQ(recorder.currentCombo(), combo(kKey1, kCtrl));
    EXPECT_FALSE(recorder.isRecording());
}

TEST_F(KeyRecorderTest, DestroyingTheRecorderRemovesItsMonitor) {
    // Declared outside the block, so it outlives the recorder and can take the press afterwards.
    QLineEdit field;
    {
        KeyRecorderViewModel recorder;
        recorder.startRecording();
    }
    QKeyEvent plainA(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, kNativeA, 0, 0, "a");
    // Were the monitor still installed, this press would be swallowed and the field would stay
    // empty.
    QApplication::sendEvent(&field, &plainA);
    EXPECT_EQ(field.text(), "a");
}

TEST_F(KeyRecorderTest, HotKeysAreSuspendedWhileRecordingAndAGrabbedKeyIsRefused) {
    testing::FakeHotkeyCenter center;
    HotkeyManager hotkeys(center);
    StorageService storage(home.configHome() + "/Skimbolt");
    testing::FakeOpener opener;
    auto model = std::make_unique<ShortcutListViewModel>(
        ShortcutListViewModel::Services{.storage = storage,
                                        .hotkeys = hotkeys,
                                        .opener = opener.opener,
                                        .jumps = JumpRecorder::shared(),
                                        .voice = VoiceService::shared()});
    model->setShortcuts({item("Mail", combo(kKey1, kCtrl))});
    model->persistShortcuts();
    // The baseline for the checks below. It must be above zero, or an empty center during
    // recording would prove nothing.
    const size_t registered = center.combos().size();
    ASSERT_GT(registered, 0u);

    // Every way out of recording brings the hot keys back: acceptance, Escape, a second
    // click, the recorder's end.
    const std::function<void(KeyRecorderViewModel&)> endings[] = {
        [](KeyRecorderViewModel& r) { r.handleKeyEvent(kKeyS, Flags(kCtrl | kOpt)); },
        [](KeyRecorderViewModel& r) { r.handleKeyEvent(kEscape, Flags(0)); },
        [](KeyRecorderViewModel& r) { r.stopRecording(); },
    };
    // A new recorder for each ending. Accepting Ctrl+Alt+S changes only the recorder and not the
    // list, so each round starts from the same hot keys.
    for (const auto& end : endings) {
        KeyRecorderViewModel recorder;
        recorder.setShortcutListViewModel(model.get());
        recorder.startRecording();
        EXPECT_TRUE(KeyRecorderViewModel::anyRecording());
        EXPECT_TRUE(center.combos().empty()) << "a bound key must reach the recorder";
        EXPECT_TRUE(model->hotkeysSuspended());
        // A press of a bound key while recording is refused by name instead of running.
        recorder.handleKeyEvent(kKey1, Flags(kCtrl));
        // The refusal leaves recording on, so the ending under test still has something to end.
        EXPECT_EQ(recorder.conflictMessage(), "Ctrl + 1 is already assigned to \"Mail\"");
        end(recorder);
        EXPECT_FALSE(KeyRecorderViewModel::anyRecording());
        EXPECT_FALSE(model->hotkeysSuspended());
        // The same count as before shows that the hot keys were registered again.
        EXPECT_EQ(center.combos().size(), registered);
    }
    {
        // No ending is called here: leaving the block runs the destructor, which has to resume the
        // hot keys.
        KeyRecorderViewModel recorder;
        recorder.setShortcutListViewModel(model.get());
        recorder.startRecording();
    }
    EXPECT_EQ(center.combos().size(), registered) << "destroyed while recording";

    // Another program holds Super+D: refused with a message that says so, recording goes on.
    center.refusals[{2, kCmd}] = HotkeyCenter::kEventHotKeyExistsErr;
    KeyRecorderViewModel recorder;
    recorder.setShortcutListViewModel(model.get());
    recorder.startRecording();
    recorder.handleKeyEvent(2, Flags(kCmd));
    EXPECT_EQ(recorder.conflictMessage(),
              "Super + D is used by the window manager or another program.");
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_FALSE(recorder.currentCombo());
    // With Alt added it is a different combination, for which the fake has no refusal.
    recorder.handleKeyEvent(2, Flags(kCmd | kOpt));
    EXPECT_EQ(recorder.currentCombo(), combo(2, kCmd | kOpt));
    // Probing the accepted combination must not leave it registered, so the count is still the
    // baseline.
    EXPECT_TRUE(center.registered.size() == registered) << "the probe keeps nothing";

    // Hot keys another component suspended stay suspended after recording.
    model->suspendHotkeys();
    // The model is already suspended, so this start does not claim it, and the stop that follows
    // has nothing to resume.
    recorder.startRecording();
    recorder.stopRecording();
    EXPECT_TRUE(model->hotkeysSuspended());
    EXPECT_TRUE(center.combos().empty());
}

}  // namespace key_recorder_view_model_test
}  // namespace skimbolt
