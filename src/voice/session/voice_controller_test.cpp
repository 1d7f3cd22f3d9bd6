#include "voice/session/voice_controller.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/linux/ini_user_defaults.h"
#include "support/debug_log_lines.h"
#include "support/fake_clock.h"
#include "support/fake_speech.h"
#include "support/fake_voice_surfaces.h"
#include "support/temp_home.h"
#include "voice/session/speech_service.h"

namespace skimbolt {
namespace {

using namespace std::chrono_literals;
using testing::debugLogMessages;
using State = VoiceModel::State;
using testing::FakeKeyTap;
using testing::FakePill;

struct ControllerFixture {
    testing::TempHome home;
    QTemporaryDir dir;
    testing::FakeClock clock;
    testing::FakeRecognizers recognizers;
    testing::FakeAudio audio;
    IniUserDefaults defaults{dir.filePath("defaults.conf")};
    AppConfiguration config;
    bool microphone = true;
    // When set, the device listings wait here for the test to answer them.
    bool listLater = false;
    std::vector<std::function<void()>> listings;
    SpeechService speech{SpeechService::Services{
        &clock, &recognizers, &audio, &defaults, [this] { return config; },
        [this](std::function<void(SpeechService::Services::InputDevices)> answer) {
            auto list = [this, answer] {
                testing::microphoneListing([this] { return microphone; })(answer);
            };
            if (listLater)
                listings.push_back(list);
            else
                list();
        }}};
    FakePill pill;
    FakeKeyTap keys;
    std::vector<std::function<void(std::vector<JumpTarget>)>> builds;
    std::vector<JumpTarget> targets;
    QStringList outcomes, panes, jumps, committed;
    std::vector<int> spaces;
    std::optional<int> desktops;
    std::unique_ptr<VoiceController> voice;

