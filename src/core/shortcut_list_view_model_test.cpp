#include "core/shortcut_list_view_model.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <limits>

#include "core/config_codec.h"
#include "core/hotkey_manager.h"
#include "core/jump_recorder.h"
#include "core/storage_service.h"
#include "core/target_opener.h"
#include "core/voice_service.h"
#include "platform/keyboard_layout.h"
#include "platform/linux/xkb_keyboard_layout.h"
#include "support/fake_browser_scripting.h"
#include "support/fake_clock.h"
#include "support/fake_hotkey_center.h"
#include "support/fake_workspace.h"
#include "support/qt_print.h"
#include "support/shortcut_items.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace shortcut_list_view_model_test {

using testing::readFile;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

constexpr uint32_t kCtrl = KeyCombo::ModifierFlags::kControl;
constexpr uint32_t kOpt = KeyCombo::ModifierFlags::kOption;
constexpr uint32_t kSuper = KeyCombo::ModifierFlags::kCommand;
constexpr uint32_t kShift = KeyCombo::ModifierFlags::kShift;
constexpr uint16_t kKey1 = 18, kKey2 = 19, kKeyV = 9, kLeft = 123, kRight = 124;

// Wraps the plain number of the constants above in the flag type, so tests can join modifiers with
// "|".
KeyCombo combo(uint16_t key, uint32_t modifiers) {
    return KeyCombo{key, KeyCombo::ModifierFlags(modifiers)};
}

// The path lies under "/nowhere", so no test depends on a real target. The fixed creation time
// keeps items built here independent of the moment the test runs.
ShortcutItem item(const QString& name, int64_t sortOrder, std::optional<KeyCombo> open = {}) {
    ShortcutItem s =
        testing::shortcutItem(name, "/nowhere/" + name, ShortcutItem::TargetType::file, open);
    s.sortOrder = sortOrder;
    s.createdAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    return s;
}

// Reduces a list to its names, which is enough to check content and order and gives readable
// failures.
QStringList names(const std::vector<ShortcutItem>& items) {
    QStringList result;
    for (const ShortcutItem& i : items) result << i.name;
    return result;
}

// Both kinds of call go into one log, so an unexpected jump would show up beside an expected
// "used" entry.
class RecordingJumps : public JumpRecorder {
public:
    void recordKeyboardJump(const QString& name) override { log << "jump " + name; }
    void markUsed(const QString& feature) override { log << "used " + feature; }
    QStringList log;
};

// Logs the trigger the model arrived at, which reveals the fallback for unknown names.
class RecordingVoice : public VoiceService {
public:
    void toggle() override { log << "toggle"; }
    void armGesture(VoiceTrigger trigger) override { log << "arm " + rawValue(trigger); }
    QStringList log;
};

class ShortcutListViewModelTest : public testing::TempHomeTest {
protected:
    // A fixed US layout keeps key handling independent of the machine. The opener is created here
    // and not as an initialised field because it needs the other services, and it shares `jumps`
    // with the model.
    void SetUp() override {
        setCurrentKeyboardLayout(XkbKeyboardLayout::fromNames("us"));
        opener = std::make_unique<TargetOpener>(TargetOpener::Services{
            .workspace = workspace, .clock = clock, .alerts = alerts, .jumps = jumps});
    }
    // The layout and the two switches are global, so a test that leaves them changed would affect
    // the next one in the same process.
    void TearDown() override {
        setCurrentKeyboardLayout(nullptr);
        ShortcutListViewModel::windowSwitcherEnabled = true;
        ShortcutListViewModel::tabSwitchingEnabled = true;
    }

