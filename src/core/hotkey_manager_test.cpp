/*
 * Runs a HotkeyManager against a fake hot-key service and checks what gets registered, what a
 * press runs and what is reported on failure. A table of configurations covers the precedence
 * rules: the fixture registers each one with actions that note their own names in `ran`, then
 * presses each combination the service holds. The other tests steer the fake through its refusals
 * and install status, and read its batch count, the captured console output and the debug log.
 * Identifiers start at 1 with each fixture, so exact numbers can be expected.
 */
#include "core/hotkey_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "platform/keyboard_layout.h"
#include "platform/linux/xkb_keyboard_layout.h"
#include "support/fake_hotkey_center.h"
#include "support/shortcut_items.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

using skimbolt::testing::FakeHotkeyCenter;
using skimbolt::testing::readFile;
using skimbolt::testing::TempHomeTest;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// Raw bits, so the cases can join them with | and use them in map keys; combo() wraps them in the
// flag type.
constexpr uint32_t kCmd = KeyCombo::ModifierFlags::kCommand;
constexpr uint32_t kOpt = KeyCombo::ModifierFlags::kOption;
constexpr uint32_t kCtrl = KeyCombo::ModifierFlags::kControl;
constexpr uint32_t kShift = KeyCombo::ModifierFlags::kShift;
// Key codes, not characters: under the layout set in SetUp, 18 is shown as 1, 9 as V and 4 as H.
constexpr uint16_t kKey1 = 18, kKeyV = 9, kKeyH = 4, kLeft = 123, kRight = 124;

KeyCombo combo(uint16_t key, uint32_t modifiers) {
    return KeyCombo{key, KeyCombo::ModifierFlags(modifiers)};
}

// Without a hide combination the manager derives one from the open combination, which is what most
// cases below rely on.
ShortcutItem shortcut(const QString& name, std::optional<KeyCombo> open,
                      std::optional<KeyCombo> hide = std::nullopt) {
    return testing::appShortcut(name, open, hide);
}

class HotkeyManagerTest : public TempHomeTest {
protected:
    // The expected messages contain key names such as "Ctrl + 1", so the layout is fixed here and
    // not left to the machine.
    void SetUp() override { setCurrentKeyboardLayout(XkbKeyboardLayout::fromNames("us")); }
    void TearDown() override { setCurrentKeyboardLayout(nullptr); }

    // Registers the configuration with actions that name themselves in `ran`.
    void registerAll(const AppConfiguration& config) {
        manager.registerAll(
            config, [this](const ShortcutItem& item) { ran.push_back("open " + item.name); },
            [this](const ShortcutItem& item) { ran.push_back("hide " + item.name); },
            [this] { ran.push_back("next"); }, [this] { ran.push_back("previous"); },
            [this] { ran.push_back("voice"); });
    }

    // Every registered combination with the action its press runs.
    std::map<std::pair<uint16_t, uint32_t>, QString> pressEach() {
        std::map<std::pair<uint16_t, uint32_t>, QString> result;
        for (const auto& [key, modifiers] : center.combos()) {
            // Cleared before each press, so the count below belongs to this combination alone.
            ran.clear();
            EXPECT_EQ(center.press(key, modifiers), HotkeyCenter::kNoErr);
            EXPECT_EQ(ran.size(), 1u);
            // A press that ran nothing is recorded as an empty name, so the comparison with the
            // expected map fails and front() is not called on an empty list.
            result[{key, modifiers}] = ran.empty() ? QString() : ran.front();
        }
        ran.clear();
        return result;
    }

    QString debugLogText() const {
        return QString::fromUtf8(readFile(home.stateHome() + "/Skimbolt-debug.log"));
    }

    // Declared before the manager, which is built from it and keeps a reference; members are
    // destroyed in reverse order, so the service outlives the manager.
    FakeHotkeyCenter center;
    HotkeyManager manager{center};
    QStringList ran;
};

// `expected` is the complete set: a combination too many fails the comparison just as a missing
// one does.
struct RegisterAllCase {
    const char* name;
    AppConfiguration config;
    std::map<std::pair<uint16_t, uint32_t>, QString> expected;
};

AppConfiguration configWith(std::vector<ShortcutItem> items) {
    AppConfiguration config;
    config.shortcuts = std::move(items);
    return config;
}

