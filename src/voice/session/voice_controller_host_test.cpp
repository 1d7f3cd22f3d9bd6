/*
 * Drives the real controller and decision phase together through picker, correction and
 * cancellation, with fakes at the edges. Session builds the pair, and utter() runs one whole
 * spoken command through it, after which a test presses keys, clicks the pill or speaks again.
 * Time moves only when a test advances the fake clock, so each timer fires at a known step. The
 * results are read from the lists of commits, outcomes and learned phrases, and from which keys
 * the fake tap holds.
 */
#include "voice/session/voice_controller_host.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/linux/ini_user_defaults.h"
#include "support/debug_log_lines.h"
#include "support/fake_clock.h"
#include "support/fake_speech.h"
#include "support/fake_voice_surfaces.h"
#include "support/qt_print.h"
#include "support/temp_home.h"
#include "voice/session/speech_service.h"

namespace skimbolt {
namespace {

using namespace std::chrono_literals;
using State = VoiceModel::State;

// The real controller and decision on fake speech, keys, pill and desktop.
struct Session {
    testing::TempHome home;
    QTemporaryDir dir;
    testing::FakeClock clock;
    testing::FakeRecognizers recognizers;
    testing::FakeAudio audio;
    IniUserDefaults defaults{dir.filePath("defaults.conf")};
    AppConfiguration config;
    bool microphone = true;
    // Takes pointers to the clock, recognizers, audio and defaults, so it is declared after them
    // and destroyed before them.
    SpeechService speech{
        SpeechService::Services{&clock, &recognizers, &audio, &defaults, [this] { return config; },
                                testing::microphoneListing([this] { return microphone; })}};
    testing::FakePill pill;
    testing::FakeKeyTap keys;
    // Filled when the controller asks for an index; calling it answers that request with the
    // targets.
    std::function<void(std::vector<JumpTarget>)> deliver;
    std::vector<JumpTarget> targets;
    QStringList committed, outcomes, learned;
    // Declared before the controller, which keeps a pointer to its phase: members are destroyed in
    // reverse, so the controller goes first.
    VoiceDecisionBundle decision{VoiceDecisionServices()};
    std::unique_ptr<VoiceController> controller;