    QString configFile() const { return storage.directory() + "/config.json"; }
    // Writes through a separate service, so the fixture's own `storage` first meets the record
    // when the model loads it, as at a real start.
    void store(const AppConfiguration& config) {
        StorageService writer(storage.directory());
        // A fatal assertion leaves only this helper; the calling test goes on and then fails on
        // its own checks.
        ASSERT_TRUE(writer.save(config));
    }
    // The model refers to the fixture's services rather than owning them, so it must be destroyed
    // before the fixture, which a local variable in a test ensures.
    std::unique_ptr<ShortcutListViewModel> make() {
        return std::make_unique<ShortcutListViewModel>(
            ShortcutListViewModel::Services{.storage = storage,
                                            .hotkeys = hotkeys,
                                            .opener = *opener,
                                            .jumps = jumps,
                                            .voice = voice,
                                            .clock = &clock});
    }
    // The stored record as the next run reads it.
    AppConfiguration saved() const {
        // A missing or unreadable file gives a default configuration, so a save that never
        // happened shows up as absent values and not as a crash.
        return ConfigCodec::decode(readFile(configFile())).value_or(AppConfiguration{});
    }
    // As a set, the result does not depend on the order of registration.
    std::set<std::pair<uint16_t, uint32_t>> registered() const {
        const auto combos = center.combos();
        return {combos.begin(), combos.end()};
    }

    StorageService storage{home.configHome() + "/Skimbolt"};
    testing::FakeHotkeyCenter center;
    // Takes the center at construction, so the center has to be declared above it.
    HotkeyManager hotkeys{center};
    testing::FakeWorkspace workspace;
    testing::FakeClock clock;
    testing::FakeAlertPresenter alerts;
    RecordingJumps jumps;
    RecordingVoice voice;
    std::unique_ptr<TargetOpener> opener;
};

TEST_F(ShortcutListViewModelTest, StartUpPublishesTheListSortedAndRegistersItsHotKeys) {
    AppConfiguration config;
    // Two items share order 3 and stand out of place behind 5 and 1, so the expected list checks
    // both the sorting and the stability of equal values.
    config.shortcuts = {item("Five", 5), item("One", 1, combo(kKey1, kCtrl)), item("ThreeA", 3),
                        item("ThreeB", 3)};
    config.windowSwitcher = false;
    config.themeRaw = "dark";
    store(config);

    const auto model = make();
    EXPECT_EQ(names(model->shortcuts()), (QStringList{"One", "ThreeA", "ThreeB", "Five"}));
    // The configuration still has the stored order; only the published list is sorted at start.
    EXPECT_EQ(names(model->config().shortcuts), (QStringList{"Five", "One", "ThreeA", "ThreeB"}));
    EXPECT_EQ(model->theme(), AppTheme::dark);
    EXPECT_FALSE(ShortcutListViewModel::windowSwitcherEnabled);
    EXPECT_TRUE(ShortcutListViewModel::tabSwitchingEnabled);
    // One shortcut on Control+1 gives two registrations, the second with Shift added for hiding.
    // The third is the voice key on Control+Option+V. The items without keys add nothing.
    EXPECT_EQ(registered(), (std::set<std::pair<uint16_t, uint32_t>>{
                                {kKey1, kCtrl}, {kKey1, kCtrl | kShift}, {kKeyV, kCtrl | kOpt}}));

    // The first save carries the sorted order into the file.
    model->persistShortcuts();
    EXPECT_EQ(names(saved().shortcuts), (QStringList{"One", "ThreeA", "ThreeB", "Five"}));
}

TEST_F(ShortcutListViewModelTest, ThemeAndSwitchesFromTheStoredValues) {
    struct Case {
        std::optional<QString> raw;
        AppTheme theme;
    };
    // Names match exactly, so "Dark" is as unknown as "Neon", and both end at the brand theme just
    // like an absent value.
    for (const Case& c : {Case{std::nullopt, AppTheme::brand}, Case{"Neon", AppTheme::brand},
                          Case{"Dark", AppTheme::brand}, Case{"light", AppTheme::light},
                          Case{"dark", AppTheme::dark}, Case{"brand", AppTheme::brand}})
        EXPECT_EQ(appThemeFromConfig(c.raw), c.theme) << c.raw.value_or("(none)").toStdString();

    // Switched off beforehand, since true is also their initial value and the checks below would
    // otherwise pass without any work done.
    ShortcutListViewModel::windowSwitcherEnabled = false;
    ShortcutListViewModel::tabSwitchingEnabled = false;
    // The model is destroyed at the end of this statement; the switches keep what it set because
    // they are static.
    make();  // nothing stored: both switches absent, so on
    EXPECT_TRUE(ShortcutListViewModel::windowSwitcherEnabled);
    EXPECT_TRUE(ShortcutListViewModel::tabSwitchingEnabled);
}

