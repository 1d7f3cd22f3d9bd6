/*
 * Drives SpeechService through fakes for the clock, recognizers, microphone and stored defaults,
 * so no test waits for real time or sound. A test starts a session, then plays the engines' part
 * by sending results, errors or audio bytes through the fakes, and reads the outcome from the
 * collected errors and results and from the fake tasks. The cases cover which locales are
 * remembered as broken, when an error is reported, how sessions end, and audio that arrives before
 * the vocabulary. Rebuilding the service over the same defaults stands for a restart.
 */
#include "voice/session/speech_service.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <map>
#include <optional>
#include <utility>

#include "core/app_configuration.h"
#include "platform/linux/ini_user_defaults.h"
#include "support/fake_clock.h"
#include "support/fake_speech.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

using namespace std::chrono_literals;
using testing::FakeAudio;
using testing::FakeRecognizers;

// The service holds pointers to the clock, recognizers, audio and defaults, so they are declared
// before it and outlive it on destruction.
struct Fixture {
    testing::TempHome home;
    QTemporaryDir dir;
    testing::FakeClock clock;
    FakeRecognizers recognizers;
    FakeAudio audio;
    IniUserDefaults defaults{dir.filePath("defaults.conf")};
    std::unique_ptr<SpeechService> speech;
    QStringList errors;
    std::vector<std::pair<QString, double>> results;

    Fixture() { make(); }
    // A service whose microphone listings are `listing`'s; by default a microphone is there.
    template <class Listing>
    void make(Listing listing) {
        // The new service is built before the assignment destroys the old one. A rebuilt service
        // therefore finds only what the old one had already written to the defaults, not something
        // saved in its destructor.
        speech = std::make_unique<SpeechService>(
            SpeechService::Services{&clock, &recognizers, &audio, &defaults,
                                    [] { return AppConfiguration(); }, std::move(listing)});
    }
    void make() {
        make(testing::microphoneListing([] { return true; }));
    }
    void start(const QStringList& locales) {
        speech->start(
            locales, {},
            [this](const QString&, const SpeechResult& result) {
                results.emplace_back(result.text, result.confidence());
            },
            [this](const QString& message) { errors << message; });
    }
};