std::vector<RegisterAllCase> registerAllCases() {
    std::vector<RegisterAllCase> cases;
    // Control+option+V is the voice combination of a default configuration, so it turns up in each
    // case that neither changes it, takes it nor turns voice off.
    const auto voice = std::make_pair(kKeyV, kCtrl | kOpt);

    cases.push_back({"empty configuration: the voice combination alone",
                     AppConfiguration{},
                     {{voice, "voice"}}});

    // The base for several cases below, each of which copies it and changes one setting. Control+1
    // plus shift gives the derived control+shift+1.
    auto ctrl1 = configWith({shortcut("Notes", combo(kKey1, kCtrl))});
    cases.push_back({"open combination and its derived shift hide",
                     ctrl1,
                     {{{kKey1, kCtrl}, "open Notes"},
                      {{kKey1, kCtrl | kShift}, "hide Notes"},
                      {voice, "voice"}}});

    auto noShift = ctrl1;
    noShift.shiftToHide = false;
    cases.push_back({"shiftToHide false: no hide combination",
                     noShift,
                     {{{kKey1, kCtrl}, "open Notes"}, {voice, "voice"}}});

    // Option takes the place of shift, so control+1 now derives control+option+1.
    auto optionHide = ctrl1;
    optionHide.hideModifierRaw = kOpt;
    cases.push_back({"hide modifier option",
                     optionHide,
                     {{{kKey1, kCtrl}, "open Notes"},
                      {{kKey1, kCtrl | kOpt}, "hide Notes"},
                      {voice, "voice"}}});

    auto zeroHide = ctrl1;
    zeroHide.hideModifierRaw = 0;
    cases.push_back({"hide modifier 0: nothing derived",
                     zeroHide,
                     {{{kKey1, kCtrl}, "open Notes"}, {voice, "voice"}}});

    // Adding shift to a combination that already has it would give the same combination, so hiding
    // would collide with opening.
    cases.push_back({"open combination already holding shift: nothing derived",
                     configWith({shortcut("Notes", combo(kKey1, kCtrl | kShift))}),
                     {{{kKey1, kCtrl | kShift}, "open Notes"}, {voice, "voice"}}});

    auto explicitHide =
        configWith({shortcut("Notes", combo(kKey1, kCtrl), combo(kKeyH, kCtrl | kOpt))});
    // Deriving is switched on explicitly, so the missing control+shift+1 below is due to the
    // explicit hide combination alone.
    explicitHide.shiftToHide = true;
    cases.push_back({"an explicit hide combination replaces the derived one",
                     explicitHide,
                     {{{kKey1, kCtrl}, "open Notes"},
                      {{kKeyH, kCtrl | kOpt}, "hide Notes"},
                      {voice, "voice"}}});

    // The shortcut's key is in the set of explicit combinations, so voice is skipped and never
    // requested. The derived hide key with shift is free and still registers.
    cases.push_back({"a shortcut on control+option+V keeps it; no voice hot key",
                     configWith({shortcut("Vim", combo(kKeyV, kCtrl | kOpt))}),
                     {{voice, "open Vim"}, {{kKeyV, kCtrl | kOpt | kShift}, "hide Vim"}}});

    auto cycling = AppConfiguration{};
    cycling.windowCycling = true;
    cases.push_back({"window cycling on with the default arrows",
                     cycling,
                     {{{kRight, kCtrl | kCmd}, "next"},
                      {{kLeft, kCtrl | kCmd}, "previous"},
                      {voice, "voice"}}});

    // Only the "next" key is taken here; "previous" is checked separately and stays. Hide keys are
    // off so that the shortcut adds just its open combination.
    auto cyclingTaken = configWith({shortcut("Term", combo(kRight, kCtrl | kCmd))});
    cyclingTaken.windowCycling = true;
    cyclingTaken.shiftToHide = false;
    cases.push_back({"a shortcut's explicit combination is never taken by the window keys",
                     cyclingTaken,
                     {{{kRight, kCtrl | kCmd}, "open Term"},
                      {{kLeft, kCtrl | kCmd}, "previous"},
                      {voice, "voice"}}});

    auto voiceOff = ctrl1;
    voiceOff.voiceSearch = false;
    cases.push_back({"voice off",
                     voiceOff,
                     {{{kKey1, kCtrl}, "open Notes"}, {{kKey1, kCtrl | kShift}, "hide Notes"}}});

    // The batch holds open and hide for First (1, 2), open and hide for Second (3, 4) and voice
    // (5). Requests 3 and 4 replace 1 and 2, so three registrations remain.
    cases.push_back({"the same open combination twice: the later shortcut wins",
                     configWith({shortcut("First", combo(kKey1, kCtrl)),
                                 shortcut("Second", combo(kKey1, kCtrl))}),
                     {{{kKey1, kCtrl}, "open Second"},
                      {{kKey1, kCtrl | kShift}, "hide Second"},
                      {voice, "voice"}}});

    // Second's explicit hide key comes later in the batch than First's equal open key and replaces
    // it. First keeps its derived hide key, which was a request of its own and collides with
    // nothing.
    cases.push_back(
        {"a hide combination equal to an earlier open combination wins",
         configWith({shortcut("First", combo(kKey1, kCtrl | kCmd)),
                     shortcut("Second", combo(kKeyH, kCtrl), combo(kKey1, kCtrl | kCmd))}),
         {{{kKey1, kCtrl | kCmd}, "hide Second"},
          {{kKey1, kCtrl | kCmd | kShift}, "hide First"},
          {{kKeyH, kCtrl}, "open Second"},
          {voice, "voice"}}});

    // Control+1 would derive control+shift+1, but that is Shifted's explicit key, so Plain gets no
    // hide key. Shifted derives none either, as it already holds shift.
    cases.push_back({"a derived combination never takes another shortcut's explicit one",
                     configWith({shortcut("Shifted", combo(kKey1, kCtrl | kShift)),
                                 shortcut("Plain", combo(kKey1, kCtrl))}),
                     {{{kKey1, kCtrl | kShift}, "open Shifted"},
                      {{kKey1, kCtrl}, "open Plain"},
                      {voice, "voice"}}});

    // Option+V derives option+shift+V, the same as the voice key. Derived keys are not in the set
    // of explicit ones, so voice is still requested and, being last, wins.
    auto voiceOnDerived = configWith({shortcut("Mail", combo(kKeyV, kOpt))});
    voiceOnDerived.voiceCombo = combo(kKeyV, kOpt | kShift);
    cases.push_back({"the voice combination replaces an equal derived hide combination",
                     voiceOnDerived,
                     {{{kKeyV, kOpt}, "open Mail"}, {{kKeyV, kOpt | kShift}, "voice"}}});
    return cases;
}