TEST_F(ShortcutListViewModelTest, AddedShortcutsFollowTheLastItemWithoutOverflow) {
    const auto model = make();
    QDir().mkpath(home.path() + "/Projects");
    const ShortcutItem first = model->addShortcut(home.path() + "/Projects");
    // An empty list starts the order at 0.
    EXPECT_EQ(first.sortOrder, 0);
    EXPECT_EQ(first.name, "Projects");
    EXPECT_EQ(first.targetType, ShortcutItem::TargetType::folder);
    // The time comes from the fake clock, so an exact comparison is possible.
    EXPECT_EQ(first.createdAt, clock.now().toUTC());
    EXPECT_FALSE(first.bookmarkData);

    // The list ends with 7 although 9 is larger, so the next item gets 8: the last item counts,
    // not the greatest value.
    model->setShortcuts({item("Nine", 9), item("Seven", 7)});
    struct Case {
        QString path;
        QString name;
        ShortcutItem::TargetType type;
        int64_t sortOrder;
    };
    // Only the last suffix is dropped from a name, and ".profile" keeps its own because nothing
    // would be left. The orders 8 to 11 show that each added item counts on from the one before.
    const Case cases[] = {
        {"/Applications/Safari.app", "Safari", ShortcutItem::TargetType::application, 8},
        {"/usr/share/applications/org.gnome.Maps.desktop", "org.gnome.Maps",
         ShortcutItem::TargetType::application, 9},
        {home.path() + "/notes.final.txt", "notes.final", ShortcutItem::TargetType::file, 10},
        {home.path() + "/.profile", ".profile", ShortcutItem::TargetType::file, 11},
    };
    for (const Case& c : cases) {
        const ShortcutItem added = model->addShortcut(c.path);
        EXPECT_EQ(added.name, c.name);
        EXPECT_EQ(added.targetType, c.type);
        EXPECT_EQ(added.sortOrder, c.sortOrder);
        EXPECT_EQ(added.targetPath, c.path);
    }
    // Two items set directly plus four added make six. setShortcuts saved nothing itself; the next
    // addShortcut wrote its items too.
    EXPECT_EQ(saved().shortcuts.size(), 6u);
    EXPECT_EQ(saved().shortcuts.back().name, ".profile");

    // An imported list may end with the largest order there is: the next one stays there.
    model->setShortcuts({item("Last", std::numeric_limits<int64_t>::max())});
    EXPECT_EQ(model->addShortcut("/tmp/a").sortOrder, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(model->addBrowserTabShortcut(QUrl("https://a.example/"), "A", std::nullopt).sortOrder,
              std::numeric_limits<int64_t>::max());
    EXPECT_EQ(names(model->shortcuts()).last(), "A") << "appended items stay last after sorting";
    // All three now share the largest order, so only the stable sort keeps them as they were
    // added.
    EXPECT_EQ(names(ShortcutListViewModel::sortedBySortOrder(model->shortcuts())),
              (QStringList{"Last", "a", "A"}));
}

TEST_F(ShortcutListViewModelTest, TabShortcutsAreNamedByTitleHostOrAddress) {
    const auto model = make();
    struct Case {
        QString url, title, name;
    };
    // The first case keeps the blanks around the title, as titles are not trimmed. The second has
    // no title and falls back to the host, and the third has no host either, so the full address
    // is the name.
    for (const Case& c : {Case{"https://mail.example.com/inbox", " Inbox ", " Inbox "},
                          Case{"https://mail.example.com/inbox", "", "mail.example.com"},
                          Case{"file:///srv/page.html", "", "file:///srv/page.html"}}) {
        const ShortcutItem added =
            model->addBrowserTabShortcut(QUrl(c.url), c.title, QStringLiteral("com.brave.Browser"));
        EXPECT_EQ(added.name, c.name);
        EXPECT_EQ(added.targetPath, c.url);
        EXPECT_EQ(added.targetType, ShortcutItem::TargetType::browserTab);
        EXPECT_EQ(added.browserBundleID, "com.brave.Browser");
    }
}

TEST_F(ShortcutListViewModelTest, UnknownIdsChangeNothingAndSuspensionStopsRegistration) {
    const auto model = make();
    const ShortcutItem notes = model->addShortcut("/tmp/notes.txt");
    // The center's count of attempts is the yardstick: any later registration would raise it.
    const size_t attempts = center.attempts.size();
    // With the file gone, its return would betray a save.
    QFile::remove(configFile());

    ShortcutItem stranger = item("Stranger", 3);
    model->updateShortcut(stranger);
    // The id belongs to an item that was never added, so this must stop before it reaches
    // updateShortcut.
    model->setKeyCombo(combo(kKey2, kCtrl), stranger.id);
    EXPECT_FALSE(QFile::exists(configFile())) << "no save";
    EXPECT_EQ(center.attempts.size(), attempts) << "no registration";

    // Sets the flag without unregistering anything, which separates "no new registration" from
    // suspendHotkeys.
    model->setHotkeysSuspended(true);
    model->setKeyCombo(combo(kKey2, kCtrl), notes.id);
    // The new combination reaches the file during the suspension, while the center sees no further
    // attempt.
    EXPECT_EQ(saved().shortcuts.at(0).keyCombo, combo(kKey2, kCtrl));
    EXPECT_EQ(center.attempts.size(), attempts);

    model->setHotkeysSuspended(false);
    // Clearing the flag alone registers nothing; this call picks up the combination saved
    // meanwhile.
    model->registerHotkeys();
    EXPECT_TRUE(registered().count({kKey2, kCtrl}));
}

TEST_F(ShortcutListViewModelTest, ShortcutForPathComparesCleanPathsAndExactAddresses) {
    const auto model = make();
    ShortcutItem safari = item("Safari", 0);
    safari.targetPath = "/Applications/Safari.app";
    ShortcutItem tab = item("Tab", 1);
    tab.targetType = ShortcutItem::TargetType::browserTab;
    // Contains ".." on purpose: cleaned like a path it would change, and the exact lookup below
    // would miss it.
    tab.targetPath = "https://example.com/a/../b";
    model->setShortcuts({safari, tab});
    EXPECT_EQ(model->shortcutForPath("/Applications/./Safari.app")->name, "Safari");
    EXPECT_EQ(model->shortcutForPath("/Applications/Tools/../Safari.app")->name, "Safari");
    // Only the case of one letter differs, so the comparison has to respect case.
    EXPECT_FALSE(model->shortcutForPath("/Applications/safari.app"));
    EXPECT_EQ(model->shortcutForPath("https://example.com/a/../b")->name, "Tab");
    // The address a browser would reduce the stored one to is not found, because tab addresses are
    // never normalised.
    EXPECT_FALSE(model->shortcutForPath("https://example.com/b"));
}

TEST_F(ShortcutListViewModelTest, ReplacingKeepsThemeAndSwitchesUntilTheNextStart) {
    const auto model = make();
    int themeChanges = 0;
    QObject::connect(model.get(), &ShortcutListViewModel::themeChanged, [&] { ++themeChanges; });
    AppConfiguration imported;
    // Given in the wrong order, to show that an import sorts both the shown list and the saved
    // one.
    imported.shortcuts = {item("B", 2), item("A", 1, combo(kKey2, kCtrl))};
    imported.themeRaw = "light";
    imported.windowSwitcher = false;
    imported.menuBarIconName = "bolt";
    bool completed = false;
    model->importConfiguration(imported, [&](bool ok) { completed = ok; });
    // The completion has already run when importConfiguration returns, so its result can be read
    // at once.
    EXPECT_TRUE(completed);
    // The imported "light" and the disabled switcher are in the saved configuration, but what is
    // live keeps its earlier value and no theme signal is sent. The menu-bar icon, by contrast,
    // changes straight away.
    EXPECT_EQ(model->theme(), AppTheme::brand);
    EXPECT_EQ(themeChanges, 0);
    EXPECT_TRUE(ShortcutListViewModel::windowSwitcherEnabled);
    EXPECT_EQ(model->menuBarIconName(), "bolt");
    EXPECT_EQ(names(model->shortcuts()), (QStringList{"A", "B"}));
    EXPECT_EQ(saved().themeRaw, "light");
    EXPECT_EQ(names(saved().shortcuts), (QStringList{"A", "B"}));
    EXPECT_TRUE(registered().count({kKey2, kCtrl}));

    // An explicit choice is published and overrides the imported value in the file.
    model->setTheme(AppTheme::dark);
    EXPECT_EQ(themeChanges, 1);
    EXPECT_EQ(saved().themeRaw, "dark");
}

TEST_F(ShortcutListViewModelTest, AnImportThatCannotBeSavedLeavesTheOldSetInForce) {
    AppConfiguration old;
    // The old and the new set use different keys, so the registered combinations tell which of
    // them is in force.
    old.shortcuts = {item("Old", 0, combo(kKey1, kCtrl))};
    old.menuBarIconName = "link";
    store(old);
    const auto model = make();
    // A plain file where the folder should be: nothing can be written.
    const QString folder = storage.directory();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    testing::writeFile(folder, "not a folder");

    AppConfiguration imported;
    imported.shortcuts = {item("New", 0, combo(kKey2, kCtrl))};
    imported.menuBarIconName = "bolt";
    // Optional, so that a completion never called is told apart from one called with false.
    std::optional<bool> completed;
    // Output printed during the import is caught and dropped to keep the test's own output
    // readable.
    CaptureStdout();
    model->importConfiguration(imported, [&](bool ok) { completed = ok; });
    GetCapturedStdout();
    EXPECT_EQ(completed, false);
    EXPECT_EQ(names(model->shortcuts()), QStringList{"Old"});
    EXPECT_EQ(model->menuBarIconName(), "link");
    // The import had registered its own key before the save was found to have failed, so both
    // checks are needed: the old key is back and the new one is gone.
    EXPECT_TRUE(registered().count({kKey1, kCtrl}));
    EXPECT_FALSE(registered().count({kKey2, kCtrl}));
    // The folder is a plain file now and holds no configuration to read, so this answer comes from
    // what the storage keeps in memory.
    EXPECT_EQ(names(storage.load().shortcuts), QStringList{"Old"});

    // The next successful save writes the old set with the change, not the import.
    ASSERT_TRUE(QFile::remove(folder));
    model->addShortcut("/nowhere/Added");
    EXPECT_EQ(names(saved().shortcuts), (QStringList{"Old", "Added"}));
    // The icon name was restored along with the list and not only in the published property.
    EXPECT_EQ(saved().menuBarIconName, "link");
}

TEST_F(ShortcutListViewModelTest, VoiceSettingsEmptyMeansAbsentAndTheTriggerIsArmed) {
    const auto model = make();
    model->setVoiceLanguage("de-DE");
    model->setVoiceInputDevice("usb-mic");
    EXPECT_EQ(saved().voiceLanguage, "de-DE");
    model->setVoiceLanguage("");
    model->setVoiceInputDevice("");
    // The raw text is searched because the key itself must be missing, which a decoded value would
    // not prove.
    EXPECT_FALSE(readFile(configFile()).contains("voiceLanguage"));
    EXPECT_FALSE(readFile(configFile()).contains("voiceInputDeviceUID"));

    model->setVoiceTrigger("option");
    // Neither "Hyper" nor empty text names a trigger, so both arm the command key. The log has one
    // entry for each call and none from start-up, as creating the model arms nothing.
    model->setVoiceTrigger("Hyper");
    model->setVoiceTrigger("");
    EXPECT_EQ(voice.log, (QStringList{"arm option", "arm command", "arm command"}));
    EXPECT_EQ(saved().voiceTrigger, "") << "the text is stored as given";
}

TEST_F(ShortcutListViewModelTest, VocabularyTermsAndAliases) {
    const auto model = make();
    int announced = 0;
    QObject::connect(model.get(), &ShortcutListViewModel::announced, [&] { ++announced; });
    // The surrounding blanks and the line break must be gone from the stored term.
    model->addVocabularyTerm("  Skimbolt\n");
    EXPECT_EQ(saved().vocabularyTerms, QStringList{"Skimbolt"});
    // Removed so that the rejected additions below can be seen to save nothing.
    QFile::remove(configFile());
    model->addVocabularyTerm(" SKIMBOLT ");
    model->addVocabularyTerm("   ");
    EXPECT_FALSE(QFile::exists(configFile())) << "a duplicate or empty term saves nothing";
    EXPECT_EQ(announced, 1);

    // Nothing is removed, yet the file is written again; the check after it would find no terms if
    // that save were skipped.
    model->removeVocabularyTerm("skimbolt");
    EXPECT_EQ(saved().vocabularyTerms, QStringList{"Skimbolt"}) << "case-sensitive, but saved";
    model->removeVocabularyTerm("Skimbolt");
    // The list is empty, not absent: removing the last term does not go back to "never set".
    EXPECT_EQ(saved().vocabularyTerms, QStringList{});

    model->addVocabularyAlias(" sky bolt ", "Skimbolt");
    model->addVocabularyAlias("cube control", "kubectl");
    // Matches the first alias without regard to case and replaces it, which is why it now stands
    // after "cube control".
    model->addVocabularyAlias("Sky Bolt", "Skimbolt Summit");
    // An alias needs both sides to hold text after trimming; this call and the next are ignored
    // without a signal.
    model->addVocabularyAlias("", "x");
    model->addVocabularyAlias("y", "  ");
    EXPECT_EQ(
        saved().vocabularyAliases,
        (std::vector<VocabAlias>{{"cube control", "kubectl"}, {"Sky Bolt", "Skimbolt Summit"}}));
    model->removeVocabularyAlias("SKY BOLT");
    EXPECT_EQ(saved().vocabularyAliases, (std::vector<VocabAlias>{{"cube control", "kubectl"}}));
    // One term added, two term removals, three aliases added and one alias removed make seven. The
    // four rejected additions announced nothing.
    EXPECT_EQ(announced, 7);
}

TEST_F(ShortcutListViewModelTest, TheFiveHotKeyActionsReachTheOpenerAndTheVoiceSession) {
    AppConfiguration config;
    ShortcutItem gone = item("Gone", 0, combo(kKey1, kCtrl));
    // The file is never created, so opening ends in the printed message, which proves that the
    // press reached the opener.
    gone.targetPath = home.path() + "/gone.txt";
    config.shortcuts = {gone};
    // Window cycling has to be turned on here for the arrow combinations below to be registered.
    config.windowCycling = true;
    store(config);
    auto model = make();
    // Gives window cycling an application to act on; its process number 40 returns in the logged
    // calls.
    workspace.frontmost = RunningApp{40, "editor", "Editor", "/usr/bin/editor", "", "Editor"};

    CaptureStdout();
    EXPECT_TRUE(center.press(kKey1, kCtrl));
    EXPECT_EQ(GetCapturedStdout(),
              "[Skimbolt] Target does not exist: " + gone.targetPath.toStdString() + "\n");
    EXPECT_TRUE(center.press(kKey1, kCtrl | kShift));
    // Hiding is logged as a use even though the target does not exist, because the action records
    // it before it asks the opener.
    EXPECT_EQ(jumps.log, QStringList{"used hide"});
    EXPECT_TRUE(center.press(kRight, kCtrl | kSuper));
    EXPECT_TRUE(center.press(kLeft, kCtrl | kSuper));
    // The two arrows reach the opener with opposite directions: the right one minimizes the window
    // and the left one brings it back.
    EXPECT_EQ(workspace.calls, (QStringList{"minimize 40", "restore 40"}));
    EXPECT_TRUE(center.press(kKeyV, kCtrl | kOpt));
    EXPECT_EQ(voice.log, QStringList{"toggle"});

    // Once the view model is gone a press does nothing at all.
    model.reset();
    // Destroying the model does not unregister its keys, so the press is still accepted. The
    // action finds its guarded pointer empty and leaves the two earlier calls as the only ones.
    EXPECT_TRUE(center.press(kRight, kCtrl | kSuper));
    EXPECT_EQ(workspace.calls.size(), 2);
}

}  // namespace shortcut_list_view_model_test
}  // namespace skimbolt
