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
#include <QTemporaryDir>
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "support/fake_clock.h"
#include "support/fake_service.h"
#include "support/missing_program.h"

namespace skimbolt {
namespace {

TEST(PocketsphinxRecognizers, PhrasesTakeKnownWholeNamesAndOnlyLongerWordsOfOthers) {
    const QSet<QString> dictionary = {"open",   "go",     "to",  "mail",
                                      "budget", "report", "the", "google"};
    const auto known = [&](const QString& w) { return dictionary.contains(w); };
    // A verb of the session ("google") is no name, or a lead-in could end an utterance.
    const QStringList targets = PocketsphinxRecognizers::phraseTargets(
        {"open", "google", "Budget Report", "Mail", "Xyzzy Report", "Go to the Xyzzy", "@@"},
        known);
    EXPECT_EQ(targets, QStringList({"budget report", "mail", "report", "back"}));
    EXPECT_FALSE(targets.contains("the"));
    // A letter outside the dictionary's alphabet does not cut a word into known pieces.
    const QSet<QString> pieces = {"schlie", "e", "m", "ller"};
    const auto knownPiece = [&](const QString& w) { return pieces.contains(w); };
    EXPECT_TRUE(PocketsphinxRecognizers::phraseTargets(
                    {QString::fromUtf8("schließe"), QString::fromUtf8("Müller")}, knownPiece)
                    .isEmpty());
    EXPECT_TRUE(PocketsphinxRecognizers::phraseTargets({"Xyzzy"}, known).isEmpty());
    EXPECT_TRUE(PocketsphinxRecognizers::phraseModelFor({"Xyzzy"}, known).isEmpty());
}

TEST(PocketsphinxRecognizers, NamesTheDictionaryLacksAreSaidAsWordsAndLettersOrPlainly) {
    const std::map<QString, QString> dictionary = {
        {"term", "T ER M"}, {"imp", "IH M P"}, {"office", "AO F AH S"}};
    const auto pronunciation = [&](const QString& w) {
        const auto it = dictionary.find(w);
        return it == dictionary.end() ? QString() : it->second;
    };
    EXPECT_EQ(PocketsphinxRecognizers::spokenForms("xterm", pronunciation),
              (QStringList{"EH K S T ER M", "K S T EH R M"}));
    EXPECT_EQ(PocketsphinxRecognizers::spokenForms("uxterm", pronunciation),
              QStringList{"Y UW EH K S T ER M"});
    EXPECT_EQ(PocketsphinxRecognizers::spokenForms("gimp", pronunciation),
              (QStringList{"JH IY IH M P", "G IH M P"}));
    // Three spelled letters are no way of saying a word, nor is a long word read plainly.
    EXPECT_TRUE(PocketsphinxRecognizers::spokenForms("libreoffice", pronunciation).isEmpty());
    EXPECT_EQ(PocketsphinxRecognizers::spokenForms("vlc", pronunciation), QStringList{"V L K"});
}

TEST(PocketsphinxRecognizers, PhraseModelAllowsAKnownLeadInThenOneName) {
    const QSet<QString> dictionary = {"open",   "go",     "to",      "switch", "mail",  "budget",
                                      "report", "back",   "space",   "one",    "two",   "three",
                                      "four",   "five",   "six",     "seven",  "eight", "nine",
                                      "next",   "window", "desktop", "dog",    "the",   "folder"};
    const auto known = [&](const QString& w) { return dictionary.contains(w); };
    // The desktops are names of the session, as many as the desktop has.
    const QString arpa = PocketsphinxRecognizers::phraseModelFor(
        {"Budget Report", "Mail", "desktop one", "desktop two", "space one"}, known);
    const QStringList lines = arpa.split('\n');
    auto bigram = [&](const QString& pair) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const QString& l) { return l.section(' ', 1) == pair; });
    };
    ASSERT_TRUE(arpa.startsWith("\\data\\\n")) << arpa.toStdString();
    EXPECT_TRUE(arpa.endsWith("\\end\\\n"));
    for (const char* allowed :
         {"<s> open", "<s> go", "<s> switch", "<s> budget", "go to", "switch to", "open budget",
          "to mail", "budget report", "report </s>", "mail </s>", "space one", "go back",
          "<s> back", "<s> desktop", "to desktop", "desktop two", "<s> next", "next mail",
          "mail window", "report window", "window </s>", "two </s>", "mail folder", "folder </s>",
          // Everyday words where a name may stand, under names of their own.
          "<s> ~dog", "open ~the", "to ~dog", "~dog ~the", "~the </s>"})
        EXPECT_TRUE(bigram(allowed)) << allowed;
    // No lead-in after a name, none whose words the dictionary lacks ("show"), no bare "to".
    for (const char* barred : {"mail open", "<s> show", "<s> to", "open to", "open open",
                               "window mail", "two window", "back window", "mail ~dog", "~dog mail",
                               "<s> dog", "desktop three", "space two", "two folder",
                               // Back only where it makes a command.
                               "open back", "to back"})
        EXPECT_FALSE(bigram(barred)) << barred;
    // A word of a longer name said alone is less likely than a whole name, where it enters and
    // where it ends; the whole name's own steps are not.
    const QString withWords = PocketsphinxRecognizers::phraseModelFor(
        {"Budget Report", "Mail", "Budget", "Report"}, known);
    auto logProbability = [&](const QString& pair) {
        for (const QString& l : withWords.split('\n'))
            if (l.section(' ', 1) == pair) return l.section(' ', 0, 0).toDouble();
        return 0.0;
    };
    EXPECT_LT(logProbability("open report"), logProbability("open mail") - 0.9);
    EXPECT_LT(logProbability("budget </s>"), logProbability("budget report") - 0.9);
    EXPECT_DOUBLE_EQ(logProbability("open budget"), logProbability("open mail"));
    EXPECT_DOUBLE_EQ(logProbability("report </s>"), logProbability("report window"));
    // The counts in the header match the lists: pocketsphinx refuses the model otherwise.
    const int unigrams = int(arpa.section("\\1-grams:\n", 1).section("\n\n", 0, 0).count('\n')) + 1;
    const int bigrams = int(arpa.section("\\2-grams:\n", 1).section("\n\n", 0, 0).count('\n')) + 1;
    EXPECT_TRUE(
        arpa.contains(QStringLiteral("ngram 1=%1\nngram 2=%2\n").arg(unigrams).arg(bigrams)))
        << arpa.toStdString();
}