// One manager goes through all the cases in turn, so each registerAll also has to remove what the
// case before it registered.
TEST_F(HotkeyManagerTest, RegisterAllBuildsTheFullSet) {
    for (const auto& c : registerAllCases()) {
        SCOPED_TRACE(c.name);
        registerAll(c.config);
        EXPECT_EQ(pressEach(), c.expected);
        // The manager's registry and the service agree, one registration per combination.
        std::set<std::pair<uint16_t, uint32_t>> inRegistry;
        for (const auto& [id, registered] : manager.registeredCombos())
            inRegistry.insert({registered.keyCode, registered.modifiers.rawValue});
        // The set drops duplicates; equal sizes mean that no combination is registered under two
        // identifiers.
        EXPECT_EQ(inRegistry.size(), manager.registeredCombos().size());
        EXPECT_EQ(inRegistry.size(), c.expected.size());
    }
}

TEST_F(HotkeyManagerTest, RegisteringAgainUsesNewIdentifiersAndRetiresTheOldOnes) {
    const auto config = configWith({shortcut("Notes", combo(kKey1, kCtrl))});
    registerAll(config);
    const auto first = manager.registeredCombos();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first.front().first, 1u);

    registerAll(config);
    const auto second = manager.registeredCombos();
    ASSERT_EQ(second.size(), 3u);
    EXPECT_EQ(center.registered.size(), 3u);
    std::set<KeyCombo> firstCombos, secondCombos;
    for (const auto& [id, c] : first) firstCombos.insert(c);
    for (const auto& [id, c] : second) secondCombos.insert(c);
    EXPECT_EQ(firstCombos, secondCombos);
    // The first round used 1 to 3, so the second takes 4 to 6 and leaves the counter at 7.
    EXPECT_EQ(second.front().first, 4u);
    EXPECT_EQ(manager.nextHotKeyID(), 7u);

    // A press that reaches the program with a retired identifier runs nothing.
    for (const auto& [id, c] : first) {
        // The handler is called directly with the old identifiers, standing for a press already on
        // its way when the keys were registered again.
        EXPECT_EQ(manager.hotKeyEventHandler(HotKeyID{HotkeyManager::kSignature, id}),
                  HotkeyCenter::kEventNotHandledErr);
    }
    EXPECT_TRUE(ran.isEmpty());

    // Emptying keeps the counter; the next registration continues from it.
    manager.unregisterAll();
    EXPECT_TRUE(center.registered.empty());
    EXPECT_TRUE(manager.registeredCombos().empty());
    manager.registerHotKey(combo(kKeyH, kCtrl), [] {});
    EXPECT_EQ(manager.registeredCombos().front().first, 7u);
}

