/*
 * Drives a live settings screen over a view model and its configuration file, with the system's
 * answers replaced by plain fixture fields. A test usually sets those fields, opens the screen,
 * expands a section, clicks its controls, and then reads the saved configuration, the registered
 * hot keys or the calls the fakes recorded. The fakes read the fields when they are called, so an
 * answer may change while the screen is up. A configuration saved straight to storage needs a new
 * view model before the screen opens. Fake time moves when a test advances it, while layout and
 * posted work need the event loop to be turned.
 */
#include "settings/settings_inline_view.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QThreadPool>
#include <utility>

#include "app/app_events.h"
#include "app/challenge_service.h"
#include "app/jump_stats.h"
#include "app/update_checker.h"
#include "app/web_service.h"
#include "core/login_item.h"
#include "core/voice_service.h"
#include "platform/clock.h"
#include "platform/linux/ini_user_defaults.h"
#include "popover/popover_content_view.h"
#include "popover/popover_header.h"
#include "popover/theme_selector.h"
#include "settings/appearance_section.h"
#include "settings/backup_section.h"
#include "settings/behavior_section.h"
#include "settings/collapsible_section.h"
#include "settings/feedback_inline_view.h"
#include "settings/help_section.h"
#include "settings/menu_bar_icon_section.h"
#include "settings/settings_controls.h"
#include "settings/updates_section.h"
#include "settings/vocabulary_section.h"
#include "settings/voice_search_section.h"
#include "settings/window_switching_section.h"
#include "support/fake_browser_scripting.h"
#include "support/fake_clock.h"
#include "support/fake_service.h"
#include "support/held_permission_probes.h"
#include "support/shortcut_items.h"
#include "support/view_model_fixture.h"
#include "support/widget_events.h"
#include "ui/capsule_button.h"
#include "ui/field_box.h"
#include "ui/icon_button.h"
#include "ui/keyboard_focus.h"
#include "ui/segmented_picker.h"
#include "ui/themed_label.h"

namespace skimbolt {
namespace {

using Section = SettingsInlineView::Section;

// Base of every test here. The services handed to the screen capture this object and point at its
// fields, so the fixture has to outlive any screen built from them. The model, the storage and the
// hot key centre come from the base class.
class SettingsTest : public testing::ViewModelTest {
protected:
    // The model is built in the body because it is given the voice fake and the clock, which are
    // members of this class and do not exist yet while the base is constructed.
    SettingsTest() { remakeModel(); }
    // The screen goes first, while the fields its callbacks read, the alerts it refers to and the
    // clock its timer runs on are all still alive.
    ~SettingsTest() override { screen.reset(); }

    // A view model over the configuration file as it is now.
    void remakeModel() {
        // The screen was built on the old model, so it is taken down before that model is
        // replaced. References a test holds to the screen or its sections end here; it must call
        // open() again.
        screen.reset();
        model = std::make_unique<ShortcutListViewModel>(
            ShortcutListViewModel::Services{.storage = storage,
                                            .hotkeys = hotkeys,
                                            .opener = opener.opener,
                                            .jumps = JumpRecorder::shared(),
                                            .voice = voice,
                                            .clock = &clock});
    }

    // Builds a fresh set for each screen, so a test can change single entries of its copy before
    // it builds a screen by hand. The statistics, the leaderboard client, the share hooks and the
    // date locale keep their defaults, which means the screen has to work with null clients here.
    SettingsInlineView::Services services() {
        // The alert presenter is a reference and must be bound as the struct is made; the other
        // entries can be assigned afterwards.
        SettingsInlineView::Services s{.alerts = alerts};
        s.accessibilityTrusted = [this] { return accessibility; };
        s.screenCaptureAvailable = [this] { return screenCapture; };
        // Runs the work on the calling thread instead of the pool, so a permission read is
        // finished when the call that started it returns. Tests can then check the rows right
        // after advancing the clock, without turning the event loop.
        s.runInBackground = [](std::function<void()> work) { work(); };
        // Without busSwitchesOn the request changes nothing, as on a desktop where the program
        // cannot switch accessibility on itself. The next read then still answers false.
        s.requestAccessibility = [this] {
            if (busSwitchesOn) accessibility = true;
        };
        s.loginItemEnabled = [] { return LoginItem::isEnabled(); };
        // A refusal is silent: the entry file stays as it was and nothing is reported back. The
        // screen can learn of it only by asking loginItemEnabled again.
        s.setLaunchAtLogin = [this](bool on) {
            if (loginRefuses) return;
            // The space in the path is deliberate test data: the autostart entry must put the
            // program in quotes, and the launch test looks for exactly that.
            LoginItem::apply(on, QStringLiteral("/opt/skim bolt/skimbolt"));
        };
        // The answer is held back so that a test can look at the screen while a check is running.
        // A second check would overwrite the held callback, so the counter is what shows how many
        // were started.
        s.checkForUpdates = [this](std::function<void(UpdateChecker::CheckOutcome)> done) {
            ++checks;
            pendingCheck = std::move(done);
        };
        // The address is recorded even when no application takes it, so a test can tell an attempt
        // that failed from one that was never made.
        s.openUrl = [this](const QUrl& url) {
            opened.push_back(url);
            return !noHandlers;
        };
        s.recognitionLocales = [this] { return locales; };
        // An identifier without a name gives an empty string. The language list then falls back to
        // the identifier itself, which is how "fr-FR" appears as a row later on.
        s.localeName = [](const QString& id) {
            if (id == "en-US") return QStringLiteral("English (United States)");
            if (id == "de-DE") return QStringLiteral("Deutsch (Deutschland)");
            return QString();
        };
        // Answers within the call by default. With listingHeld set, the callback is stored
        // instead, and the picker has to manage without a list until answerListings() runs.
        s.inputDevices =
            [this](std::function<void(std::vector<AudioInputDevices::Device>)> answer) {
                if (listingHeld)
                    heldListings.push_back(std::move(answer));
                else
                    answer(devices);
            };
        // Stores the context next to the callback in a guarded pointer, so that devicesChanged()
        // can skip watchers whose object has been deleted.
        s.watchInputDevices = [this](QObject* context, std::function<void()> changed) {
            deviceWatchers.emplace_back(context, std::move(changed));
        };
        // The fixed standing gives the leaderboard title its ending: on the board at rank 42
        // becomes "#42 worldwide".
        s.challengeStanding = [] { return std::make_pair(true, qint64(42)); };
        s.serviceBase = [] { return std::optional<QUrl>(QUrl("https://skimbolt.app")); };
        s.app = {"2.4", "118"};
        s.supportAddress = QStringLiteral("help@skimbolt.app");
        s.osVersion = QStringLiteral("Test OS 1");
        s.clock = &clock;
        // Copied when the services are made, unlike the answers above, so a test that wants
        // gliding sections must set the field before it calls open().
        s.animated = animated;
        return s;
    }

    // Shows a new screen and drops the one before it, as a new visit to the settings would. The
    // reference, and any section taken from it, is good until the next open(), remakeModel() or
    // reset of the screen.
    SettingsInlineView& open() {
        screen = std::make_unique<SettingsInlineView>(model.get(), routeBinding(), services());
        screen->resize(360, 520);
        screen->show();
        return *screen;
    }