    Session() {
        VoiceController::Services s;
        s.clock = &clock;
        s.speech = &speech;
        s.keyTap = &keys;
        s.pill = &pill;
        s.loadConfig = [this] { return config; };
        s.localeEnvironment = [](const QSet<QString>& broken) {
            return LocaleEnvironment{{"en-US"}, broken, "en", "US", {}};
        };
        s.buildIndex = [this](auto d) { deliver = std::move(d); };
        s.sendOutcome = [this](const QString& o) { outcomes << o; };
        // The bundle was made with empty services, so this one is filled in afterwards. The list
        // it returns becomes the controller's aliases.
        decision.phase().services().learnAlias = [this](const QString& heard,
                                                        const QString& canonical) {
            learned << heard + " > " + canonical;
            return std::optional<std::vector<VocabAlias>>({{heard, canonical}});
        };
        s.decision = &decision.phase();
        controller = std::make_unique<VoiceController>(s);
        // Must come before the first toggle, since until then the host has only a null controller
        // to forward to.
        decision.attach(*controller);
    }
    JumpTarget window(const QString& title, const QString& owner) {
        JumpTarget t;
        t.title = title;
        t.kind = JumpTarget::Kind::window;
        t.owner = owner;
        t.subtitle = owner;
        // Records the owner, not the title, because windows with the same title could not be told
        // apart in the committed list.
        t.commit = [this, owner] { committed << owner; };
        return t;
    }
    VoiceController& voice() { return *controller; }
    // One utterance: the trigger, the index, the final words and the trigger again.
    void utter(const QString& text) {
        // Set targets before calling. The session must also get as far as asking for an index, or
        // deliver is still empty or belongs to an earlier session.
        voice().toggle();
        deliver(targets);
        recognizers.result("en-US", text, true, {0.9});
        voice().toggle();
    }
};

TEST(VoiceSessionWiring, SameTitledWindowsOpenThePickerAndAKeyOrAWordChooses) {
    Session s;
    s.targets = {s.window("Terminal", "XTerm"), s.window("Terminal", "URxvt")};
    s.utter("terminal");
    EXPECT_EQ(s.voice().model().state(), State::choosing);
    EXPECT_EQ(s.voice().model().prompt(), "Say 1-2");
    EXPECT_EQ(s.voice().model().choices(), QStringList({"Terminal", "Terminal"}));
    EXPECT_TRUE(s.voice().choosing);
    EXPECT_EQ(s.keys.held, testing::FakeKeyTap::Held::keyboard);
    EXPECT_EQ(s.outcomes, QStringList({"pick"}));

    s.keys.press(19);  // the digit 2
    // Choices count from zero, so the digit 2 selects index 1, the URxvt window.
    EXPECT_EQ(s.voice().model().choiceIndex(), 1);
    s.clock.advance(180ms);
    EXPECT_EQ(s.committed, QStringList({"URxvt"}));
    EXPECT_FALSE(s.voice().choosing);
    EXPECT_EQ(s.keys.held, testing::FakeKeyTap::Held::none);
    EXPECT_FALSE(s.voice().model().canFix());

    // Spoken: the choice listener starts 0.35 s after the picker and takes "one".
    s.committed.clear();
    s.clock.advance(5s);
    s.utter("terminal");
    s.clock.advance(350ms);
    // A partial result at 0.5 confidence is enough here: the choice does not wait for a final.
    s.recognizers.result("en-US", "one", false, {0.5});
    s.clock.advance(180ms);
    EXPECT_EQ(s.committed, QStringList({"XTerm"}));

    // A chip of the pill.
    s.committed.clear();
    s.clock.advance(5s);
    s.utter("terminal");
    // Also counted from zero: 1 is the second window.
    s.voice().pillChoose(1);
    s.clock.advance(180ms);
    EXPECT_EQ(s.committed, QStringList({"URxvt"}));
}

// Correction takes the whole keyboard; a new session refused for the microphone must give
// it back, as must every other way the correction ends without a commit.
TEST(VoiceSessionWiring, ARefusedSessionDuringCorrectionGivesTheKeyboardBack) {
    Session s;
    s.targets = {s.window("Mail", "Mailer")};
    s.utter("open mail");
    s.voice().pillFix();
    ASSERT_EQ(s.keys.held, testing::FakeKeyTap::Held::keyboard);
    // The device listing reads this flag when it is asked, so the change takes effect at the next
    // toggle.
    s.microphone = false;
    s.voice().toggle();
    EXPECT_EQ(s.voice().model().state(), State::denied);
    EXPECT_FALSE(s.voice().fixing);
    // The keys are free as soon as the session is refused, not only when the pill closes.
    EXPECT_EQ(s.keys.held, testing::FakeKeyTap::Held::none);
    // Past the 3.5 s for which a refusal stays on show.
    s.clock.advance(4s);
    EXPECT_FALSE(s.pill.visible);
    EXPECT_EQ(s.keys.held, testing::FakeKeyTap::Held::none);

    // The correction's own time-out.
    s.microphone = true;
    s.clock.advance(5s);
    s.utter("open mail");
    s.voice().pillFix();
    ASSERT_EQ(s.keys.held, testing::FakeKeyTap::Held::keyboard);
    s.clock.advance(60s);
    EXPECT_FALSE(s.pill.visible);
    EXPECT_EQ(s.keys.held, testing::FakeKeyTap::Held::none);
}

TEST(VoiceSessionWiring, FixButtonThenTypingTeachesTheHeardPhrase) {
    Session s;
    s.targets = {s.window("Mail", "Mailer"), s.window("Safari", "Safari")};
    s.utter("open mail");
    ASSERT_EQ(s.committed, QStringList({"Mailer"}));
    ASSERT_TRUE(s.voice().model().canFix());

    s.voice().pillFix();
    EXPECT_TRUE(s.voice().fixing);
    EXPECT_EQ(s.keys.held, testing::FakeKeyTap::Held::keyboard);
    EXPECT_EQ(s.voice().model().state(), State::correcting);
    // The key code is 0 for all three, so the letters come from the text argument alone.
    for (const char* c : {"s", "a", "f"}) s.keys.press(0, c);
    EXPECT_EQ(s.voice().model().text(), "saf");
    EXPECT_EQ(s.voice().model().resultTitle(), "Safari");
    s.keys.press(36);  // Return
    // The verb is dropped: "open mail" teaches only "mail".
    EXPECT_EQ(s.learned, QStringList({"mail > Safari"}));
    EXPECT_EQ(s.voice().aliases(), (std::vector<VocabAlias>{{"mail", "Safari"}}));
    // The first utterance already committed Mailer, so the correction adds a second entry and only
    // the last one is checked.
    EXPECT_EQ(s.committed.last(), "Safari");
    EXPECT_EQ(s.outcomes.last(), "fix");
    EXPECT_FALSE(s.voice().fixing);
    EXPECT_EQ(s.keys.held, testing::FakeKeyTap::Held::none);
    s.clock.advance(600ms);
    EXPECT_FALSE(s.pill.visible);
}

TEST(VoiceSessionWiring, EscapeEndsThePickerAndItsTimeOutNeverCancelsTheNextSession) {
    Session s;
    s.targets = {s.window("Terminal", "XTerm"), s.window("Terminal", "URxvt")};
    s.utter("terminal");
    s.keys.press(53);  // Escape
    EXPECT_FALSE(s.voice().choosing);
    EXPECT_EQ(s.keys.held, testing::FakeKeyTap::Held::none);
    s.clock.advance(3s);
    s.voice().toggle();
    // 12.5 s after the picker opened, 9.5 s into the new session.
    s.clock.advance(9500ms);
    // 9.5 s stays under the 10 s of silence that would end the new session by itself, so if it had
    // stopped listening, the old picker's timer would be the cause.
    EXPECT_TRUE(s.voice().listening());
    EXPECT_TRUE(testing::debugLogMessages("voice: cancel (choose timeout)").isEmpty());
    EXPECT_TRUE(s.committed.isEmpty());
}

}  // namespace
}  // namespace skimbolt