// A locale is marked when its engine reports no speech early and another engine hears something,
// in either order. The cases place the time limit between 1000 and 1600 ms after the start.
TEST(SpeechService, MarksALocaleBrokenOnlyForAnInstantNoSpeechWhileAnotherHeard) {
    struct Case {
        const char* name;
        int noSpeechAtMs;
        int otherTextAtMs;  // -1: the other engine hears nothing
        bool marked;
    };
    const std::vector<Case> cases = {
        {"after the other heard", 1000, 500, true},
        {"before the other heard", 1000, 2000, true},
        {"too late", 1600, 500, false},
        {"nobody heard anything", 1000, -1, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.start({"de-DE", "en-US"});
        std::vector<std::pair<int, std::function<void()>>> events = {
            {c.noSpeechAtMs, [&] { f.recognizers.error("de-DE", "No speech detected"); }}};
        if (c.otherTextAtMs >= 0)
            events.emplace_back(c.otherTextAtMs,
                                [&] { f.recognizers.result("en-US", "open mail", false); });
        // The fake clock moves by differences, so events must run in time order. For the first
        // case the list is built as 1000, 500 and sorted to 500, 1000, giving two advances of 500
        // ms.
        std::sort(events.begin(), events.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        int now = 0;
        for (auto& [at, run] : events) {
            f.clock.advance(std::chrono::milliseconds(at - now));
            now = at;
            run();
        }
        EXPECT_EQ(f.speech->brokenLocales().locales().contains("de-DE"), c.marked) << c.name;
        // The memory outlives the service: a new one reads it from the defaults.
        f.make();
        EXPECT_EQ(f.speech->brokenLocales().locales().contains("de-DE"), c.marked) << c.name;
    }
}

// Three ways to stay unmarked: English failing while German was heard, a lone locale with no other
// engine to compare against, and a stored entry that is too old or unreadable.
TEST(SpeechService, NeverMarksEnglishOrASingleLocaleAndForgetsWeekOldEntries) {
    Fixture f;
    f.start({"en-US", "de-DE"});
    f.recognizers.result("de-DE", "hallo", false);
    f.recognizers.error("en-US", "No speech detected");
    // Starting again without a stop replaces the running session, so the German result heard
    // before cannot count as evidence against French.
    f.start({"fr-FR"});
    f.recognizers.error("fr-FR", "No speech detected");
    EXPECT_TRUE(f.speech->brokenLocales().locales().isEmpty());

    // Entries map a locale to the time of marking in seconds since the epoch. Of the two stored
    // here, the one 8 days old is dropped and the one 6 days old is kept.
    const double now = double(f.clock.now().toSecsSinceEpoch());
    QJsonObject stored{{"de-CH", now - 8 * 86400}, {"de-AT", now - 6 * 86400}};
    f.defaults.setData(BrokenLocaleMemory::kKey, QJsonDocument(stored).toJson());
    f.make();
    EXPECT_EQ(f.speech->brokenLocales().locales(), QSet<QString>({"de-AT"}));
    // A value that is not a number yields no entry, rather than one with a made-up time.
    f.defaults.setData(BrokenLocaleMemory::kKey, R"({"de-AT": "yesterday"})");
    f.make();
    EXPECT_TRUE(f.speech->brokenLocales().locales().isEmpty());
}

TEST(SpeechService, ReportsOneErrorWhenEveryEngineEndedUnheardButNoneAfterFinish) {
    Fixture f;
    f.start({"de-DE", "en-US"});
    // One engine giving up is not yet a failure: the microphone keeps running for the other. Only
    // the second error ends the session and is reported, once.
    f.recognizers.error("de-DE", "No speech detected");
    EXPECT_TRUE(f.audio.running);
    f.recognizers.error("en-US", "No speech detected");
    EXPECT_EQ(f.errors, QStringList{"all recognizers ended without hearing anything"});
    EXPECT_FALSE(f.audio.running);

    Fixture g;
    g.start({"en-US"});
    // finish() ends the tasks but still lets their last result through, while a no-speech error
    // that follows stays silent. The confidence is the mean of the segments: (0.9 + 0.5) / 2 =
    // 0.7.
    g.speech->finish();
    EXPECT_TRUE(g.recognizers.tasks.at("en-US")->ended);
    g.recognizers.result("en-US", "open mail", true, {0.9, 0.5});
    g.recognizers.error("en-US", "No speech detected");
    EXPECT_TRUE(g.errors.isEmpty());
    ASSERT_EQ(g.results.size(), 1u);
    EXPECT_DOUBLE_EQ(g.results[0].second, 0.7);
}

TEST(SpeechService, StartFailuresStartNothingAndFeedOnlyTheRunningTasks) {
    Fixture f;
    f.recognizers.missing = {"xx-XX"};
    f.start({"xx-XX"});
    EXPECT_EQ(f.errors, QStringList{"recognizer unavailable"});
    EXPECT_FALSE(f.audio.running);

    f.errors.clear();
    // Here the recognizer is available but the microphone refuses. The task already exists by
    // then, so it has to be cancelled, and the microphone's own message is passed on unchanged.
    f.audio.failure = "mic start failed: busy";
    f.start({"en-US"});
    EXPECT_EQ(f.errors, QStringList{"mic start failed: busy"});
    EXPECT_TRUE(f.recognizers.tasks.at("en-US")->cancelled);

    f.audio.failure.clear();
    f.start({"en-US"});
    f.audio.feed(QByteArray(2048, '\0'));
    EXPECT_EQ(f.recognizers.tasks.at("en-US")->bytes, 2048);
    // stop() cancels the task and drops the session, unlike finish(), which marks the task as
    // ended and waits for its result.
    f.speech->stop();
    EXPECT_TRUE(f.recognizers.tasks.at("en-US")->cancelled);
    EXPECT_FALSE(f.audio.running);
}

// The engines of a session start once its names are known; the audio heard before waits for
// them, and an end that came first still ends them. A run stopped or started anew meanwhile
// starts nothing when the names come.
TEST(SpeechService, EnginesThatWaitForTheNamesGetTheAudioHeardMeanwhile) {
    struct Case {
        const char* name;
        bool finishFirst;
        bool stopFirst;
    };
    for (const Case& c :
         {Case{"names while listening", false, false}, Case{"names after the end", true, false},
          Case{"names after a stop", false, true}}) {
        Fixture f;
        f.speech->startAwaitingNames(
            {"en-US"},
            [&](const QString&, const SpeechResult& result) {
                f.results.emplace_back(result.text, 0);
            },
            [&](const QString& message) { f.errors << message; });
        EXPECT_TRUE(f.audio.running) << c.name;
        EXPECT_TRUE(f.speech->awaitingNames()) << c.name;
        // No task exists yet, so these two chunks are held back: 1000 + 600 = 1600 bytes, which
        // the task must have received once the names are in.
        f.audio.feed(QByteArray(1000, '\0'));
        f.audio.feed(QByteArray(600, '\0'));
        if (c.finishFirst) f.speech->finish();
        if (c.stopFirst) f.speech->stop();
        f.speech->namesReady({"Mail"});
        // After a stop no task is created, so the lookups below would throw; the case ends here.
        if (c.stopFirst) {
            EXPECT_TRUE(f.recognizers.tasks.empty()) << c.name;
            continue;
        }
        EXPECT_EQ(f.recognizers.lastVocabulary, QStringList{"Mail"}) << c.name;
        const auto& task = *f.recognizers.tasks.at("en-US");
        EXPECT_EQ(task.bytes, 1600) << c.name;
        EXPECT_EQ(task.ended, c.finishFirst) << c.name;
        // While still listening, later audio goes straight to the task, on top of what was held:
        // 1600 + 400 = 2000 bytes.
        if (!c.finishFirst) {
            f.audio.feed(QByteArray(400, '\0'));
            EXPECT_EQ(task.bytes, 2000) << c.name;
        }
        f.recognizers.result("en-US", "open mail", true, {0.9});
        EXPECT_EQ(f.results.size(), 1u) << c.name;
        EXPECT_TRUE(f.errors.isEmpty()) << c.name;
    }
}

// The sound server may refuse the microphone after the session began: the session hears of it
// whenever it comes, unless it has moved on to another session.
// Each request lists afresh, and a refusal names its cause: a sound server that stopped, no
// microphone on one that runs, and a server back with its microphone grants again.
TEST(SpeechService, EachRequestListsAgainAndARefusalNamesItsCause) {
    Fixture f;
    AudioInputDevices::Listing present;
    // The listing reads `present` by reference, so changing that variable changes what the next
    // request sees without rebuilding the service.
    f.make([&](const std::function<void(AudioInputDevices::Listing)>& answer) { answer(present); });
    SpeechService& speech = *f.speech;
    const AudioInputDevices::Device mic{1, "mic", "Microphone"};
    // The last row repeats the first to show that an earlier refusal is not remembered.
    const struct {
        AudioInputDevices::Listing listing;
        bool granted;
        const char* message;
    } cases[] = {
        {{{mic}, true}, true, ""},
        {{{}, false}, false, "microphone unavailable - the sound server is not running"},
        {{{}, true}, false, "microphone unavailable - no microphone"},
        {{{mic}, true}, true, ""},
    };
    for (const auto& c : cases) {
        present = c.listing;
        // An empty optional tells "never answered" apart from "refused". The fake listing answers
        // at once, so the reply must be there when the request returns.
        std::optional<std::pair<bool, QString>> answer;
        speech.requestPermissions(
            [&](bool granted, const QString& message) { answer.emplace(granted, message); });
        ASSERT_TRUE(answer) << c.message;
        EXPECT_EQ(answer->first, c.granted) << c.message;
        EXPECT_EQ(answer->second, QString::fromUtf8(c.message));
    }
}

TEST(SpeechService, ALateMicrophoneFailureEndsItsOwnSessionOnly) {
    Fixture f;
    f.start({"en-US"});
    // Takes the failure callback the service left with the microphone, to call it after start()
    // has already succeeded. Clearing the slot ensures that the next one taken comes from a later
    // start.
    const auto late = std::exchange(f.audio.fail, nullptr);
    ASSERT_TRUE(late);
    late("mic start failed: audio error 1");
    EXPECT_EQ(f.errors, QStringList{"mic start failed: audio error 1"});
    EXPECT_TRUE(f.recognizers.tasks.at("en-US")->cancelled);
    EXPECT_FALSE(f.audio.running);

    f.errors.clear();
    f.start({"en-US"});
    // This callback belongs to a session that the next start replaces. Calling it afterwards must
    // leave the new task, the microphone and the error list untouched.
    const auto stale = std::exchange(f.audio.fail, nullptr);
    f.start({"en-US"});
    stale("mic format unavailable - input device busy or changing");
    EXPECT_TRUE(f.errors.isEmpty());
    EXPECT_FALSE(f.recognizers.tasks.at("en-US")->cancelled);
    EXPECT_TRUE(f.audio.running);
}

}  // namespace
}  // namespace skimbolt