TEST_F(HotkeyManagerTest, ARefusedCombinationIsReportedAndTheOthersStillRegister) {
    // Only the open key is refused; the derived hide key and the voice key are granted.
    center.refusals[{kKey1, kCtrl}] = HotkeyCenter::kEventHotKeyExistsErr;
    CaptureStdout();
    registerAll(configWith({shortcut("Notes", combo(kKey1, kCtrl))}));
    const std::string console = GetCapturedStdout();

    EXPECT_EQ(console, "[Skimbolt] Failed to register hotkey Ctrl + 1 (status -9878).\n");
    // All three were asked for at once, and each answer is still reported on its own.
    EXPECT_EQ(center.batches, std::vector<size_t>{3});
    const QString log = debugLogText();
    // The log carries numbers beside the key names: 4096 is the Carbon bit for control and 18 the
    // key code.
    EXPECT_TRUE(log.contains("hotkey REGISTER FAILED Ctrl + 1 mods=4096 key=18 status=-9878\n"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("hotkey registered Ctrl + Shift + 1\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("hotkey registered Ctrl + Alt + V\n")) << log.toStdString();

    // The refused attempt consumed identifier 1; the hide and voice keys got 2 and 3.
    const auto registered = manager.registeredCombos();
    ASSERT_EQ(registered.size(), 2u);
    EXPECT_EQ(registered[0], std::make_pair(2u, combo(kKey1, kCtrl | kShift)));
    EXPECT_EQ(registered[1], std::make_pair(3u, combo(kKeyV, kCtrl | kOpt)));
    EXPECT_EQ(center.press(kKey1, kCtrl | kShift), HotkeyCenter::kNoErr);
    EXPECT_EQ(ran, QStringList{"hide Notes"});

    // The failure is remembered for the list to show, through a suspension, until the next
    // registration of everything takes the key.
    EXPECT_EQ(manager.failureStatus(combo(kKey1, kCtrl)), HotkeyCenter::kEventHotKeyExistsErr);
    EXPECT_EQ(manager.failureStatus(combo(kKey1, kCtrl | kShift)), HotkeyCenter::kNoErr);
    EXPECT_EQ(manager.probe(combo(kKey1, kCtrl)), HotkeyCenter::kEventHotKeyExistsErr);
    // Removing the registrations keeps the remembered failures; only registerAll clears the whole
    // list.
    manager.unregisterAll();
    EXPECT_EQ(manager.failureStatus(combo(kKey1, kCtrl)), HotkeyCenter::kEventHotKeyExistsErr);
    center.refusals.clear();
    // The probe asks the service afresh and sees the key free, while the stored failure stays
    // until registerAll runs below.
    EXPECT_EQ(manager.probe(combo(kKey1, kCtrl)), HotkeyCenter::kNoErr);
    EXPECT_TRUE(center.registered.empty()) << "a probe keeps nothing";
    registerAll(configWith({shortcut("Notes", combo(kKey1, kCtrl))}));
    EXPECT_EQ(manager.failureStatus(combo(kKey1, kCtrl)), HotkeyCenter::kNoErr);
}

TEST_F(HotkeyManagerTest, AHeldRegistrationIsAskedAndAnsweredOnceAndBeforeAnythingThatNeedsIt) {
    // The refusal lasts for the whole test, so each batch of three leaves two registrations.
    center.refusals[{kKey1, kCtrl}] = HotkeyCenter::kEventHotKeyExistsErr;
    const AppConfiguration config = configWith({shortcut("Notes", combo(kKey1, kCtrl))});
    CaptureStdout();
    manager.holdNextRegistration();
    registerAll(config);
    // Held: not asked for, so neither registered nor failed.
    EXPECT_TRUE(center.batches.empty());
    EXPECT_TRUE(manager.registeredCombos().empty());
    EXPECT_EQ(manager.failureStatus(combo(kKey1, kCtrl)), HotkeyCenter::kNoErr);
    manager.finishHeldRegistration();
    // The second call finds nothing parked, so the batch must not be asked for twice.
    manager.finishHeldRegistration();
    EXPECT_EQ(center.batches, std::vector<size_t>{3});
    EXPECT_EQ(manager.registeredCombos().size(), 2u);
    EXPECT_EQ(manager.failureStatus(combo(kKey1, kCtrl)), HotkeyCenter::kEventHotKeyExistsErr);

    // Only the next batch is held: the one after it is answered at once, and so is one after a
    // hold that nothing used.
    registerAll(config);
    EXPECT_EQ(center.batches.size(), 2u);
    EXPECT_EQ(manager.registeredCombos().size(), 2u);
    // Ending the unused hold has to clear the flag, or the single registration below would be
    // parked and the batch count would stay at 2.
    manager.holdNextRegistration();
    manager.finishHeldRegistration();
    manager.registerHotKey(combo(kKeyH, kCtrl), [] {});
    EXPECT_EQ(center.batches.size(), 3u);
    EXPECT_EQ(manager.registeredCombos().size(), 3u);

    // A probe or another registration asks for a held batch first (a registration then asks
    // for its own as well).
    struct Needer {
        // `batches` is how many batches the call may add: one for the parked batch and, for a
        // registration, one more of its own. A probe asks for a single key, which the fake does
        // not count as a batch.
        std::function<void()> run;
        size_t batches;
    };
    const std::vector<Needer> needers = {
        {[&] { manager.probe(combo(kKeyH, kCtrl)); }, 1},
        {[&] { manager.unregisterAll(); }, 1},
        {[&] { manager.registerHotKey(combo(kKeyH, kCtrl), [] {}); }, 2},
    };
    for (size_t i = 0; i < needers.size(); ++i) {
        // Each case starts from an empty registry. Nothing is parked at this point, so this adds
        // no batch.
        manager.unregisterAll();
        manager.holdNextRegistration();
        registerAll(config);
        const size_t batches = center.batches.size();
        needers[i].run();
        EXPECT_EQ(center.batches.size(), batches + needers[i].batches) << "case " << i;
        // Case 1 is unregisterAll, which completes the parked batch and then removes it; after the
        // other two, the granted keys must still be there.
        EXPECT_FALSE(manager.registeredCombos().empty() && i != 1) << "case " << i;
    }
    // Ends the capture begun above and drops the refusal messages, which other tests check.
    GetCapturedStdout();
}

TEST_F(HotkeyManagerTest, AKeyMissingFromTheKeyboardAndASuccessWithoutReferenceAreFailures) {
    center.refusals[{kKeyH, kCmd | kOpt}] = HotkeyCenter::kParamErr;
    CaptureStdout();
    manager.registerHotKey(combo(kKeyH, kCmd | kOpt), [] {});
    // The console line shows the received status 0, although the manager treats the answer as a
    // failure.
    center.refusals[{kKeyV, kCtrl}] = HotkeyCenter::kNoErr;  // success, yet no reference
    manager.registerHotKey(combo(kKeyV, kCtrl), [] {});
    EXPECT_EQ(GetCapturedStdout(),
              "[Skimbolt] Failed to register hotkey Alt + Super + H (status -50).\n"
              "[Skimbolt] Failed to register hotkey Ctrl + V (status 0).\n");
    // 2304 is the sum of the Carbon bits for option, 2048, and command, 256.
    EXPECT_TRUE(debugLogText().contains(
        "hotkey REGISTER FAILED Alt + Super + H mods=2304 key=4 status=-50\n"));
    EXPECT_TRUE(manager.registeredCombos().empty());
}

TEST_F(HotkeyManagerTest, AHandlerThatCannotBeInstalledIsRetriedAtTheNextRegistration) {
    // Makes installing the handler fail while the registrations themselves still succeed.
    center.installStatus = HotkeyCenter::kEventInternalErr;
    CaptureStdout();
    manager.registerHotKey(combo(kKey1, kCtrl), [this] { ran << "one"; });
    EXPECT_EQ(GetCapturedStdout(),
              "[Skimbolt] Failed to install hotkey event handler (status -9868).\n");
    EXPECT_FALSE(manager.isEventHandlerInstalled());
    // The combination is held anyway, but its press reaches nobody.
    EXPECT_EQ(center.press(kKey1, kCtrl), HotkeyCenter::kEventNotHandledErr);

    center.installStatus = HotkeyCenter::kNoErr;
    manager.registerHotKey(combo(kKeyH, kCtrl), [this] { ran << "two"; });
    manager.registerHotKey(combo(kKeyV, kCtrl), [this] { ran << "three"; });
    EXPECT_TRUE(manager.isEventHandlerInstalled());
    // The first registration tried and failed, the second succeeded, and the third found the
    // handler in place and did not try again.
    EXPECT_EQ(center.installCalls, 2);
    // This key was registered before the handler existed; its stored action becomes reachable
    // without registering it again.
    EXPECT_EQ(center.press(kKey1, kCtrl), HotkeyCenter::kNoErr);
    EXPECT_EQ(ran, QStringList{"one"});
}

// The stored actions hold their own copy of the shortcut, so editing the configuration afterwards
// changes nothing until the next registerAll.
TEST_F(HotkeyManagerTest, ActionsKeepTheShortcutAsItWasWhenRegistered) {
    auto config = configWith({shortcut("Notes", combo(kKey1, kCtrl))});
    QString opened;
    QString hidden;
    manager.registerAll(
        config, [&](const ShortcutItem& item) { opened = item.name; },
        [&](const ShortcutItem& item) { hidden = item.targetPath; }, [] {}, [] {}, [] {});
    config.shortcuts[0].name = "Renamed";
    config.shortcuts[0].targetPath = "/elsewhere";
    center.press(kKey1, kCtrl);
    center.press(kKey1, kCtrl | kShift);
    EXPECT_EQ(opened, "Notes");
    EXPECT_EQ(hidden, "/usr/share/applications/Notes.desktop");
}

TEST_F(HotkeyManagerTest, AnActionMayRebuildTheRegistryWhileItRuns) {
    const auto config = configWith({shortcut("Notes", combo(kKey1, kCtrl))});
    int opens = 0;
    // Held in a named std::function and captured by reference, so the action can pass itself to
    // the nested registerAll.
    std::function<void(const ShortcutItem&)> open = [&](const ShortcutItem&) {
        ++opens;
        // This destroys the stored action while a press of it is still running; the handler
        // therefore runs a copy.
        manager.registerAll(
            config, open, [](const ShortcutItem&) {}, [] {}, [] {}, [] {});
    };
    manager.registerAll(
        config, open, [](const ShortcutItem&) {}, [] {}, [] {}, [] {});
    EXPECT_EQ(center.press(kKey1, kCtrl), HotkeyCenter::kNoErr);
    // The second press goes to the registration made by the first one, which shows that the
    // rebuilt registry works.
    EXPECT_EQ(center.press(kKey1, kCtrl), HotkeyCenter::kNoErr);
    EXPECT_EQ(opens, 2);
    // Open, hide and voice once each: the nested rebuilds replaced the old set and did not add to
    // it.
    EXPECT_EQ(center.registered.size(), 3u);
}

TEST_F(HotkeyManagerTest, UnregisterForgetsOnlyTheEqualCombination) {
    manager.registerHotKey(combo(kKey1, kCtrl), [] {});
    // The same key with other modifiers is a different combination, so removing control+1 must
    // leave it alone.
    manager.registerHotKey(combo(kKey1, kCtrl | kShift), [] {});
    manager.unregister(combo(kKey1, kCtrl | kOpt));  // none: nothing happens
    EXPECT_EQ(center.registered.size(), 2u);
    manager.unregister(combo(kKey1, kCtrl));
    ASSERT_EQ(manager.registeredCombos().size(), 1u);
    EXPECT_EQ(manager.registeredCombos().front().second, combo(kKey1, kCtrl | kShift));
    // The service is checked as well as the registry, since a key dropped only from the registry
    // would stay grabbed with no action behind it.
    EXPECT_EQ(center.combos(),
              (std::vector<std::pair<uint16_t, uint32_t>>{{kKey1, kCtrl | kShift}}));
}

}  // namespace
}  // namespace skimbolt