    // Opens the section if it is closed and returns its body as the type asked for, which must be
    // the type that section builds. A body exists only while its section is open, so the reference
    // must not be used after the section is toggled shut.
    template <typename T>
    T& expand(Section which) {
        CollapsibleSection* section = screen->section(which);
        if (!section->isExpanded()) section->toggle();
        auto* body = qobject_cast<T*>(section->content());
        EXPECT_NE(body, nullptr);
        return *body;
    }

    // Ties the screen to the fixture's route field: a click that navigates changes the field and
    // nothing else, so the test compares the field while the same screen stays up.
    PopoverRouteBinding routeBinding() {
        return {[this] { return route; }, [this](const PopoverRoute& r) { route = r; }};
    }

    // The raw file shows what the parsed configuration cannot: whether a key is absent altogether,
    // and whether an action that should save nothing left each byte as it was.
    QByteArray configBytes() const { return testing::readFile(storage.fileURL()); }

    testing::FakeClock clock;
    // The voice session as the settings see it: the trigger they armed last.
    struct ArmedVoice final : VoiceService {
        void toggle() override {}
        void armGesture(VoiceTrigger t) override { armed = t; }
        std::optional<VoiceTrigger> trigger() const { return armed; }
        // Empty until something arms the gesture. That differs from VoiceTrigger::off, which is a
        // value the settings pass on purpose to remove the double tap, so tests can tell "never
        // touched" from "switched off".
        std::optional<VoiceTrigger> armed;
    } voice;
    bool accessibility = true;
    bool screenCapture = false;
    bool loginRefuses = false;
    bool noHandlers = false;     // no application takes an address
    bool busSwitchesOn = false;  // what a request for accessibility switches on
    bool animated = false;       // sections glide open and shut
    testing::FakeAlertPresenter alerts;
    int checks = 0;
    std::function<void(UpdateChecker::CheckOutcome)> pendingCheck;
    std::vector<QUrl> opened;
    std::vector<RecognitionLocale> locales{{"en-US", "/m/en-us"}, {"de-DE", "/m/de"}};
    std::vector<AudioInputDevices::Device> devices{{1, "usb-mic", "USB Mic"}};
    // A sound system slow to list: the askers wait until answerListings().
    bool listingHeld = false;
    std::vector<std::function<void(std::vector<AudioInputDevices::Device>)>> heldListings;
    // The list is emptied before the first answer goes out, so an asker that asks again from
    // inside its callback joins a new list instead of changing the one being walked. The devices
    // are read now, not when the question was asked, so a held listing reports the latest set.
    void answerListings() {
        for (auto& answer : std::exchange(heldListings, {})) answer(devices);
    }
    // What the sound system tells when a microphone comes or goes.
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> deviceWatchers;
    void devicesChanged() {
        for (const auto& [context, changed] : deviceWatchers)
            if (context) changed();
    }
    PopoverRoute route = PopoverRoute::settings();
    std::unique_ptr<SettingsInlineView> screen;
};

TEST_F(SettingsTest, FrameShowsTheSectionsInOrderWithOnlyTheFixedOnesOpen) {
    SettingsInlineView& view = open();
    const QStringList titles{"Your time saved", "🌍 Global Voza Vidirudav · #42 worldwide",
                             "Appearance",      "Tray icon",
                             "Behavior",        "Window switching",
                             "Voice search",    "Vocabulary & aliases",
                             "Updates",         "Backup shortcuts & settings",
                             "Help & feedback"};
    // The index doubles as the section's enum value, so this also pins the enum to the display
    // order. Index 0 is the time saved section and 10 is help, the two that are open from the
    // start and have no chevron.
    for (int i = 0; i < SettingsInlineView::kSectionCount; ++i) {
        CollapsibleSection* section = view.section(Section(i));
        ASSERT_NE(section, nullptr);
        EXPECT_EQ(section->title(), titles[i]);
        const bool fixed = i == 0 || i == 10;
        EXPECT_EQ(section->collapsible(), !fixed) << i;
        EXPECT_EQ(section->isExpanded(), fixed) << i;
        EXPECT_EQ(section->chevron(), fixed ? "" : "chevron.right") << i;
        if (!fixed) {
            EXPECT_EQ(section->content(), nullptr) << "a closed section builds nothing";
        }
    }
    EXPECT_EQ(view.footerText(), "Skimbolt Summit 2.4 (118)");
    EXPECT_EQ(view.findChild<PopoverHeader*>()->title(), "Settings");
    EXPECT_LE(view.scrollArea()->maximumHeight(), 460);

    CollapsibleSection* fixed = view.section(Section::help);
    fixed->toggle();
    EXPECT_TRUE(fixed->isExpanded()) << "the always-open sections do not close";
    CollapsibleSection* behavior = view.section(Section::behavior);
    behavior->toggle();
    EXPECT_EQ(behavior->chevron(), "chevron.down");
    EXPECT_NE(behavior->content(), nullptr);
    behavior->toggle();
    EXPECT_EQ(behavior->content(), nullptr);

    // A new visit starts with every collapsible section closed again.
    behavior->toggle();
    // This replaces the screen, so the earlier view and section references are gone and the check
    // below goes through the fixture's pointer.
    open();
    EXPECT_FALSE(screen->section(Section::behavior)->isExpanded());

    screen->findChild<PopoverHeader*>()->backButton()->click();
    EXPECT_EQ(route, PopoverRoute::list());
}

// Filling a control from the configuration can fire the same change signals as a user's choice. If
// a section took those for input, merely looking at the settings would rewrite the file, and here
// it would lose the microphone that is currently unplugged.
TEST_F(SettingsTest, OpeningEverySectionWritesNothing) {
    AppConfiguration config;
    config.voiceInputDeviceUID = "gone-mic";  // unplugged: shown as no row
    storage.save(config);
    remakeModel();
    const QByteArray before = configBytes();
    // The time stamp is kept as well as the bytes, because saving an unchanged configuration would
    // leave the contents equal and still be a write.
    const QDateTime written = QFileInfo(storage.fileURL()).lastModified();
    SettingsInlineView& view = open();
    for (int i = 0; i < SettingsInlineView::kSectionCount; ++i)
        if (!view.section(Section(i))->isExpanded()) view.section(Section(i))->toggle();
    view.loadFromConfiguration();  // shown again with everything open
    // Long enough for two of the 1.2 s permission checks (at 1200 and 2400 ms), so the repeated
    // reads are covered by the comparison too.
    clock.advance(std::chrono::milliseconds(2500));
    QCoreApplication::processEvents();
    EXPECT_EQ(configBytes(), before);
    EXPECT_EQ(QFileInfo(storage.fileURL()).lastModified(), written);

    auto& voiceSection =
        *qobject_cast<VoiceSearchSection*>(view.section(Section::voiceSearch)->content());
    EXPECT_EQ(voiceSection.triggerPicker()->currentText(), "Double-tap Super");
    EXPECT_EQ(voiceSection.languagePicker()->currentText(), "Automatic (your language + English)");
    // The stored "gone-mic" matches no listed device, so no row is selected. Falling back to row 0
    // would look as if the user had chosen the system default.
    EXPECT_EQ(voiceSection.microphonePicker()->currentIndex(), -1);
    EXPECT_EQ(voice.trigger(), std::nullopt) << "nothing was armed";
}

TEST_F(SettingsTest, ALongSectionTitleStaysInsideThePopover) {
    SettingsInlineView& view = open();
    // A rank in the millions makes the longest title there is.
    view.section(Section::challenge)->setTitle(challengeTitle(true, 1234567));
    // One pass over the event loop may post further layout work, so a few turns are taken before
    // widths are measured.
    for (int round = 0; round < 3; ++round) QCoreApplication::processEvents();
    QScrollArea* scroll = view.scrollArea();
    // A content widget wider than its viewport would push every section past the popover's edge,
    // not just the one with the long title. The title may be cut short, but its start has to stay
    // readable, which the next check covers.
    EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
    EXPECT_TRUE(view.section(Section::challenge)
                    ->titleLabel()
                    ->shownText()
                    .startsWith(QStringLiteral("🌍 GLOBAL VOZA VIDIRUDAV")));
}

TEST_F(SettingsTest, ToggleTitlesSitLevelWithTheirSwitches) {
    SettingsInlineView& view = open();
    for (int i = 0; i < SettingsInlineView::kSectionCount; ++i)
        if (!view.section(Section(i))->isExpanded()) view.section(Section(i))->toggle();
    QCoreApplication::processEvents();
    const QList<SettingsToggle*> toggles = view.findChildren<SettingsToggle*>();
    // Guards the loop below, which would pass without checking anything if no toggles were found.
    ASSERT_GE(toggles.size(), 5);
    for (SettingsToggle* toggle : toggles) {
        // A wrapped title draws from the top of its box: the middle of its lines counts.
        ThemedLabel* label = toggle->titleLabel();
        const qreal lines = label->y() + label->heightForWidth(label->width()) / 2.0;
        const QRectF knob = toggle->toggle()->geometry();
        EXPECT_NEAR(lines, knob.center().y(), 1) << toggle->title().toStdString();
    }
}

// The shortcut is key code 5 with Control. Its hide key is the same key with one modifier more,
// Shift by default or Alt, so the test follows changes of the hide settings by looking for key
// code 5 with either pair of modifiers.
TEST_F(SettingsTest, HideSettingsSaveAndRegisterUnlessSuspended) {
    AppConfiguration config;
    ShortcutItem item;
    item.id = QUuid::createUuid();
    item.name = "Mail";
    item.targetPath = "/usr/bin/true";
    item.keyCombo = KeyCombo{5, KeyCombo::ModifierFlags::control()};
    item.createdAt = QDateTime::fromSecsSinceEpoch(1'770'000'000, Qt::UTC);
    config.shortcuts = {item};
    storage.save(config);
    remakeModel();
    open();
    auto& behavior = expand<BehaviorSection>(Section::behavior);
    using Combos = std::vector<std::pair<uint16_t, uint32_t>>;
    // Matches the modifiers exactly, so the plain Control shortcut, which is registered as well,
    // does not count as a hide key.
    const auto hasCombo = [this](uint32_t modifiers) {
        for (const auto& combo : center.combos())
            if (combo.first == 5 && combo.second == modifiers) return true;
        return false;
    };
    const uint32_t ctrlShift = KeyCombo::ModifierFlags::kControl | KeyCombo::ModifierFlags::kShift;
    const uint32_t ctrlAlt = KeyCombo::ModifierFlags::kControl | KeyCombo::ModifierFlags::kOption;
    EXPECT_TRUE(hasCombo(ctrlShift)) << "Shift hides by default";

    // The segment already chosen writes nothing.
    behavior.modifierPicker()->segment(0)->click();
    // The default stays unset in the file. Had the click on the chosen segment been saved, the
    // field would now hold an explicit value.
    EXPECT_FALSE(saved().hideModifierRaw.has_value());

    behavior.modifierPicker()->segment(1)->click();  // Alt
    EXPECT_EQ(saved().hideModifierRaw, 2u);
    EXPECT_TRUE(hasCombo(ctrlAlt));
    EXPECT_FALSE(hasCombo(ctrlShift));

    // While suspended the settings must still reach the file, but the hot key centre has to be
    // left alone. The old Control and Alt hide key therefore stays registered although hiding has
    // just been switched off.
    model->setHotkeysSuspended(true);
    behavior.hideToggle()->toggle()->click();
    EXPECT_EQ(saved().shiftToHide, false);
    EXPECT_TRUE(hasCombo(ctrlAlt)) << "saved, not registered, while suspended";
    EXPECT_TRUE(behavior.modifierPicker()->isHidden());
    EXPECT_EQ(saved().hideModifierRaw, 2u) << "hiding the picker keeps the modifier";
    model->setHotkeysSuspended(false);

    // Taken after the suspension ends, so that nothing registered by ending it is counted against
    // the quick capture toggle.
    const Combos before = center.combos();
    // Comparing the combos alone would miss a round of unregistering and registering the same keys
    // again. The call count shows that no such round took place.
    const int unregisters = center.unregisterCalls;
    behavior.captureToggle()->toggle()->click();
    EXPECT_EQ(saved().quickCapture, false);
    EXPECT_EQ(center.unregisterCalls, unregisters) << "quick capture registers nothing";
    EXPECT_EQ(center.combos(), before);
}

TEST_F(SettingsTest, ARefusedFileManagerCopyCanBeAllowedHereAndTakenBackAgain) {
    // The refusal is written through the live model, as the question itself would leave it, so no
    // new model is needed before the screen opens.
    model->config().fileManagerCopy = false;  // "Don't Allow" at quick capture's question
    model->saveConfiguration();
    open();
    auto& behavior = expand<BehaviorSection>(Section::behavior);
    EXPECT_FALSE(behavior.fileManagerCopyToggle()->isOn());
    behavior.fileManagerCopyToggle()->toggle()->click();
    EXPECT_EQ(saved().fileManagerCopy, true);
    EXPECT_TRUE(behavior.fileManagerCopyToggle()->isOn());
    behavior.fileManagerCopyToggle()->toggle()->click();
    EXPECT_EQ(saved().fileManagerCopy, false);
}

TEST_F(SettingsTest, LaunchAtLoginWritesTheAutostartEntryAndAsksBeforeRemovingIt) {
    open();
    auto& behavior = expand<BehaviorSection>(Section::behavior);
    EXPECT_FALSE(behavior.launchToggle()->isOn());
    behavior.launchToggle()->toggle()->click();
    EXPECT_TRUE(QFileInfo::exists(LoginItem::entryFile()));
    EXPECT_TRUE(behavior.launchToggle()->isOn());
    EXPECT_TRUE(behavior.confirmBox()->isHidden());
    EXPECT_EQ(saved().launchAtLogin, true);
    EXPECT_TRUE(
        testing::readFile(LoginItem::entryFile()).contains("Exec=\"/opt/skim bolt/skimbolt\""));

    // The entry is removed in two steps. This click opens the confirmation and leaves the switch
    // on, since the system still starts the program; the file goes only with the Turn Off button
    // further down.
    behavior.launchToggle()->toggle()->click();
    EXPECT_TRUE(QFileInfo::exists(LoginItem::entryFile())) << "off only asks";
    EXPECT_TRUE(behavior.launchToggle()->isOn());
    EXPECT_FALSE(behavior.confirmBox()->isHidden());
    behavior.keepOnButton()->click();
    EXPECT_TRUE(behavior.confirmBox()->isHidden());
    EXPECT_TRUE(QFileInfo::exists(LoginItem::entryFile()));

    behavior.launchToggle()->toggle()->click();
    behavior.turnOffButton()->click();
    EXPECT_FALSE(QFileInfo::exists(LoginItem::entryFile()));
    EXPECT_FALSE(behavior.launchToggle()->isOn());
    EXPECT_EQ(saved().launchAtLogin, false);

    // A desktop that refuses: the toggle shows what the system reports, the file what was asked.
    loginRefuses = true;
    behavior.launchToggle()->toggle()->click();
    EXPECT_FALSE(behavior.launchToggle()->isOn());
    EXPECT_EQ(saved().launchAtLogin, true);
}

TEST_F(SettingsTest, ConfirmationBoxGrowsInAndShrinksAway) {
    animated = true;
    open();
    auto& behavior = expand<BehaviorSection>(Section::behavior);
    QWidget* box = behavior.confirmBox();
    EXPECT_TRUE(box->isHidden()) << "a closed box does not animate while the section is built";
    // Two clicks are needed to bring up the box: the first switches launch at login on, and the
    // second asks before switching it off.
    behavior.launchToggle()->toggle()->click();
    behavior.launchToggle()->toggle()->click();
    EXPECT_FALSE(box->isHidden());
    EXPECT_LT(box->maximumHeight(), box->sizeHint().height()) << "it grows in";
    // The glide limits the maximum height. Waiting for QWIDGETSIZE_MAX, Qt's value for no limit,
    // proves that the cap is lifted at the end; a leftover cap would clip the box if its text
    // later needed more room.
    EXPECT_TRUE(testing::processEventsUntil([&] { return box->maximumHeight() == QWIDGETSIZE_MAX; },
                                            std::chrono::seconds(5)));
    behavior.keepOnButton()->click();
    EXPECT_FALSE(box->isHidden()) << "it shrinks before it goes";
    EXPECT_TRUE(
        testing::processEventsUntil([&] { return box->isHidden(); }, std::chrono::seconds(5)));
    // The cap is lifted after shrinking as well, so the hidden box does not keep a collapsed
    // height for its next opening.
    EXPECT_EQ(box->maximumHeight(), QWIDGETSIZE_MAX);
}

TEST_F(SettingsTest, IconChoiceSavesThenAnnouncesTheName) {
    open();
    auto& icons = expand<MenuBarIconSection>(Section::menuBarIcon);
    EXPECT_EQ(icons.selectedTile(), "skimbolt");
    std::vector<QString> seen;
    // The event source is shared and outlives the test. Tying the connection to this local object
    // ends it with the test, before the captured list goes away.
    QObject context;
    QObject::connect(&AppEvents::shared(), &AppEvents::menuBarIconChanged, &context,
                     [&](const QVariant& name) {
                         // Saved before the announcement.
                         EXPECT_EQ(saved().menuBarIconName, name.toString());
                         seen.push_back(name.toString());
                     });
    icons.tile("bolt.fill")->click();
    // Choosing the icon that is already chosen still announces it, so listeners must cope with the
    // same name twice in a row.
    icons.tile("bolt.fill")->click();
    EXPECT_EQ(seen, (std::vector<QString>{"bolt.fill", "bolt.fill"}));
    EXPECT_EQ(icons.selectedTile(), "bolt.fill");

    // A name without a tile clears the selection instead of keeping the old tile marked. It also
    // shows that a change made on the model reaches a section that is already open.
    model->setMenuBarIconName("imported.unknown");
    EXPECT_EQ(icons.selectedTile(), "");

    // A theme changes only the theme.
    const AppConfiguration before = saved();
    expand<AppearanceSection>(Section::appearance).selector()->tile(AppTheme::light)->click();
    AppConfiguration after = saved();
    EXPECT_EQ(after.themeRaw, "light");
    // With the old theme put back, the two configurations must be equal in full, which catches a
    // change to any other field without naming each of them.
    after.themeRaw = before.themeRaw;
    EXPECT_EQ(after, before);
    // Still the two clicks from above: neither setting a name directly on the model nor changing
    // the theme announces an icon.
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(SettingsTest, WindowSwitchingWritesFieldsAndFlagsAndReprobesPermissions) {
    open();
    auto& section = expand<WindowSwitchingSection>(Section::windowSwitching);
    EXPECT_TRUE(section.accessibilityRow()->granted());
    EXPECT_TRUE(section.accessibilityRow()->enableButton()->isHidden());
    EXPECT_FALSE(section.screenRecordingRow()->granted());
    EXPECT_FALSE(section.screenRecordingRow()->enableButton()->isHidden());

    section.tabsToggle()->toggle()->click();
    EXPECT_EQ(saved().browserTabSwitching, false);
    EXPECT_FALSE(ShortcutListViewModel::tabSwitchingEnabled);
    // Turning the switcher off hides the tab settings but does not reset them. When it is turned
    // on again below, the tabs toggle comes back off, as it was left.
    section.switcherToggle()->toggle()->click();
    EXPECT_EQ(saved().windowSwitcher, false);
    EXPECT_FALSE(ShortcutListViewModel::windowSwitcherEnabled);
    EXPECT_TRUE(section.tabsBlock()->isHidden());
    EXPECT_TRUE(section.accessibilityRow()->isHidden());
    section.switcherToggle()->toggle()->click();
    EXPECT_FALSE(section.tabsToggle()->isOn()) << "tabs stay off";
    // These two flags are static and shared by every view model in the process, so they are put
    // back for the tests that follow. The saved configuration and this screen are not changed by
    // it.
    ShortcutListViewModel::windowSwitcherEnabled = true;
    ShortcutListViewModel::tabSwitchingEnabled = true;

    // The 1.2 s re-check picks up a change on its own.
    screenCapture = true;
    accessibility = false;
    // Exactly one permission period. Both probes are asked within this call, so the rows can be
    // checked straight away.
    clock.advance(std::chrono::milliseconds(1200));
    EXPECT_TRUE(section.screenRecordingRow()->granted());
    EXPECT_FALSE(section.accessibilityRow()->granted());
    // The fake request has no effect yet, so the row must stay off: a click on Enable is not taken
    // as proof that access was given.
    section.accessibilityRow()->enableButton()->click();
    EXPECT_FALSE(section.accessibilityRow()->granted());
    EXPECT_TRUE(opened.empty()) << "no settings pane is opened";
    // What the program may switch on itself (the accessibility bus), Enable switches on, as
    // the onboarding's does; the row turns on at once.
    busSwitchesOn = true;
    section.accessibilityRow()->enableButton()->click();
    EXPECT_TRUE(section.accessibilityRow()->granted());
}

// The probes wait on the display and the session bus: a desktop slow to answer holds the
// screen neither as it shows nor at its re-check nor at Enable, and the rows keep the last
// answer until the next arrives.
TEST_F(SettingsTest, ThePermissionReadsNeverHoldTheScreen) {
    testing::HeldPermissionProbes held;
    held.accessibility = false;
    held.requestSwitchesOn = true;
    held.hold();
    SettingsInlineView::Services s = services();
    s.accessibilityTrusted = [&held] { return held.accessibilityTrusted(); };
    s.screenCaptureAvailable = [&held] { return held.screenCaptureAvailable(); };
    s.requestAccessibility = [&held] { held.requestAccessibility(); };
    // Null selects the thread pool, so the probes run on other threads and can block there while
    // the main thread goes on.
    s.runInBackground = nullptr;
    QElapsedTimer spent;
    spent.start();
    screen = std::make_unique<SettingsInlineView>(model.get(), routeBinding(), s);
    screen->resize(360, 520);
    screen->show();
    auto& section = expand<WindowSwitchingSection>(Section::windowSwitching);
    // Showing the screen may wait briefly for a first answer (60 ms at most by its constant), but
    // the probes are held, so that wait ends without one and the row keeps its initial state.
    EXPECT_FALSE(section.screenRecordingRow()->granted()) << "nothing read yet";
    clock.advance(std::chrono::milliseconds(1200));
    section.accessibilityRow()->enableButton()->click();
    section.screenRecordingRow()->enableButton()->click();
    // The limit is generous next to the 60 ms wait. It covers showing the screen, one periodic
    // read and both Enable clicks; any of them calling a held probe directly would block here.
    EXPECT_LT(spent.elapsed(), 1000) << "the screen waited for the desktop";
    EXPECT_FALSE(section.accessibilityRow()->granted());

    held.letGo();
    EXPECT_TRUE(testing::processEventsUntil(
        [&] {
            return section.accessibilityRow()->granted() && section.screenRecordingRow()->granted();
        },
        std::chrono::seconds(5)))
        << "Enable's request and the reads' answers reach the rows";
    EXPECT_FALSE(held.askedOnMain);
    // The pool's work refers to the local probes object, so every job has to finish before the
    // test returns and that object is destroyed.
    screen.reset();
    QThreadPool::globalInstance()->waitForDone();
}

TEST_F(SettingsTest, VoiceSwitchRebindsAndArmsAndPickersStoreTheirValues) {
    open();
    auto& section = expand<VoiceSearchSection>(Section::voiceSearch);
    // The voice search hot key is found by its key code, 9, whatever its modifiers. The double tap
    // is a separate path, checked through the voice fake, and the one switch has to drive both.
    const auto voiceKeyRegistered = [this] {
        for (const auto& combo : center.combos())
            if (combo.first == 9) return true;
        return false;
    };
    EXPECT_TRUE(voiceKeyRegistered());

    section.voiceToggle()->toggle()->click();
    EXPECT_EQ(saved().voiceSearch, false);
    EXPECT_FALSE(voiceKeyRegistered());
    EXPECT_EQ(voice.trigger(), VoiceTrigger::off) << "the double tap is removed at once";
    EXPECT_TRUE(section.groups()->isHidden());

    section.voiceToggle()->toggle()->click();
    EXPECT_EQ(saved().voiceSearch, true);
    EXPECT_TRUE(voiceKeyRegistered());
    EXPECT_EQ(voice.trigger(), VoiceTrigger::command) << "armed at once";

    section.triggerPicker()->setCurrentIndex(2);
    EXPECT_EQ(saved().voiceTrigger, "shift");
    EXPECT_EQ(voice.trigger(), VoiceTrigger::shift);
    section.triggerPicker()->setCurrentIndex(3);
    EXPECT_EQ(saved().voiceTrigger, "off");

    // One row for the automatic choice plus the two installed locales. The rows are ordered by
    // shown name, so "Deutsch" is at index 1 although "en-US" comes first in the fixture's list.
    ASSERT_EQ(section.languagePicker()->count(), 3);
    EXPECT_EQ(section.languagePicker()->itemText(1), "Deutsch (Deutschland)");
    section.languagePicker()->setCurrentIndex(1);
    EXPECT_EQ(saved().voiceLanguage, "de-DE");
    section.languagePicker()->setCurrentIndex(0);
    // The automatic row is stored as no value at all, and the key disappears from the file instead
    // of being written empty. The default microphone further down works the same way.
    EXPECT_FALSE(saved().voiceLanguage.has_value());
    EXPECT_FALSE(configBytes().contains("voiceLanguage"));

    // Row 1 is the first real device after "System default". What is saved is its UID string and
    // not the numeric id, which in this fixture is 1.
    section.microphonePicker()->setCurrentIndex(1);
    EXPECT_EQ(saved().voiceInputDeviceUID, "usb-mic");
    section.microphonePicker()->setCurrentIndex(0);
    EXPECT_FALSE(configBytes().contains("voiceInputDeviceUID"));

    model->setHotkeysSuspended(true);
    section.voiceToggle()->toggle()->click();
    EXPECT_EQ(saved().voiceSearch, false);
    EXPECT_TRUE(voiceKeyRegistered()) << "saved, not registered, while suspended";
}

// The voice key is named under the trigger, and says so when it does not reach voice search.
TEST_F(SettingsTest, TheVoiceKeyIsNamedAndSaysWhenItIsInUse) {
    const KeyCombo ctrlAltV{9, KeyCombo::ModifierFlags::of({KeyCombo::ModifierFlags::control(),
                                                            KeyCombo::ModifierFlags::option()})};
    open();
    auto& section = expand<VoiceSearchSection>(Section::voiceSearch);
    EXPECT_TRUE(section.voiceKeyLabel()->isVisibleTo(&section));
    EXPECT_EQ(section.voiceKeyLabel()->text(),
              "Or press Ctrl+Alt+V to start or stop a voice search.");

    // Held by the window manager: registering it again fails, and the line says so.
    center.refusals[{ctrlAltV.keyCode, ctrlAltV.modifiers.rawValue}] =
        HotkeyCenter::kEventHotKeyExistsErr;
    section.voiceToggle()->toggle()->click();
    section.voiceToggle()->toggle()->click();
    EXPECT_EQ(section.voiceKeyLabel()->text(),
              "Ctrl+Alt+V in use - the double-tap still starts voice search.");

    // A shortcut of the user's on it takes it too.
    center.refusals.clear();
    // The refusal was cleared first, so the line can say "in use" now only because one of the
    // user's shortcuts has the same key. Loading the configuration again makes the open section
    // work out its text afresh.
    model->setShortcuts({testing::shortcutItem("Vim", "/usr/bin/vim",
                                               ShortcutItem::TargetType::application, ctrlAltV)});
    model->persistShortcuts();
    screen->loadFromConfiguration();
    EXPECT_EQ(section.voiceKeyLabel()->text(),
              "Ctrl+Alt+V in use - the double-tap still starts voice search.");
}

TEST_F(SettingsTest, TheWheelOverAPickerScrollsTheSettingsAndWritesNothing) {
    open();
    auto& section = expand<VoiceSearchSection>(Section::voiceSearch);
    QApplication::setActiveWindow(screen.get());
    QCoreApplication::processEvents();
    const QByteArray before = configBytes();
    for (QComboBox* picker :
         {section.triggerPicker(), section.languagePicker(), section.microphonePicker()}) {
        const int shown = picker->currentIndex();
        // One wheel notch is 120 units. Two down and one up do not cancel out, so the trigger
        // picker with its four rows would end one row away if it took them. On a shorter list the
        // index could return to its start, which is why each event is also checked for being left
        // alone.
        for (const int notch : {-120, -120, 120})
            EXPECT_FALSE(testing::wheelTaken(picker, notch)) << "left to the settings to scroll";
        EXPECT_EQ(picker->currentIndex(), shown);
    }
    EXPECT_EQ(configBytes(), before);
}

TEST_F(SettingsTest, TabReachesSectionsAndSwitchesWhichSpaceOpensAndFlips) {
    open();
    // Tab until `target` has the focus (at most 60 presses); whether it got there.
    const auto tabTo = [](QWidget* window, const QWidget* target) {
        // The bound keeps a broken focus chain from looping for ever; the caller then fails on the
        // returned value.
        for (int i = 0; i < 60 && QApplication::focusWidget() != target; ++i)
            testing::typeKey(window, Qt::Key_Tab);
        return QApplication::focusWidget() == target;
    };
    QApplication::setActiveWindow(screen.get());
    QCoreApplication::processEvents();
    CollapsibleSection* behavior = screen->section(Section::behavior);
    ASSERT_FALSE(behavior->isExpanded());
    ASSERT_TRUE(tabTo(screen.get(), behavior->header()));
    EXPECT_TRUE(showsFocusRing(behavior->header()));
    testing::typeKey(screen.get(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    ASSERT_TRUE(behavior->isExpanded());
    auto* body = qobject_cast<BehaviorSection*>(behavior->content());
    ASSERT_NE(body, nullptr);

    QWidget* capture = body->captureToggle()->toggle();
    ASSERT_TRUE(tabTo(screen.get(), capture));
    EXPECT_TRUE(showsFocusRing(capture));
    testing::typeKey(screen.get(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_EQ(saved().quickCapture, false);
    // Shift+Tab goes back the same way.
    testing::typeKey(screen.get(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_NE(QApplication::focusWidget(), capture);
    testing::typeKey(screen.get(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), capture);

    // A picker's segments as a group of choices: Tab reaches the chosen one, an arrow the next.
    QAbstractButton* shift = body->modifierPicker()->segment(0);
    // Shift is the default modifier, so segment 0 is the one Tab lands on. The arrow key below
    // both moves the focus and chooses, which is why Alt's raw value of 2 is saved without a press
    // of Space.
    ASSERT_TRUE(tabTo(screen.get(), shift));
    EXPECT_TRUE(showsFocusRing(shift));
    testing::typeKey(screen.get(), Qt::Key_Right);
    EXPECT_TRUE(showsFocusRing(body->modifierPicker()->segment(1)));
    EXPECT_EQ(saved().hideModifierRaw, 2u);
}

TEST_F(SettingsTest, VoiceListsFollowMicrophonesAndLanguagesWhileOpen) {
    AppConfiguration config;
    config.voiceInputDeviceUID = "usb-mic";
    config.voiceLanguage = "fr-FR";  // no model for it yet
    storage.save(config);
    remakeModel();
    const QByteArray before = configBytes();
    open();
    auto& section = expand<VoiceSearchSection>(Section::voiceSearch);
    const auto rows = [](QComboBox* box) {
        QStringList texts;
        for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
        return texts;
    };
    EXPECT_EQ(section.microphonePicker()->currentText(), "USB Mic");
    EXPECT_EQ(section.languagePicker()->currentIndex(), -1);

    // Unplugged while the list is shown: the row goes, no row is selected, the choice is kept.
    devices = {{2, "headset", "Headset"}};
    devicesChanged();
    EXPECT_EQ(rows(section.microphonePicker()), (QStringList{"System default", "Headset"}));
    EXPECT_EQ(section.microphonePicker()->currentIndex(), -1);
    // Plugged in again, after another one: its row is selected again.
    devices.push_back({1, "usb-mic", "USB Mic"});
    devicesChanged();
    // The rows are now System default, Headset and USB Mic, so the stored device is found at index
    // 2, although it was at index 1 before it was unplugged.
    EXPECT_EQ(section.microphonePicker()->currentIndex(), 2);

    // A language installed since: the models are not looked for again on each click, but when
    // the screen shows again, and then it shows and is selected.
    locales.push_back({"fr-FR", "/m/fr"});
    // This reports a changed state without a reload, so the count stays at three even though the
    // fixture now offers a third locale. The load below sends reloaded(), and that makes the list
    // be asked for again.
    screen->keepLoginOn();  // a click that changes the screen's state
    EXPECT_EQ(section.languagePicker()->count(), 3);
    screen->loadFromConfiguration();
    EXPECT_EQ(rows(section.languagePicker()),
              (QStringList{"Automatic (your language + English)", "Deutsch (Deutschland)",
                           "English (United States)", "fr-FR"}));
    EXPECT_EQ(section.languagePicker()->currentText(), "fr-FR");
    EXPECT_EQ(configBytes(), before) << "rebuilding the lists writes nothing";

    section.microphonePicker()->setCurrentIndex(1);
    EXPECT_EQ(saved().voiceInputDeviceUID, "headset") << "the pickers still save";
    screen->section(Section::voiceSearch)->toggle();
    devicesChanged();  // the closed section's body is gone and hears nothing
}

TEST_F(SettingsTest, MicrophonesFillInWhenASlowListingAnswers) {
    AppConfiguration config;
    config.voiceInputDeviceUID = "usb-mic";
    storage.save(config);
    remakeModel();
    const QByteArray before = configBytes();
    listingHeld = true;
    open();
    auto& section = expand<VoiceSearchSection>(Section::voiceSearch);
    QComboBox* picker = section.microphonePicker();
    ASSERT_FALSE(heldListings.empty()) << "the microphones were asked for";
    // Meanwhile only the default row, and the stored choice is not lost for lack of its row.
    EXPECT_EQ(picker->count(), 1);
    EXPECT_EQ(picker->itemText(0), "System default");
    // No selection rather than row 0: until the listing arrives the picker cannot tell whether the
    // stored device is present, and selecting the default could be saved over it.
    EXPECT_EQ(picker->currentIndex(), -1);

    answerListings();
    ASSERT_EQ(picker->count(), 2);
    EXPECT_EQ(picker->currentText(), "USB Mic");
    EXPECT_EQ(configBytes(), before) << "a late listing writes nothing";

    // A device change asks again; while that listing is out the picker keeps its rows.
    devices = {{2, "headset", "Headset"}};
    // The new question is held as well, so the picker still shows the old device. Clearing the
    // rows while waiting would make the selection flicker on a slow system.
    devicesChanged();
    EXPECT_EQ(picker->currentText(), "USB Mic");
    answerListings();
    EXPECT_EQ(picker->count(), 2);
    EXPECT_EQ(picker->itemText(1), "Headset");
    EXPECT_EQ(picker->currentIndex(), -1);

    // An answer that comes after the section closed finds no picker to fill.
    devicesChanged();
    ASSERT_FALSE(heldListings.empty());
    screen->section(Section::voiceSearch)->toggle();
    // Qt does not deliver deferred deletes in a plain processEvents() call here, so they are sent
    // explicitly. The body is then truly destroyed when the late answer arrives.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    answerListings();
}

TEST_F(SettingsTest, VocabularyAddsAndRemovesThroughTheViewModel) {
    open();
    auto& section = expand<VocabularySection>(Section::vocabulary);
    EXPECT_TRUE(section.chips()->isHidden());
    // The surrounding white space is stripped, so "Foo" is stored. The later "foo" differs in case
    // alone, counts as the same term and is not added, though the field is cleared all the same.
    section.termField()->edit()->setText(" Foo\n");
    Q_EMIT section.termField()->edit()->returnPressed();
    EXPECT_TRUE(section.termField()->edit()->text().isEmpty());
    section.termField()->edit()->setText("foo");
    section.addTermButton()->click();
    EXPECT_TRUE(section.termField()->edit()->text().isEmpty()) << "cleared though nothing added";
    EXPECT_EQ(saved().vocabularyTerms, QStringList{"Foo"});
    // The chips are looked at after a turn of the event loop, while the saved terms can be checked
    // at once.
    QCoreApplication::processEvents();
    EXPECT_FALSE(section.chips()->isHidden());

    section.heardField()->edit()->setText("cloud");
    section.meansField()->edit()->setText("Claude");
    Q_EMIT section.heardField()->edit()->returnPressed();
    EXPECT_FALSE(saved().vocabularyAliases.has_value()) << "Return adds no alias";
    section.addAliasButton()->click();
    // "Cloud" matches the earlier "cloud" without regard to case, so this replaces that alias, and
    // the saved list holds a single entry with the new spelling and the new meaning.
    section.heardField()->edit()->setText("Cloud");
    section.meansField()->edit()->setText("Claude Code");
    section.addAliasButton()->click();
    // The meaning is empty, so no alias is added, but the fields are cleared just as they are
    // after a successful one.
    section.heardField()->edit()->setText("x");
    section.addAliasButton()->click();
    EXPECT_TRUE(section.heardField()->edit()->text().isEmpty());
    const std::vector<VocabAlias> expected{{"Cloud", "Claude Code"}};
    EXPECT_EQ(saved().vocabularyAliases, expected);
    EXPECT_EQ(model->config().vocabularyAliases, expected);
    QCoreApplication::processEvents();
    // Rows are found by the heard word in lower case, so the alias stored as "Cloud" has a row
    // named "cloud".
    ASSERT_EQ(section.aliasRows()->findChildren<QWidget*>("cloud").size(), 1);

    // A chip's and a row's own remove buttons.
    auto* chip = section.chips()->findChild<QWidget*>("Foo");
    ASSERT_NE(chip, nullptr);
    chip->findChild<QAbstractButton*>()->click();
    section.aliasRows()->findChild<QWidget*>("cloud")->findChild<QAbstractButton*>()->click();
    QCoreApplication::processEvents();
    // Removing the last entry leaves an empty list, not an unset field: an unset optional would
    // not compare equal to an empty list here.
    EXPECT_EQ(saved().vocabularyTerms, QStringList{});
    EXPECT_EQ(saved().vocabularyAliases, std::vector<VocabAlias>{});
    EXPECT_TRUE(section.chips()->isHidden());

    // The results fit columns at least 88 wide with gaps of 6. 182 holds exactly two (88 + 6 +
    // 88), and 328 holds three (276) but not four (370). A width of 0, as before the first layout,
    // still gives one column, so a division by the count is possible.
    EXPECT_EQ(VocabularySection::columnsFor(0), 1);
    EXPECT_EQ(VocabularySection::columnsFor(328), 3);
    EXPECT_EQ(VocabularySection::columnsFor(88), 1);
    EXPECT_EQ(VocabularySection::columnsFor(182), 2);
}

TEST_F(SettingsTest, VocabularyListsFitThePopoverAndShowTheirWords) {
    AppConfiguration config;
    config.vocabularyTerms = QStringList{"Kubernetes", "Grafana", "Nextcloud", "Zoë"};
    const QString longName = "Quarterly planning spreadsheet for the whole design team";
    config.vocabularyAliases = std::vector<VocabAlias>{{"the planning sheet", longName}};
    storage.save(config);
    remakeModel();
    open();
    auto& section = expand<VocabularySection>(Section::vocabulary);
    QCoreApplication::processEvents();
    // Three columns at this width: the fourth word opens the second row.
    const int columns = VocabularySection::columnsFor(section.chips()->width());
    ASSERT_EQ(columns, 3);
    for (const QString& term : *config.vocabularyTerms) {
        auto* chip = section.chips()->findChild<QWidget*>(term);
        ASSERT_NE(chip, nullptr) << term.toStdString();
        // The 12 stands for the two gaps between three columns. At a width of 328 each chip gets
        // (328 - 12) / 3 = 105, less one pixel for rounding. A chip squeezed below that would cut
        // its word, which the next check would notice.
        EXPECT_GE(chip->width(), (section.chips()->width() - 12) / columns - 1)
            << term.toStdString();
        EXPECT_EQ(chip->findChild<ThemedLabel*>()->shownText(), term);
    }
    // A long alias is shortened inside its row instead of widening every section.
    QScrollArea* scroll = screen->scrollArea();
    EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
    QWidget* row = section.aliasRows()->findChild<QWidget*>("the planning sheet");
    ASSERT_NE(row, nullptr);
    // right() is the last pixel inside the row, so the largest value allowed is the section's
    // width less one.
    EXPECT_LE(row->geometry().right(), section.width() - 1);
    QStringList shown;
    for (auto* label : row->findChildren<ThemedLabel*>()) shown << label->shownText();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0], "the planning sheet");
    // The short heard word is shown whole while the long meaning gives way and ends in an
    // ellipsis.
    EXPECT_TRUE(shown[1].endsWith(QChar(0x2026))) << shown[1].toStdString();
}

TEST_F(SettingsTest, UpdateButtonRunsOneCheckAtATime) {
    open();
    auto& section = expand<UpdatesSection>(Section::updates);
    EXPECT_TRUE(section.status()->isHidden());
    section.checkButton()->click();
    // The second click falls while the first check is still unanswered and must not start another,
    // hence the count of one.
    section.checkButton()->click();
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(section.checkButton()->text(), "Checking…");
    // No update found together with the failure flag set has to read as a failed check, and not as
    // being up to date.
    pendingCheck({std::nullopt, true});
    EXPECT_EQ(section.status()->text(),
              "Couldn't check just now - check your connection and try again.");
    section.checkButton()->click();
    EXPECT_TRUE(section.status()->isHidden()) << "the old outcome goes while checking";
    // The callback is copied so that it can be called after the screen is destroyed. It must
    // notice that its screen is gone, as a slow network reply would otherwise write into freed
    // widgets.
    auto late = pendingCheck;
    screen.reset();
    late({std::nullopt, false});  // a reply after the screen is gone reaches nothing
}

TEST_F(SettingsTest, BackupAndHelpNavigateAndOpenAddresses) {
    open();
    auto& help = *qobject_cast<HelpSection*>(screen->section(Section::help)->content());
    help.helpButton()->click();
    help.mailButton()->click();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].toString(), "https://skimbolt.app/help.html");
    EXPECT_EQ(opened[1].scheme(), "mailto");
    // The mail address is percent-encoded, so it is decoded before comparing. The text ends with
    // the program's version, build and system, taken from the services above.
    EXPECT_TRUE(QUrl::fromPercentEncoding(opened[1].toEncoded())
                    .endsWith("Skimbolt 2.4 (118) · Test OS 1"));
    EXPECT_TRUE(alerts.shown.empty());
    // With no mail program the user is told, with the address to write to.
    noHandlers = true;
    // Failing to open an address leads to a different message for mail and for the web, and the
    // mail one includes the address so that the user can still write by hand.
    help.mailButton()->click();
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].messageText, "No Mail Program");
    EXPECT_TRUE(alerts.shown[0].informativeText.contains("help@skimbolt.app"));
    help.helpButton()->click();
    ASSERT_EQ(alerts.shown.size(), 2u);
    EXPECT_EQ(alerts.shown[1].messageText, "No Web Browser");
    noHandlers = false;
    help.feedbackButton()->click();
    EXPECT_EQ(route, PopoverRoute::feedback());
    auto& backup = expand<BackupSection>(Section::backup);
    backup.exportButton()->click();
    EXPECT_EQ(route, PopoverRoute::exportFile());
    backup.importButton()->click();
    EXPECT_EQ(route, PopoverRoute::importList());
}

// The checker against the loopback fake service: each of its three outcomes.
TEST_F(SettingsTest, UpdateOutcomesFromTheFakeService) {
    // The fake service, the checker and the view are locals declared in this order, so the view is
    // destroyed first and its callbacks never outlive the checker they use. That is also why the
    // fixture's screen is not used here.
    testing::FakeService service;
    ASSERT_TRUE(service.isRunning());
    IniUserDefaults defaults;
    WebService web;
    UpdateChecker checker(defaults, web, clock,
                          UpdateChecker::Environment{{"1.0.0", "1"},
                                                     [] { return QString(); },
                                                     [] { return true; },
                                                     [] { return true; },
                                                     [] { return QStringLiteral("a"); }});
    SettingsInlineView::Services s = services();
    s.checkForUpdates = [&checker](std::function<void(UpdateChecker::CheckOutcome)> done) {
        checker.checkOutcome(std::move(done));
    };
    SettingsInlineView view(model.get(), routeBinding(), s);
    view.show();
    view.section(Section::updates)->toggle();
    auto* section = qobject_cast<UpdatesSection*>(view.section(Section::updates)->content());
    // Sets the next reply, starts a check and returns the status line once the check has ended.
    // The click must mark the check as running before it returns, or the wait would end at once
    // with the text of the previous outcome.
    const auto outcome = [&](const testing::FakeService::Reply& reply) {
        service.setReply("/version.php", reply);
        section->checkButton()->click();
        EXPECT_TRUE(testing::processEventsUntil([&] { return !view.state().checkingUpdate; }));
        return section->status()->text();
    };
    // The checker is told it runs version 1.0.0 build 1. Version 2.5 is therefore newer, the same
    // version and build is up to date, and a body that is not JSON counts as a failed check even
    // though the status is 200.
    EXPECT_EQ(outcome({.status = 200,
                       .body = R"({"version":"2.5","build":"9","url":"https://x","notes":""})"}),
              "Update available - v2.5. Open the popover to download.");
    EXPECT_EQ(outcome({.status = 200,
                       .body = R"({"version":"1.0.0","build":"1","url":"https://x","notes":""})"}),
              "You're up to date.");
    EXPECT_EQ(outcome({.status = 200, .body = "not json"}),
              "Couldn't check just now - check your connection and try again.");
}

TEST_F(SettingsTest, PopoverShowsTheInstalledScreenForItsRoute) {
    // The factories are static and this one captures the fixture, so both are cleared at the end.
    // Left in place, a later popover would call into a destroyed test.
    PopoverContentView::setSettingsScreenFactory(
        [this](ShortcutListViewModel* m, PopoverRouteBinding binding, QWidget* parent) {
            return new SettingsInlineView(m, std::move(binding), services(), parent);
        });
    PopoverContentView::setFeedbackScreenFactory(
        [](ShortcutListViewModel*, PopoverRouteBinding binding, QWidget* parent) {
            return new FeedbackInlineView(std::move(binding), parent);
        });
    model->setTheme(AppTheme::light);
    PopoverContentView root(model.get(), PopoverRoute::list(), false,
                            ShortcutListView::Services{.stats = JumpStats::shared(),
                                                       .updates = UpdateChecker::shared(),
                                                       .challenge = ChallengeService::shared(),
                                                       .clock = Clock::system()});
    // Without the transition a route change takes effect at once, so currentScreen() on the next
    // lines is already the new screen.
    root.setAnimated(false);
    root.resize(360, 500);
    root.show();
    // A blank corner of a screen's scrolling body shows the popover's own background.
    const auto bodyCorner = [&root](QScrollArea* scroll) {
        // Four pixels in from the corner lies in the margin of the body, where no control is
        // drawn. The whole popover is grabbed, because the colour seen there depends on what the
        // scroll area lets through from behind.
        const QPoint at = scroll->mapTo(&root, QPoint(4, 4));
        return root.grab().toImage().pixelColor(at).rgb();
    };
    const QRgb ground = Theme(AppTheme::light).background.rgb();
    root.setRoute(PopoverRoute::settings());
    auto* view = qobject_cast<SettingsInlineView*>(root.currentScreen());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(bodyCorner(view->scrollArea()), ground);
    qobject_cast<HelpSection*>(view->section(Section::help)->content())->feedbackButton()->click();
    EXPECT_EQ(root.route(), PopoverRoute::feedback());
    auto* feedback = qobject_cast<FeedbackInlineView*>(root.currentScreen());
    ASSERT_NE(feedback, nullptr);
    EXPECT_EQ(bodyCorner(feedback->scrollArea()), ground);
    PopoverContentView::setFeedbackScreenFactory({});
    PopoverContentView::setSettingsScreenFactory({});
}

}  // namespace
}  // namespace skimbolt
