#include "platform/linux/speech/pocketsphinx_speech.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sphinxbase/err.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "platform/linux/speech/decoder_worker.h"
#include "platform/linux/speech/speaker_adaptation.h"
#include "support/fake_clock.h"
#include "support/fake_service.h"
#include "support/missing_program.h"

namespace skimbolt {
namespace {

// Building a decoder reads tens of megabytes and cannot be stopped; on a busy machine it takes
// seconds. A program that quits meanwhile must not wait for it: the second copy that asked it to
// quit ends it by force after a grace period. Here the build never ends on its own: the model's
// files are pipes, one of them held open by the test without a byte written.
void letGoOfADecoderStillBeingBuilt() {
    QTemporaryDir root;
    const QString folder = root.filePath("en-us");
    ASSERT_TRUE(QDir().mkpath(folder + "/acoustic"));
    for (const char* name : {"model.lm", "model.dict"}) {
        QFile file(folder + '/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QStringList pipes;
    for (const char* name : {"mdef", "feat.params", "means", "variances", "mixture_weights",
                             "transition_matrices", "noisedict", "sendump"}) {
        pipes << folder + "/acoustic/" + name;
        ASSERT_EQ(::mkfifo(QFile::encodeName(pipes.back()).constData(), 0600), 0);
    }
    auto recognizers = std::make_unique<PocketsphinxRecognizers>(root.path());
    ASSERT_TRUE(recognizers->authorized());
    auto engines = recognizers->start("en-US", {}, [](const QString&) {
        return std::make_pair(SpeechRecognizers::ResultHandler([](const SpeechResult&) {}),
                              SpeechRecognizers::ErrorHandler([](const QString&) {}));
    });
    ASSERT_EQ(engines.size(), 1u);
    // Opening a pipe for writing succeeds once the builder is reading it; it then waits for data.
    ASSERT_TRUE(testing::processEventsUntil(
        [&] {
            for (const QString& pipe : pipes)
                if (::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK) >= 0)
                    return true;
            return false;
        },
        std::chrono::seconds(30)));

    // Destroyed where it was made, as the program does. The old destructor waited for the
    // build, here for ever: a watchdog ends the test program with the reason instead.
    std::mutex lock;
    std::condition_variable changed;
    bool ended = false;
    std::thread watchdog([&] {
        std::unique_lock guard(lock);
        if (!changed.wait_for(guard, std::chrono::seconds(30), [&] { return ended; })) {
            std::fputs("the destructor waited for the build\n", stderr);
            std::_Exit(1);
        }
    });
    recognizers.reset();
    {
        std::lock_guard guard(lock);
        ended = true;
    }
    changed.notify_all();
    watchdog.join();
}

TEST(PocketsphinxRecognizersDeathTest, LetsGoOfADecoderStillBeingBuilt) {
    // In a process of its own, which ends with the builder still waiting: left in the test
    // program, the builder can read its pipes' end later, and pocketsphinx ends a process that
    // hands it a broken model.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            letGoOfADecoderStillBeingBuilt();
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Several decoders built at once (the launch builds two) share the library's one log handle: a
// decoder that opened a log file of its own closed the handle the others were writing through,
// and the heap broke (a crash soon after launch, now and then).
TEST(PocketsphinxRecognizers, DecodersBuiltAtOnceLeaveTheLogAlone) {
    if (!PocketsphinxRecognizers().authorized())
        SKIMBOLT_SKIP_FOR_MISSING("pocketsphinx-en-us is not installed");
    std::vector<std::unique_ptr<PocketsphinxRecognizers>> all;
    std::vector<SpeechRecognizers::Engine> engines;
    int ended = 0;
    for (int i = 0; i < 4; ++i) all.push_back(std::make_unique<PocketsphinxRecognizers>());
    for (auto& recognizers : all)
        for (auto& engine : recognizers->start("en-US", {"open", "Terminal"}, [&](const QString&) {
                 return std::make_pair(
                     SpeechRecognizers::ResultHandler(
                         [&](const SpeechResult& r) { ended += r.isFinal; }),
                     SpeechRecognizers::ErrorHandler([&](const QString&) { ++ended; }));
             }))
            engines.push_back(std::move(engine));
    ASSERT_EQ(engines.size(), 8u);
    for (auto& engine : engines) engine.task->endAudio();
    EXPECT_TRUE(testing::processEventsUntil([&] { return ended == int(engines.size()); },
                                            std::chrono::seconds(60)));
    EXPECT_EQ(err_get_logfp(), nullptr) << "a decoder opened a log file";
}

// espeak-ng's speech of `words`, 16 kHz mono 16-bit with a little silence round it; empty when
// the tools are missing.
QByteArray spoken(const QString& words, const QString& voice) {
    QTemporaryDir dir;
    const QString wav = dir.filePath("speech.wav"), raw = dir.filePath("speech.raw");
    if (QProcess::execute("espeak-ng", {"-v", voice, "-s", "170", "-w", wav, words}) != 0 ||
        QProcess::execute("sox", {"-D", wav, "-r", "16000", "-c", "1", "-b", "16", "-e",
                                  "signed-integer", raw, "pad", "0.5", "0.5"}) != 0)
        return {};
    QFile file(raw);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Heard {
    QString text;
    double confidence = -1;
    std::vector<SpeechResult::Span> spans;
};

// Both engines' final transcripts of `audio` with their mean word confidence, fed in 100 ms
// pieces as the microphone delivers them.
std::map<QString, Heard> recognise(PocketsphinxRecognizers& recognizers, const QByteArray& audio,
                                   const QStringList& vocabulary) {
    std::map<QString, Heard> heard;
    int ended = 0;
    auto engines = recognizers.start("en-US", vocabulary, [&](const QString& id) {
        return std::make_pair(SpeechRecognizers::ResultHandler([&, id](const SpeechResult& r) {
                                  if (!r.isFinal) return;
                                  double sum = 0;
                                  for (double c : r.segmentConfidences) sum += c;
                                  heard[id] = {r.text,
                                               r.segmentConfidences.empty()
                                                   ? 0.0
                                                   : sum / double(r.segmentConfidences.size()),
                                               r.segmentSpans};
                                  ++ended;
                              }),
                              SpeechRecognizers::ErrorHandler([&](const QString&) { ++ended; }));
    });
    for (qsizetype at = 0; at < audio.size(); at += 3200)
        for (auto& engine : engines) engine.task->appendAudio(audio.mid(at, 3200));
    for (auto& engine : engines) engine.task->endAudio();
    QDeadlineTimer deadline(60000);
    while (ended < int(engines.size()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return heard;
}

// The real decoders, built once for the cases that only listen through them: building them is
// most of a case's time.
class PocketsphinxRealSpeech : public ::testing::Test {
protected:
    static void SetUpTestSuite() { shared = new PocketsphinxRecognizers(); }
    // Where they were made, as the program does; their threads end with them.
    static void TearDownTestSuite() {
        delete shared;
        shared = nullptr;
    }
    void SetUp() override {
        if (!shared->authorized()) SKIMBOLT_SKIP_FOR_MISSING("pocketsphinx-en-us is not installed");
        if (spoken("two", "en-us").isEmpty())
            SKIMBOLT_SKIP_FOR_MISSING("espeak-ng or sox is not installed");
    }

    static inline PocketsphinxRecognizers* shared = nullptr;
};

// The two engines' confidences are one kind of figure, so the transcript choice can weigh them:
// the phrase decoder hears the session's names with a high word posterior, and whenever the
// general model hears something else, it is less sure of it.
TEST_F(PocketsphinxRealSpeech, PhraseEngineHearsTheNamesAndIsSurerThanAWrongGuess) {
    const QStringList vocabulary = {"open", "go", "Terminal", "Downloads", "Zephyr 1", "Quartz 1"};
    // The suite's first case: its first utterance meets fresh decoders, and must be heard as
    // well as the later ones.
    for (const char* words : {"go to downloads", "open terminal", "zephyr"}) {
        const auto heard = recognise(*shared, spoken(words, "en-us+klatt2"), vocabulary);
        ASSERT_EQ(heard.size(), 2u) << words;
        const Heard& phrase = heard.at("en-US/grammar");
        const Heard& general = heard.at("en-US");
        std::printf("'%s': phrases '%s' %.2f, general '%s' %.2f\n", words, qPrintable(phrase.text),
                    phrase.confidence, qPrintable(general.text), general.confidence);
        EXPECT_EQ(phrase.text, words);
        EXPECT_GT(phrase.confidence, 0.5) << words;
        EXPECT_LE(phrase.confidence, 1.0) << words;
        if (general.text != words) {
            EXPECT_LT(general.confidence, phrase.confidence) << words;
        }
    }
}

// A decoder with no microphone's cepstral mean hears its first utterance twice (the phrase
// decoder again once the utterance moved the mean); the mean it leaves is kept, so fresh
// decoders of a later launch hear theirs once, and as well. A broken file counts as none.
TEST(PocketsphinxRecognizers, AKeptCepstralMeanLetsFreshDecodersHearTheFirstUtteranceOnce) {
    if (!PocketsphinxRecognizers().authorized())
        SKIMBOLT_SKIP_FOR_MISSING("pocketsphinx-en-us is not installed");
    const QByteArray audio = spoken("open terminal", "en-us+klatt2");
    if (audio.isEmpty()) SKIMBOLT_SKIP_FOR_MISSING("espeak-ng or sox is not installed");
    const QStringList vocabulary = {"open", "Terminal", "Downloads"};
    QTemporaryDir dir;
    const QString file = dir.filePath("state/cepstral-mean");
    // The decodes one utterance costs fresh decoders, and what the phrase decoder heard.
    const auto firstUtterance = [&](const QString& meanFile) {
        PocketsphinxRecognizers recognizers(QString(), Clock::system(), meanFile);
        const int before = DecoderWorker::decodes();
        const auto heard = recognise(recognizers, audio, vocabulary);
        const auto phrase = heard.find("en-US/grammar");
        return std::make_pair(DecoderWorker::decodes() - before,
                              phrase == heard.end() ? QString() : phrase->second.text);
    };
    EXPECT_EQ(firstUtterance(file), std::make_pair(3, QString("open terminal")));
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll().simplified().split(' ').size(), 13);
    kept.close();
    EXPECT_EQ(firstUtterance(file), std::make_pair(2, QString("open terminal")));

    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write("half a\n");
    kept.close();
    EXPECT_EQ(firstUtterance(file).first, 3);
}

// A voice whose formants lie above the acoustic model's is heard again under other warps after
// its 8th, 16th and 24th utterances, and the warp that makes the phrase engine surest of it is
// kept for the next launch, whose decoders hear with it.
TEST(PocketsphinxRecognizers, AHighVoiceIsHeardAgainUnderTheWarpThatSuitsItAndItIsKept) {
    if (!PocketsphinxRecognizers().authorized())
        SKIMBOLT_SKIP_FOR_MISSING("pocketsphinx-en-us is not installed");
    if (spoken("two", "en-us+f3").isEmpty())
        SKIMBOLT_SKIP_FOR_MISSING("espeak-ng or sox is not installed");
    const QStringList vocabulary = {"open",    "go",          "Terminal", "Downloads",
                                    "Firefox", "Python",      "Calendar", "Weather",
                                    "Blender", "Thunderbird", "Audacity"};
    const char* commands[] = {"open terminal", "go to downloads",  "open firefox",
                              "open python",   "open calendar",    "open weather",
                              "open blender",  "open thunderbird", "open audacity"};
    QTemporaryDir dir;
    const QString file = dir.filePath("state/speaker-warp");
    {
        // One round of hearing again decides here (three in the program).
        PocketsphinxRecognizers recognizers(QString(), Clock::system(), QString(),
                                            std::make_shared<SpeakerWarp>(file, 8));
        for (size_t i = 0; i < RecentUtterances::kUtterances; ++i)
            recognise(recognizers, spoken(commands[i], "en-us+f3"), vocabulary);
        EXPECT_TRUE(testing::processEventsUntil([&] { return QFile::exists(file); },
                                                std::chrono::seconds(90)));
    }
    const double warp = SpeakerWarp(file).get();
    EXPECT_GT(warp, SpeakerWarp::kNone);
    PocketsphinxRecognizers later(QString(), Clock::system(), QString(),
                                  std::make_shared<SpeakerWarp>(file));
    const auto heard = recognise(later, spoken(commands[8], "en-us+f3"), vocabulary);
    const auto phrase = heard.find("en-US/grammar");
    ASSERT_NE(phrase, heard.end());
    EXPECT_EQ(phrase->second.text, commands[8]) << "under the warp " << warp;
}

// The library keeps one warp of each kind for the whole process: decoders built after a warped
// front end must not leave the next front end of that warp unwarped. The same warp hears the
// same utterance alike in fresh decoders, another warp otherwise.
TEST(PocketsphinxRecognizers, FreshDecodersHearUnderTheKeptWarpAsTheFirstDid) {
    if (!PocketsphinxRecognizers().authorized())
        SKIMBOLT_SKIP_FOR_MISSING("pocketsphinx-en-us is not installed");
    const QByteArray audio = spoken("open thunderbird", "en-us+f3");
    if (audio.isEmpty()) SKIMBOLT_SKIP_FOR_MISSING("espeak-ng or sox is not installed");
    const QStringList vocabulary = {"open", "Terminal", "Thunderbird", "Firefox"};
    QTemporaryDir dir;
    const auto heardUnder = [&](double warp) {
        const QString file = dir.filePath(QString::number(warp));
        SpeakerWarp(file).put(warp);
        PocketsphinxRecognizers recognizers(QString(), Clock::system(), QString(),
                                            std::make_shared<SpeakerWarp>(file));
        const auto heard = recognise(recognizers, audio, vocabulary);
        const auto phrase = heard.find("en-US/grammar");
        return phrase == heard.end() ? -1.0 : phrase->second.confidence;
    };
    const double first = heardUnder(1.2);
    EXPECT_GT(first, 0.0);
    EXPECT_EQ(heardUnder(1.2), first);
    EXPECT_NE(heardUnder(1.0), first);
}

// A voice's sure commands move the general model toward it: the transform estimated from them
// is kept for the next decoders, whose general engine finds another command of that voice fitting
// the model better than the stock one does; the phrase engine still hears it right.
TEST(PocketsphinxRecognizers, SureCommandsMoveTheModelTowardTheVoice) {
    if (!PocketsphinxRecognizers().authorized())
        SKIMBOLT_SKIP_FOR_MISSING("pocketsphinx-en-us is not installed");
    if (spoken("two", "en-us").isEmpty())
        SKIMBOLT_SKIP_FOR_MISSING("espeak-ng or sox is not installed");
    if (QStandardPaths::findExecutable("bw", {"/usr/lib/sphinxtrain"}).isEmpty() ||
        QStandardPaths::findExecutable("pocketsphinx_mdef_convert").isEmpty())
        SKIMBOLT_SKIP_FOR_MISSING("sphinxtrain or pocketsphinx is not installed");
    const QStringList vocabulary = {"open",    "go",          "Terminal", "Downloads",
                                    "Firefox", "Python",      "Calendar", "Weather",
                                    "Blender", "Thunderbird", "Audacity", "Inkscape"};
    // Said more than once, as a user says them.
    const char* commands[] = {"open firefox", "open weather", "open python", "open thunderbird",
                              "open firefox", "open weather", "open python", "open thunderbird",
                              "open firefox", "open weather", "open python", "open thunderbird"};
    const QByteArray other = spoken("open audacity", "en-us+klatt2");
    // What the phrase engine heard, and how well the general engine's words fit the model, a
    // frame.
    const auto heard = [&](PocketsphinxRecognizers& recognizers) {
        const auto all = recognise(recognizers, other, vocabulary);
        const auto phrase = all.find("en-US/grammar");
        const auto general = all.find("en-US");
        double acoustic = 0;
        int frames = 0;
        if (general != all.end())
            for (const SpeechResult::Span& span : general->second.spans)
                if (isSpokenWord(span.word)) {
                    acoustic += span.acoustic;
                    frames += span.to - span.from + 1;
                }
        return std::make_pair(phrase == all.end() ? QString() : phrase->second.text,
                              frames ? acoustic / frames : 0.0);
    };
    PocketsphinxRecognizers stock;
    const auto [stockText, stockFit] = heard(stock);
    QTemporaryDir dir;
    const QString folder = dir.filePath("speaker");
    {
        const auto adaptation = std::make_shared<SpeakerAdaptation>(folder);
        PocketsphinxRecognizers recognizers(QString(), Clock::system(), QString(), nullptr,
                                            adaptation);
        for (const char* command : commands)
            recognise(recognizers, spoken(command, "en-us+klatt2"), vocabulary);
        adaptation->wait();
    }
    QFile kept(folder + "/transform-1.00");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(validTransform(kept.readAll(), {13, 13, 13}));
    PocketsphinxRecognizers adapted(QString(), Clock::system(), QString(), nullptr,
                                    std::make_shared<SpeakerAdaptation>(folder));
    const auto [text, fit] = heard(adapted);
    EXPECT_EQ(stockText, "open audacity");
    EXPECT_EQ(text, "open audacity");
    EXPECT_GT(fit, stockFit);
}

// Speech the phrase model cannot hear before a name ("please", or a window verb said unlike the
// model's voices) is not taken for silence: the name after it is not sure, or a verb would be
// lost and the window raised instead of closed.
TEST_F(PocketsphinxRealSpeech, BeforeANameThePhraseModelLacksMakesTheNameUnsure) {
    const QStringList vocabulary = {"open", "Quarterly Report", "Build Log"};
    recognise(*shared, spoken("open build log", "en-us"), vocabulary);
    for (const char* words :
         {"please tell me about the quarterly report", "minimise quarterly report"}) {
        const auto heard = recognise(*shared, spoken(words, "en-us"), vocabulary);
        const auto phrase = heard.find("en-US/grammar");
        ASSERT_NE(phrase, heard.end()) << words;
        EXPECT_LT(phrase->second.confidence, 0.5)
            << words << ": '" << phrase->second.text.toStdString() << "'";
    }
}

// Each final says where each of its words was heard and how well the audio fits it, both
// engines alike: their frames count from the utterance's first, so one engine's words can be
// set against the other's over the same audio, and their acoustic scores are on one scale. A
// command the phrase engine took from the lattice's n-best list has them too (this voice's "open
// thunderbird", whose best path ends in everyday words).
TEST_F(PocketsphinxRealSpeech, EachFinalSaysWhereItsWordsWereHeardAndHowWellTheyFit) {
    const QStringList vocabulary = {"open",      "go",          "Terminal",    "Downloads",
                                    "Weather",   "Calendar",    "Text Editor", "Blender",
                                    "Build Log", "Thunderbird", "Python",      "Firefox",
                                    "Audacity",  "GIMP",        "Steam"};
    recognise(*shared, spoken("open terminal", "en-us"), vocabulary);
    for (const char* words : {"open thunderbird", "go to downloads", "open build log"}) {
        const auto heard = recognise(*shared, spoken(words, "en-us+f3"), vocabulary);
        ASSERT_EQ(heard.size(), 2u) << words;
        std::map<QString, int> lastFrame;
        int lastWord = 0;
        for (const auto& [engine, result] : heard) {
            const std::string what = words + std::string(" → ") + engine.toStdString() + " '" +
                                     result.text.toStdString() + "'";
            ASSERT_FALSE(result.spans.empty()) << what;
            QStringList said;
            int next = 0;
            for (const SpeechResult::Span& span : result.spans) {
                EXPECT_EQ(span.from, next) << what << ": " << span.word.toStdString();
                EXPECT_LE(span.from, span.to) << what;
                next = span.to + 1;
                if (!isSpokenWord(span.word)) continue;
                said << span.word;
                lastWord = std::max(lastWord, span.to);
                EXPECT_LT(span.acoustic, 0.0) << what << ": " << span.word.toStdString();
            }
            EXPECT_EQ(said.join(' '), result.text) << what;
            lastFrame[engine] = next;
        }
        // Each final may be taken once the speaker fell silent, each engine at its own moment:
        // both cover all the speech either heard.
        for (const auto& [engine, frames] : lastFrame)
            EXPECT_GT(frames, lastWord) << words << " → " << engine.toStdString();
    }
}

// A final taken while the speaker paused is not the utterance's when speech follows: the whole
// is heard, and its frames count from its first.
TEST_F(PocketsphinxRealSpeech, SpeechAfterAPauseIsHeardWithWhatCameBefore) {
    const QStringList vocabulary = {"open", "Terminal", "Downloads", "Thunderbird"};
    recognise(*shared, spoken("open terminal", "en-us"), vocabulary);
    const QByteArray pause(16000 * 2, '\0');  // a second
    const auto heard = recognise(
        *shared, spoken("open", "en-us+klatt2") + pause + spoken("thunderbird", "en-us+klatt2"),
        vocabulary);
    ASSERT_EQ(heard.size(), 2u);
    for (const auto& [engine, result] : heard) {
        const std::string what = engine.toStdString() + " '" + result.text.toStdString() + "'";
        if (engine == "en-US/grammar") {
            EXPECT_EQ(result.text, "open thunderbird") << what;
        }
        EXPECT_GT(result.text.split(' ').size(), 1) << what;
        ASSERT_FALSE(result.spans.empty()) << what;
        // The second word lies after the pause: more than a second of audio in.
        const auto last = std::find_if(result.spans.rbegin(), result.spans.rend(),
                                       [](const auto& span) { return isSpokenWord(span.word); });
        ASSERT_NE(last, result.spans.rend()) << what;
        EXPECT_GT(last->from, 100) << what;
    }
}

// The general engine starts from the commonest words only; the rarer words of a later
// session's names join them, and are heard.
TEST_F(PocketsphinxRealSpeech, GeneralEngineHearsALaterSessionsRareNames) {
    recognise(*shared, spoken("open terminal", "en-us"), {"open", "Terminal"});
    const QStringList vocabulary = {"open", "Terminal", "Switchblade", "Paratroopers Film"};
    for (const char* words : {"the switchblade", "paratroopers"}) {
        const auto heard = recognise(*shared, spoken(words, "en-us+klatt2"), vocabulary);
        const auto general = heard.find("en-US");
        ASSERT_NE(general, heard.end()) << words;
        EXPECT_TRUE(general->second.text.endsWith(QString(words).section(' ', -1)))
            << words << ": '" << general->second.text.toStdString() << "'";
    }
}

// The threads of this process that hold a decoder.
int decoderThreads() {
    int count = 0;
    for (const QString& task :
         QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm("/proc/self/task/" + task + "/comm");
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("sphinx-")) ++count;
    }
    return count;
}

// The decoders cost about a hundred megabytes: none exists before the first utterance, which
// builds them and is still heard whole (its audio waits for them); ten minutes without voice
// free them, and the next utterance builds them again.
TEST(PocketsphinxRecognizers, FirstUtteranceBuildsTheDecodersAndTenIdleMinutesFreeThem) {
    testing::FakeClock clock;
    PocketsphinxRecognizers recognizers(QString(), clock);
    if (!recognizers.authorized()) SKIMBOLT_SKIP_FOR_MISSING("pocketsphinx-en-us is not installed");
    const QByteArray audio = spoken("open terminal", "en-us+klatt2");
    if (audio.isEmpty()) SKIMBOLT_SKIP_FOR_MISSING("espeak-ng or sox is not installed");
    const QStringList vocabulary = {"open", "Terminal", "Downloads"};
    EXPECT_EQ(decoderThreads(), 0);
    EXPECT_EQ(recognise(recognizers, audio, vocabulary)["en-US/grammar"].text, "open terminal");
    EXPECT_EQ(decoderThreads(), 2);
    clock.advance(std::chrono::minutes(9));
    EXPECT_EQ(recognise(recognizers, audio, vocabulary)["en-US/grammar"].text, "open terminal");
    clock.advance(std::chrono::minutes(9));
    EXPECT_EQ(decoderThreads(), 2) << "freed 9 minutes after the last use";
    clock.advance(std::chrono::minutes(1));
    EXPECT_EQ(decoderThreads(), 0);
    EXPECT_EQ(recognise(recognizers, audio, vocabulary)["en-US/grammar"].text, "open terminal");
    EXPECT_EQ(decoderThreads(), 2);
}

}  // namespace

// A sound server that mutes the microphone between words (noise suppression does) hands over
// its hiss with the words and exact silence around them. Decoded as it came, the silence after
// one command left the decoders deaf to the next: each utterance here ends in it.
TEST(PocketsphinxRecognizers, AMicrophoneMutedBetweenWordsIsHeardAsAnyOther) {
    // Decoders of its own: the hiss it leaves would change what the other tests hear.
    PocketsphinxRecognizers recognizers;
    if (!recognizers.authorized()) SKIMBOLT_SKIP_FOR_MISSING("pocketsphinx-en-us is not installed");
    if (spoken("open", "en-us+klatt2").isEmpty())
        SKIMBOLT_SKIP_FOR_MISSING("espeak-ng or sox is not installed");
    const QStringList vocabulary = {"open",      "go",          "Settings", "Calendar",
                                    "Documents", "Text Editor", "Weather",  "Downloads"};
    std::mt19937 random(7);
    std::normal_distribution<double> hiss(0.0, 32.8);  // 60 dB below full scale
    const QByteArray silence(16000 * 2 * 6 / 10, 0);
    const auto muted = [&](const QByteArray& speech) {
        QByteArray heard = speech;
        auto* samples = reinterpret_cast<qint16*>(heard.data());
        for (qsizetype i = 0; i < heard.size() / 2; ++i)
            samples[i] = qint16(std::clamp(samples[i] + hiss(random), -32768.0, 32767.0));
        return heard + silence;
    };
    for (const char* words :
         {"open settings", "open calendar", "open documents", "go to downloads"}) {
        const auto heard = recognise(recognizers, muted(spoken(words, "en-us+klatt2")), vocabulary);
        ASSERT_EQ(heard.count("en-US/grammar"), 1u) << words;
        EXPECT_EQ(heard.at("en-US/grammar").text.toStdString(), words);
        EXPECT_GT(heard.at("en-US/grammar").confidence, 0.5) << words;
    }
}

}  // namespace skimbolt