    ControllerFixture() {
        targets = {target("Mail"), target("Notes")};
        VoiceController::Services s;
        s.clock = &clock;
        s.speech = &speech;
        s.keyTap = &keys;
        s.pill = &pill;
        s.loadConfig = [this] { return config; };
        s.localeEnvironment = [](const QSet<QString>& broken) {
            return LocaleEnvironment{{"en-US"}, broken, "en", "US", {}};
        };
        s.buildIndex = [this](std::function<void(std::vector<JumpTarget>)> deliver) {
            builds.push_back(std::move(deliver));
        };
        s.indexVocabulary = [] { return QStringList{"Downloads"}; };
        s.runningApplicationNames = [] { return QStringList{"Safari", "xterm"}; };
        s.topTargets = [](int) { return QStringList{"safari", "Mail"}; };
        s.sendOutcome = [this](const QString& o) { outcomes << o; };
        s.recordVoiceJump = [this](const QString& t) { jumps << t; };
        s.missingSettingsPane = [this](const QString& p) { panes << p; };
        s.switchToSpace = [this](int n) { spaces.push_back(n); };
        s.desktopCount = [this] { return desktops; };
        voice = std::make_unique<VoiceController>(s);
    }
    JumpTarget target(const QString& title) {
        JumpTarget t;
        t.title = title;
        t.commit = [this, title] { committed << title; };
        return t;
    }
    void deliverIndex() {
        ASSERT_FALSE(builds.empty());
        builds.back()(targets);
    }
    void say(const QString& text, bool isFinal = false, std::vector<double> conf = {0.9}) {
        recognizers.result("en-US", text, isFinal, conf);
    }
    State state() const { return voice->model().state(); }
};

TEST(VoiceController, SpokenCommandJumpsAfterSilenceAndClosesThePill) {
    ControllerFixture f;
    f.config.vocabularyTerms = QStringList{"SAFARI", "Budget"};
    f.voice->toggle();
    EXPECT_TRUE(f.pill.visible);
    EXPECT_EQ(f.state(), State::listening);
    EXPECT_EQ(f.keys.held, FakeKeyTap::Held::sessionKeys);
    // Once as the session starts, once as listening begins.
    EXPECT_EQ(debugLogMessages("voice: pill at"),
              QStringList(2, "voice: pill at 10,20 visible=true screen=FAKE"));
    // The engines wait for this session's names; the microphone does not.
    EXPECT_TRUE(f.audio.running);
    EXPECT_TRUE(f.recognizers.tasks.empty());
    f.audio.feed(QByteArray(320, '\0'));
    EXPECT_EQ(debugLogMessages("voice: listening"),
              QStringList{"voice: listening (names when the index is built, locales=en-US)"});
    f.deliverIndex();
    // Verbs and the desktops first, then running apps, top targets, terms and this session's
    // index, once each.
    const QStringList vocabulary = f.recognizers.lastVocabulary;
    ASSERT_GE(vocabulary.size(), 4);
    // Only the verbs of the session's language.
    EXPECT_EQ(vocabulary.mid(0, 2), (QStringList{"open", "launch"}));
    EXPECT_FALSE(vocabulary.contains(QString::fromUtf8("schließe")));
    EXPECT_EQ(vocabulary.mid(vocabulary.size() - 5),
              (QStringList{"Safari", "xterm", "Mail", "Budget", "Notes"}));
    EXPECT_EQ(debugLogMessages("voice: names"),
              QStringList{QString("voice: names (index=2, ctx=%1)").arg(vocabulary.size())});
    // What was heard meanwhile reaches the engine.
    EXPECT_EQ(f.recognizers.tasks.at("en-US")->bytes, 320);
    f.say("open");
    f.say("open mail");
    EXPECT_EQ(f.voice->model().text(), "open mail");
    EXPECT_EQ(f.voice->model().resultTitle(), "Mail");  // the live guess
    f.clock.advance(699ms);
    EXPECT_TRUE(f.voice->listening());
    f.clock.advance(1ms);  // 0.7 s after "open mail"
    EXPECT_FALSE(f.voice->listening());
    EXPECT_EQ(f.keys.held, FakeKeyTap::Held::none);
    EXPECT_TRUE(f.recognizers.tasks.at("en-US")->ended);
    f.say("open mail", true);
    EXPECT_EQ(f.state(), State::jumping);
    EXPECT_EQ(f.committed, QStringList{"Mail"});
    EXPECT_EQ(f.jumps, QStringList{"Mail"});
    EXPECT_EQ(f.outcomes, QStringList{"hit"});
    f.clock.advance(500ms);  // the finals timer finds the decision taken
    EXPECT_FALSE(f.pill.visible);
    EXPECT_EQ(f.committed, QStringList{"Mail"});
}

TEST(VoiceController, DisabledVoiceSearchOnlyLogsAndRefusalShowsDenied) {
    ControllerFixture f;
    f.config.voiceSearch = false;
    f.voice->toggle();
    EXPECT_EQ(f.pill.shows, 0);
    EXPECT_EQ(debugLogMessages("voice: toggle ignored"),
              QStringList{"voice: toggle ignored - voice search disabled in settings"});

    f.config.voiceSearch.reset();
    f.microphone = false;
    f.voice->toggle();
    EXPECT_EQ(f.state(), State::denied);
    EXPECT_EQ(f.panes, QStringList{"Microphone"});
    EXPECT_EQ(debugLogMessages("voice: not authorized"),
              QStringList{"voice: not authorized — microphone unavailable - no microphone"});
    f.clock.advance(3499ms);
    EXPECT_TRUE(f.pill.visible);
    f.clock.advance(1ms);
    EXPECT_FALSE(f.pill.visible);
}

TEST(VoiceController, SilenceForTenSecondsEndsWithMicErrorUnlessSomethingWasHeard) {
    ControllerFixture f;
    f.voice->toggle();
    f.clock.advance(10s);
    EXPECT_EQ(f.state(), State::micError);
    EXPECT_EQ(debugLogMessages("voice: no input"),
              QStringList{"voice: no input after 10s - ending session"});
    EXPECT_TRUE(f.recognizers.tasks.at("en-US")->cancelled);
    f.clock.advance(2500ms);
    EXPECT_FALSE(f.pill.visible);

    ControllerFixture g;
    g.voice->toggle();
    g.deliverIndex();
    g.say("open the");  // dangling: 1.6 s of silence
    g.clock.advance(1599ms);
    EXPECT_TRUE(g.voice->listening());
    g.clock.advance(1ms);
    EXPECT_FALSE(g.voice->listening());
    g.clock.advance(10s);
    EXPECT_TRUE(debugLogMessages("voice: no input").isEmpty());
}

TEST(VoiceController, EscapeCancelsAndFreesTheKeysWhileCancelWithNothingActiveIsSilent) {
    ControllerFixture f;
    f.voice->cancelSession("escape");
    EXPECT_TRUE(debugLogMessages("voice: cancel").isEmpty());
    f.voice->toggle();
    f.deliverIndex();
    f.keys.press(52);  // not a session key: nothing
    EXPECT_TRUE(f.voice->listening());
    f.keys.press(53);
    EXPECT_EQ(debugLogMessages("voice: cancel"), QStringList{"voice: cancel (escape)"});
    EXPECT_EQ(f.state(), State::idle);
    EXPECT_EQ(f.keys.held, FakeKeyTap::Held::none);
    EXPECT_TRUE(f.recognizers.tasks.at("en-US")->cancelled);
    f.clock.advance(150ms);
    EXPECT_FALSE(f.pill.visible);

    ControllerFixture g;
    g.keys.refuse = true;
    g.voice->toggle();
    EXPECT_EQ(debugLogMessages("voice: key tap failed"),
              QStringList{"voice: key tap failed — Esc/Return unavailable"});

    // A desktop that keeps one variant: the session names it and keeps the other keys.
    ControllerFixture h;
    h.keys.refusedKeys = {"Caps Lock+Escape"};
    h.voice->toggle();
    EXPECT_EQ(debugLogMessages("voice: key tap partial"),
              QStringList{"voice: key tap partial — Caps Lock+Escape unavailable"});
    EXPECT_TRUE(debugLogMessages("voice: key tap failed").isEmpty());
    h.keys.press(53);
    EXPECT_EQ(h.state(), State::idle);
}

// The devices are listed off the main thread: a listing that answers after its session was
// cancelled, or after a newer session asked again, starts nothing.
TEST(VoiceController, AMicrophoneListingThatAnswersAfterItsSessionEndedStartsNothing) {
    ControllerFixture f;
    f.listLater = true;
    f.voice->toggle();
    EXPECT_TRUE(f.pill.visible);
    ASSERT_EQ(f.listings.size(), 1u);
    f.voice->cancelSession("escape");
    f.listings[0]();
    EXPECT_FALSE(f.voice->listening());
    EXPECT_FALSE(f.audio.running);
    EXPECT_TRUE(f.recognizers.tasks.empty());
    EXPECT_TRUE(f.builds.empty());
    EXPECT_EQ(f.state(), State::idle);
    EXPECT_EQ(debugLogMessages("voice: microphone listing"),
              QStringList{"voice: microphone listing came after its session ended - ignored"});

    f.voice->toggle();
    f.voice->toggle();  // pressed again before the first listing answered: a session anew
    ASSERT_EQ(f.listings.size(), 3u);
    f.listings[1]();
    EXPECT_FALSE(f.audio.running);
    f.listings[2]();
    EXPECT_TRUE(f.voice->listening());
    EXPECT_TRUE(f.audio.running);
    EXPECT_EQ(f.builds.size(), 1u);
}

TEST(VoiceController, EndingBeforeTheIndexWaitsAndDecidesOnce) {
    ControllerFixture f;
    f.voice->toggle();
    f.keys.press(36);  // Return
    f.keys.press(76);  // keypad Enter
    EXPECT_EQ(debugLogMessages("voice: finalize waits").size(), 2);
    EXPECT_TRUE(f.voice->listening());
    f.deliverIndex();  // the engines start, and the pending end runs now
    EXPECT_FALSE(f.voice->listening());
    EXPECT_TRUE(f.recognizers.tasks.at("en-US")->ended);
    f.say("open notes", true);
    EXPECT_EQ(f.committed, QStringList{"Notes"});
    f.clock.advance(2s);  // both fallbacks find nothing pending
    EXPECT_EQ(f.committed, QStringList{"Notes"});
    EXPECT_EQ(f.outcomes, QStringList{"hit"});

    // No index at all: the engines take the last build's names after 1.5 s, and the 1.5 s
    // fallback decides against the empty index.
    ControllerFixture g;
    g.voice->toggle();
    g.clock.advance(1500ms);
    EXPECT_TRUE(g.recognizers.lastVocabulary.contains("Downloads"));
    g.say("open notes");
    g.keys.press(36);
    g.clock.advance(1500ms);
    EXPECT_FALSE(g.voice->listening());
    g.clock.advance(2000ms);  // the finals timer, waiting longer as no final came
    EXPECT_EQ(g.state(), State::noMatch);
    EXPECT_EQ(g.outcomes, QStringList{"miss"});
}

TEST(VoiceController, LateResultsAndPendingClosesOfAnEarlierSessionStayOut) {
    ControllerFixture f;
    f.voice->toggle();
    f.deliverIndex();
    auto* firstRun = f.recognizers.handlers.at("en-US").first ? &f.recognizers : nullptr;
    ASSERT_TRUE(firstRun);
    const auto oldHandler = f.recognizers.handlers.at("en-US").first;
    f.say("space three");
    f.keys.press(36);
    f.say("space three", true);
    EXPECT_EQ(f.spaces, std::vector<int>{3});
    EXPECT_EQ(f.voice->model().resultTitle(), "Space 3");
    // A new session before the 0.4 s close: that close must not hide the new pill, and the
    // old run's final must not land in it.
    f.voice->fixing = true;
    f.voice->toggle();
    EXPECT_FALSE(f.voice->fixing);
    oldHandler(SpeechResult{"open mail", true, {0.9}});
    EXPECT_TRUE(f.voice->utterance().finals.empty());
    EXPECT_TRUE(f.voice->model().text().isEmpty());
    f.clock.advance(1s);
    EXPECT_TRUE(f.pill.visible);
    EXPECT_TRUE(f.voice->listening());
}

TEST(VoiceController, AGuessIsShownAsNoMatchAndNeverActedOn) {
    struct Case {
        const char* name;
        std::optional<std::vector<double>> final;  // none: only a partial came
    };
    for (const Case& c : {Case{"partial only", std::nullopt}, Case{"unsure final", {{0.4}}},
                          Case{"no confidence", {{}}}}) {
        ControllerFixture f;
        f.targets = {f.target("Notes")};
        f.voice->toggle();
        f.deliverIndex();
        f.say("space three");
        f.keys.press(36);
        if (c.final) f.say("space three", true, *c.final);
        f.clock.advance(300ms);  // the finals timer
        // With no final at all, the session waits longer for one.
        if (!c.final) {
            EXPECT_NE(f.state(), State::noMatch);
            f.clock.advance(1700ms);
        }
        EXPECT_TRUE(f.spaces.empty()) << c.name;
        EXPECT_EQ(f.state(), State::noMatch) << c.name;
        EXPECT_EQ(f.voice->model().text(), "space three") << c.name;
        EXPECT_EQ(f.outcomes, QStringList{"miss"}) << c.name;
    }
    // The same words, sure enough, are acted on.
    ControllerFixture f;
    f.voice->toggle();
    f.deliverIndex();
    f.keys.press(36);
    f.say("space three", true, {0.95});
    EXPECT_EQ(f.spaces, std::vector<int>{3});
}

// Only the desktops there are may be named: the engines are offered those, and a desktop
// beyond them, however surely heard, does nothing and shows what was heard.
TEST(VoiceController, ADesktopThatDoesNotExistIsNoCommand) {
    struct Case {
        std::optional<int> desktops;
        const char* said;
        std::vector<int> switched;
        const char* lastOffered;
    };
    for (const Case& c :
         {Case{4, "workspace six", {}, "space four"}, Case{4, "desktop four", {4}, "space four"},
          Case{std::nullopt, "desktop nine", {9}, "space nine"},
          Case{2, "space three", {}, "space two"}}) {
        ControllerFixture f;
        f.desktops = c.desktops;
        f.voice->toggle();
        f.deliverIndex();
        const QStringList vocabulary = f.recognizers.lastVocabulary;
        EXPECT_TRUE(vocabulary.contains(c.lastOffered)) << c.said;
        EXPECT_EQ(vocabulary.contains("desktop five"), !c.desktops) << c.said;
        f.say(c.said);
        f.keys.press(36);
        f.say(c.said, true, {0.95});
        EXPECT_EQ(f.spaces, c.switched) << c.said;
        if (c.switched.empty()) {
            EXPECT_EQ(f.state(), State::noMatch) << c.said;
            EXPECT_EQ(f.voice->model().text(), c.said);
            EXPECT_EQ(f.outcomes, QStringList{"miss"});
        }
    }
}

// A sure final that comes after the session stopped waiting and showed an unsure result is
// still acted on while the pill shows; once the pill is gone, it is not.
TEST(VoiceController, ALateSureFinalDecidesWhileThePillShows) {
    for (const bool beforeClose : {true, false}) {
        ControllerFixture f;
        f.recognizers.withPhraseEngine = true;
        f.targets = {f.target("Notes"), f.target("Mail")};
        f.voice->toggle();
        f.deliverIndex();
        f.recognizers.result("en-US/grammar", "switch to desktop do", false, {});
        f.keys.press(36);
        f.recognizers.result("en-US", "open no", true, {0.3});
        f.clock.advance(2s);  // the finals timers: an unsure result
        EXPECT_EQ(f.state(), State::noMatch);
        EXPECT_TRUE(f.pill.visible);
        f.clock.advance(beforeClose ? 3s : 5s);
        EXPECT_EQ(f.pill.visible, beforeClose);
        f.recognizers.result("en-US/grammar", "open notes", true, {0.8});
        EXPECT_EQ(f.committed, beforeClose ? QStringList{"Notes"} : QStringList{}) << beforeClose;
    }
}

TEST(VoiceController, ASurePhraseFinalWaitsBrieflyForTheGeneralEngineThatMayRefuseIt) {
    ControllerFixture f;
    f.recognizers.withPhraseEngine = true;
    f.targets = {f.target("Notes"), f.target("Mail")};
    f.voice->toggle();
    f.deliverIndex();
    f.say("open notes");
    f.keys.press(36);
    // Unsure: the session still waits for the other engine.
    f.recognizers.result("en-US/grammar", "open mail", true, {0.04});
    EXPECT_TRUE(f.committed.isEmpty());
    EXPECT_NE(f.state(), State::jumping);
    f.recognizers.result("en-US/grammar", "open notes", true, {0.8});
    // The general engine has its short while to refuse it.
    f.clock.advance(VoiceController::kFinalsGrace - 1ms);
    EXPECT_TRUE(f.committed.isEmpty());
    f.clock.advance(1ms);
    EXPECT_EQ(f.committed, QStringList{"Notes"});
    // The general engine's late final changes nothing.
    f.recognizers.result("en-US", "open mail", true, {0.95});
    f.clock.advance(300ms);
    EXPECT_EQ(f.committed, QStringList{"Notes"});

    // Where the general engine came in time and surely heard other words, nothing is done, and
    // the pill shows what was heard.
    ControllerFixture g;
    g.recognizers.withPhraseEngine = true;
    g.targets = {g.target("Notes"), g.target("Mail")};
    g.voice->toggle();
    g.deliverIndex();
    // The pill shows what the phrase engine hears, which is what acts, not the longer text.
    g.recognizers.result("en-US", "open the garden gate", false, {});
    g.recognizers.result("en-US/grammar", "open notes", false, {});
    g.recognizers.result("en-US", "open the garden gates", false, {});
    EXPECT_EQ(g.voice->model().text(), "open notes");
    g.keys.press(36);
    g.recognizers.result("en-US/grammar", "open notes", true, {0.9});
    g.recognizers.result("en-US", "open the garden", true, {0.8});
    EXPECT_TRUE(g.committed.isEmpty());
    EXPECT_EQ(g.state(), State::noMatch);
    EXPECT_EQ(g.voice->model().text(), "open notes");
}

// Both engines' partials lead to one target when the utterance ends, and the general engine's
// final comes first, unsure: the session waits for the phrase engine's, and acts on it.
TEST(VoiceController, AgreeingPartialsAndAnUnsureFinalWaitForTheSureOne) {
    ControllerFixture f;
    f.recognizers.withPhraseEngine = true;
    f.targets = {f.target("Notes"), f.target("Mail")};
    f.voice->toggle();
    f.deliverIndex();
    f.recognizers.result("en-US", "open notes", false, {});
    f.recognizers.result("en-US/grammar", "open notes", false, {});
    f.keys.press(36);
    EXPECT_TRUE(f.voice->collectingFinals());
    f.recognizers.result("en-US", "open notes", true, {0.3});
    f.clock.advance(300ms);  // the finals timer
    EXPECT_TRUE(f.voice->collectingFinals());
    EXPECT_TRUE(f.outcomes.isEmpty());
    f.clock.advance(1s);
    f.recognizers.result("en-US/grammar", "open notes", true, {0.8});
    EXPECT_EQ(f.committed, QStringList{"Notes"});
    EXPECT_EQ(f.outcomes, QStringList{"hit"});
}

TEST(VoiceController, TriggerDuringThePickerStartsANewSessionAndEmptyTranscriptIsNoMatch) {
    ControllerFixture f;
    f.voice->toggle();
    f.deliverIndex();
    f.voice->toggle();  // ends the utterance: nothing was said
    f.clock.advance(300ms);
    EXPECT_EQ(f.state(), State::noMatch);
    EXPECT_EQ(debugLogMessages("voice: finalize empty"),
              QStringList{"voice: finalize empty → no match feedback"});
    const int token = f.voice->runToken();
    f.voice->choosing = true;
    f.voice->toggle();
    EXPECT_EQ(debugLogMessages("voice: double-tap during picker"),
              QStringList{"voice: double-tap during picker → new session"});
    EXPECT_FALSE(f.voice->choosing);
    EXPECT_TRUE(f.voice->listening());
    EXPECT_EQ(f.voice->runToken(), token + 2);  // abandoned picker, new listening run
}

// The picker holds the whole keyboard, so the voice hot key (Ctrl+Alt+V here) reaches the key
// tap instead of its own grab: it still toggles, while a plain V is just a key of the picker.
TEST(VoiceController, VoiceHotKeyThroughTheHeldKeyboardToggles) {
    ControllerFixture f;
    f.voice->toggle();
    f.deliverIndex();
    f.voice->choosing = true;
    f.voice->installKeyTap();
    ASSERT_EQ(f.keys.held, FakeKeyTap::Held::keyboard);
    f.keys.press(9, "v");
    EXPECT_TRUE(f.voice->choosing);
    f.keys.press(9, "v", 2 | 4);
    EXPECT_EQ(debugLogMessages("voice: double-tap during picker"),
              QStringList{"voice: double-tap during picker → new session"});
    EXPECT_FALSE(f.voice->choosing);
    EXPECT_TRUE(f.voice->listening());
}

}  // namespace
}  // namespace skimbolt