// A phrase model's bigrams ("close travel") by their log10 probability.
std::map<QString, double> bigramsOf(const QString& arpa) {
    std::map<QString, double> bigrams;
    for (const QString& line : arpa.section("\\2-grams:\n", 1).split('\n'))
        if (line.count(' ') == 2)
            bigrams[line.section(' ', 1)] = line.section(' ', 0, 0).toDouble();
    return bigrams;
}
// The log10 probability of a path through those bigrams ("<s> close travel plans </s>"), -99
// for a step the model does not allow.
double pathLogProbability(const std::map<QString, double>& bigrams, const QString& path) {
    const QStringList words = path.split(' ');
    double sum = 0;
    for (qsizetype i = 1; i < words.size(); ++i) {
        const auto it = bigrams.find(words[i - 1] + ' ' + words[i]);
        if (it == bigrams.end()) return -99;
        sum += it->second;
    }
    return sum;
}

// How much likelier a name alone is than a verb before it, or an everyday word than the name,
// stays the same however many names the desktop has: with eighty names the verb of "close
// travel plans" was lost.
TEST(PocketsphinxRecognizers, PhraseModelWeighsAVerbTheSameForFewAndManyNames) {
    const auto known = [](const QString&) { return true; };
    QStringList few = {"Travel Plans", "Mail"};
    QStringList many = few;
    for (int i = 0; i < 80; ++i) many << QStringLiteral("name%1 thing%1").arg(i);
    const auto small = bigramsOf(PocketsphinxRecognizers::phraseModelFor(few, known));
    const auto large = bigramsOf(PocketsphinxRecognizers::phraseModelFor(many, known));
    // Each path against the same words without their verb.
    const std::pair<const char*, const char*> pairs[] = {
        {"<s> close travel plans </s>", "<s> travel plans </s>"},
        {"<s> go to travel plans </s>", "<s> travel plans </s>"},
        {"<s> switch to travel plans </s>", "<s> travel plans </s>"},
        {"<s> show me travel plans </s>", "<s> travel plans </s>"},
        {"<s> next travel plans window </s>", "<s> travel plans window </s>"},
        {"<s> open ~cheese </s>", "<s> ~cheese </s>"},
        {"<s> go back </s>", "<s> back </s>"}};
    auto versusAlone = [](const auto& bigrams, const char* path, const char* alone) {
        return pathLogProbability(bigrams, path) - pathLogProbability(bigrams, alone);
    };
    for (const auto& [path, alone] : pairs) {
        ASSERT_GT(pathLogProbability(small, path), -50) << path;
        EXPECT_NEAR(versusAlone(small, path, alone), versusAlone(large, path, alone), 1e-3) << path;
    }
    // A verb before a name is less likely than the name alone, but not by the names' count.
    EXPECT_GT(versusAlone(large, pairs[0].first, pairs[0].second), -2);
}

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

using Segment = PocketsphinxRecognizers::Segment;
using PathReading = PocketsphinxRecognizers::PathReading;

// A path of `words` (silence as "<sil>") one after another, each `frames` long except silence
// at the start ("<s>") and in between, which last as long as their number after a colon
// ("<s>:33", "<sil>:21").
std::vector<Segment> pathOf(const QStringList& words, double posterior = 0.8) {
    std::vector<Segment> path;
    int at = 0;
    for (const QString& item : words) {
        const QString word = item.section(':', 0, 0);
        const int frames = item.contains(':') ? item.section(':', 1).toInt() : 30;
        path.push_back({word, at, at + frames - 1, posterior});
        at += frames;
    }
    return path;
}

// Speech the phrase decoder put down as silence is speech it did not hear: a lead-in at the
// start (a window verb lost makes a jump of a close), or a pause inside a name ("go to the
// garden" heard as "build log" with 0.2 s between its words). Desktops and "back" need no
// lead-in, and a pause between the lead-in and the name is how people speak.
TEST(PocketsphinxRecognizers, PhrasePathsThatHoldSilenceWhereSpeechWasAreUnheard) {
    const QSet<QString> nameSteps = {"build log", "desktop two"};
    struct Case {
        QStringList path;
        bool phrase;
        bool unheard;
    };
    for (const Case& c : {
             Case{{"<s>:11", "quit", "thunderbird", "</s>"}, true, false},
             Case{{"<s>:19", "thunderbird", "</s>"}, true, false},
             Case{{"<s>:33", "thunderbird", "</s>"}, true, true},
             Case{{"<s>:33", "thunderbird", "</s>"}, false, false},  // the general engine
             Case{{"<s>:60", "desktop", "two", "</s>"}, true, false},
             Case{{"<s>:10", "build", "<sil>:14", "[SPEECH]:7", "log", "</s>"}, true, true},
             Case{{"<s>:10", "build", "<sil>:7", "log", "</s>"}, true, false},
             Case{{"<s>:10", "go", "to(2)", "<sil>:11", "build", "log", "</s>"}, true, false},
             Case{{"<s>:10", "open", "<sil>:25", "report(2)", "</s>"}, true, true},
         }) {
        const PathReading reading =
            PocketsphinxRecognizers::readPath(pathOf(c.path), c.phrase, nameSteps);
        EXPECT_EQ(reading.unheard, c.unheard) << c.path.join(' ').toStdString();
        EXPECT_FALSE(reading.everyday);
    }
    const PathReading words = PocketsphinxRecognizers::readPath(
        pathOf({"<s>:10", "go", "to(2)", "build", "log", "</s>"}), true, nameSteps);
    EXPECT_EQ(words.heard, QStringList({"go", "to", "build", "log"}));
    EXPECT_EQ(words.confidences.size(), 4u);
    const PathReading everyday = PocketsphinxRecognizers::readPath(
        pathOf({"<s>:10", "open", "~i", "~fun", "</s>"}), true, nameSteps);
    EXPECT_TRUE(everyday.everyday);
    EXPECT_EQ(everyday.firstEveryday, 1);
}

PathReading reading(const QString& text, std::vector<double> posteriors) {
    PathReading r;
    r.heard = text.split(' ');
    r.confidences = std::move(posteriors);
    for (qsizetype i = 0; i < r.heard.size(); ++i)
        if (r.heard[i].startsWith('~') && !r.everyday) {
            r.everyday = true;
            r.firstEveryday = i;
        }
    return r;
}

// Where the best path ended in everyday words, the n-best list may hold the command further
// down; it stands when it keeps the words heard before them and is clearly surer than the next
// such command of what they do not share, as sure as its least sure word.
TEST(PocketsphinxRecognizers, NbestCommandStandsOnlyWhenClearlySurerThanTheNext) {
    struct Case {
        const char* best;
        std::vector<PathReading> list;
        const char* command;  // nullptr: none
        double confidence;
    };
    PathReading lost = reading("open python", {0.5, 0.5});
    lost.unheard = true;
    const std::vector<Case> cases = {
        // Further down than the first text.
        {"open ~i ~fun",
         {reading("open ~i ~fun", {0.53, 0.02, 0.01}),
          reading("open ~i ~thing", {0.53, 0.02, 0.01}), reading("open python", {0.53, 0.54})},
         "open python",
         0.53},
        // Two names as unsure as each other: "open editor" first, less sure than "open xterm".
        {"open ~a ~do",
         {reading("open editor", {0.41, 0.037}), reading("open xterm", {0.41, 0.056})},
         nullptr,
         0},
        // Surer of "gimp" than the next of "build", though both lead-ins are the same.
        {"~dog ~you",
         {reading("start ~you", {0.06, 0.15}), reading("start gimp", {0.058, 0.295}),
          reading("start build", {0.058, 0.151})},
         "start gimp",
         0.058},
        // The verb heard before the everyday words stands: "google" would make a close a jump.
        {"close ~there ~so",
         {reading("google server console", {0.18, 0.3, 0.4}),
          reading("close server console", {0.11, 0.3, 0.4})},
         "close server console",
         0.11},
        // A path that lost speech names nothing.
        {"~i ~eat", {lost}, nullptr, 0},
    };
    for (const Case& c : cases) {
        const auto command = PocketsphinxRecognizers::nbestCommand(reading(c.best, {}), c.list);
        ASSERT_EQ(command.has_value(), c.command != nullptr) << c.best;
        if (!command) continue;
        EXPECT_EQ(command->heard.join(' '), QString::fromUtf8(c.command)) << c.best;
        for (double confidence : command->confidences) EXPECT_DOUBLE_EQ(confidence, c.confidence);
    }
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
                                                   : sum / double(r.segmentConfidences.size())};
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

// The two engines' confidences are one kind of figure, so the transcript choice can weigh them:
// the phrase decoder hears the session's names with a high word posterior, and whenever the
// general model hears something else, it is less sure of it.
TEST(PocketsphinxRecognizers, RealSpeechPhraseEngineHearsTheNamesAndIsSurerThanAWrongGuess) {
    PocketsphinxRecognizers recognizers;
    if (!recognizers.authorized()) SKIMBOLT_SKIP_FOR_MISSING("pocketsphinx-en-us is not installed");
    const QStringList vocabulary = {"open", "go", "Terminal", "Downloads", "Zephyr 1", "Quartz 1"};
    if (spoken("two", "en-us+klatt2").isEmpty())
        SKIMBOLT_SKIP_FOR_MISSING("espeak-ng or sox is not installed");
    // The first utterance meets fresh decoders: it must be heard as well as the later ones.
    for (const char* words : {"go to downloads", "open terminal", "zephyr"}) {
        const auto heard = recognise(recognizers, spoken(words, "en-us+klatt2"), vocabulary);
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

// Speech the phrase model cannot hear before a name ("please", or a window verb said unlike the
// model's voices) is not taken for silence: the name after it is not sure, or a verb would be
// lost and the window raised instead of closed.
TEST(PocketsphinxRecognizers, RealSpeechBeforeANameThePhraseModelLacksMakesTheNameUnsure) {
    PocketsphinxRecognizers recognizers;
    if (!recognizers.authorized()) SKIMBOLT_SKIP_FOR_MISSING("pocketsphinx-en-us is not installed");
    const QStringList vocabulary = {"open", "Quarterly Report", "Build Log"};
    if (spoken("two", "en-us").isEmpty())
        SKIMBOLT_SKIP_FOR_MISSING("espeak-ng or sox is not installed");
    recognise(recognizers, spoken("open build log", "en-us"), vocabulary);
    for (const char* words :
         {"please tell me about the quarterly report", "minimise quarterly report"}) {
        const auto heard = recognise(recognizers, spoken(words, "en-us"), vocabulary);
        const auto phrase = heard.find("en-US/grammar");
        ASSERT_NE(phrase, heard.end()) << words;
        EXPECT_LT(phrase->second.confidence, 0.5)
            << words << ": '" << phrase->second.text.toStdString() << "'";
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

TEST(QtAudioCapture, ConvertsOtherFormatsToSixteenKilohertzMono) {
    // 48 kHz stereo float: left 0.5, right -0.25 → mono 0.125 at a third of the frames.
    QByteArray data;
    for (int i = 0; i < 480; ++i)
        for (float v : {0.5f, -0.25f}) data.append(reinterpret_cast<const char*>(&v), 4);
    const QByteArray out =
        QtAudioCapture::toSpeechFormat(data, 2, 48000, QtAudioCapture::SampleKind::float32);
    ASSERT_EQ(out.size(), 160 * 2);
    int16_t first;
    std::memcpy(&first, out.constData(), 2);
    EXPECT_EQ(first, 4096);
    // Full scale is clamped, never wrapped round.
    float loud = 1.5f;
    QByteArray one(reinterpret_cast<const char*>(&loud), 4);
    const QByteArray clipped =
        QtAudioCapture::toSpeechFormat(one, 1, 16000, QtAudioCapture::SampleKind::float32);
    int16_t value;
    std::memcpy(&value, clipped.constData(), 2);
    EXPECT_EQ(value, 32767);
}

}  // namespace
}  // namespace skimbolt
