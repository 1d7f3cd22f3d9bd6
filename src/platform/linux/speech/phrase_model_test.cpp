#include "platform/linux/speech/phrase_model.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace skimbolt {
namespace phrase_model_test {

TEST(PhraseModel, PhrasesTakeKnownWholeNamesAndOnlyLongerWordsOfOthers) {
    const QSet<QString> dictionary = {"open",   "go",     "to",  "mail",
                                      "budget", "report", "the", "google"};
    const auto known = [&](const QString& w) { return dictionary.contains(w); };
    // A verb of the session ("google") is no name, or a lead-in could end an utterance.
    const QStringList targets = PhraseModel::phraseTargets(
        {"open", "google", "Budget Report", "Mail", "Xyzzy Report", "Go to the Xyzzy", "@@"},
        known);
    EXPECT_EQ(targets, QStringList({"budget report", "mail", "report", "back"}));
    EXPECT_FALSE(targets.contains("the"));
    // A letter outside the dictionary's alphabet does not cut a word into known pieces.
    const QSet<QString> pieces = {"schlie", "e", "m", "ller"};
    const auto knownPiece = [&](const QString& w) { return pieces.contains(w); };
    EXPECT_TRUE(PhraseModel::phraseTargets(
                    {QString::fromUtf8("schließe"), QString::fromUtf8("Müller")}, knownPiece)
                    .isEmpty());
    EXPECT_TRUE(PhraseModel::phraseTargets({"Xyzzy"}, known).isEmpty());
    EXPECT_TRUE(PhraseModel::phraseModelFor({"Xyzzy"}, known).isEmpty());
}

TEST(PhraseModel, NamesTheDictionaryLacksAreSaidAsWordsAndLettersOrPlainly) {
    const std::map<QString, QString> dictionary = {
        {"term", "T ER M"}, {"imp", "IH M P"}, {"office", "AO F AH S"}};
    const auto pronunciation = [&](const QString& w) {
        const auto it = dictionary.find(w);
        return it == dictionary.end() ? QString() : it->second;
    };
    EXPECT_EQ(PhraseModel::spokenForms("xterm", pronunciation),
              (QStringList{"EH K S T ER M", "K S T EH R M"}));
    EXPECT_EQ(PhraseModel::spokenForms("uxterm", pronunciation), QStringList{"Y UW EH K S T ER M"});
    EXPECT_EQ(PhraseModel::spokenForms("gimp", pronunciation),
              (QStringList{"JH IY IH M P", "G IH M P"}));
    // Three spelled letters are no way of saying a word, nor is a long word read plainly.
    EXPECT_TRUE(PhraseModel::spokenForms("libreoffice", pronunciation).isEmpty());
    EXPECT_EQ(PhraseModel::spokenForms("vlc", pronunciation), QStringList{"V L K"});
}

TEST(PhraseModel, PhraseModelAllowsAKnownLeadInThenOneName) {
    const QSet<QString> dictionary = {
        "open", "go",     "to",      "switch", "mail", "budget", "report", "back",  "space",
        "one",  "two",    "three",   "four",   "five", "six",    "seven",  "eight", "nine",
        "next", "window", "desktop", "dog",    "the",  "folder", "bring",  "up"};
    const auto known = [&](const QString& w) { return dictionary.contains(w); };
    // The desktops are names of the session; those beyond as many as the desktop has are heard
    // too, as themselves, for the session to refuse.
    const QString arpa = PhraseModel::phraseModelFor(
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
          "<s> bring", "bring up", "up mail", "to mail", "budget report", "report </s>",
          "mail </s>", "space one", "go back", "<s> back", "<s> desktop", "to desktop",
          "desktop two", "<s> next", "next mail", "mail window", "report window", "window </s>",
          "two </s>", "mail folder", "folder </s>",
          // Everyday words where a name may stand, under names of their own.
          "<s> ~dog", "open ~the", "to ~dog", "~dog ~the", "~the </s>",
          // Desktops the session does not have, heard as themselves, not as the nearest.
          "desktop three", "desktop nine", "space two"})
        EXPECT_TRUE(bigram(allowed)) << allowed;
    // No lead-in after a name, none whose words the dictionary lacks ("show"), no bare "to".
    for (const char* barred :
         {"mail open", "<s> show", "<s> to", "open to", "open open", "window mail", "two window",
          "back window", "mail ~dog", "~dog mail", "<s> dog", "two folder", "nine folder",
          // Back only where it makes a command.
          "open back", "to back"})
        EXPECT_FALSE(bigram(barred)) << barred;
    // A word of a longer name said alone is less likely than a whole name, where it enters and
    // where it ends; the whole name's own steps are not.
    const QString withWords =
        PhraseModel::phraseModelFor({"Budget Report", "Mail", "Budget", "Report"}, known);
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
TEST(PhraseModel, PhraseModelWeighsAVerbTheSameForFewAndManyNames) {
    const auto known = [](const QString&) { return true; };
    QStringList few = {"Travel Plans", "Mail"};
    QStringList many = few;
    for (int i = 0; i < 80; ++i) many << QStringLiteral("name%1 thing%1").arg(i);
    const auto small = bigramsOf(PhraseModel::phraseModelFor(few, known));
    const auto large = bigramsOf(PhraseModel::phraseModelFor(many, known));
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

using Segment = PhraseModel::Segment;
using PathReading = PhraseModel::PathReading;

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
TEST(PhraseModel, PhrasePathsThatHoldSilenceWhereSpeechWasAreUnheard) {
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
        const PathReading reading = PhraseModel::readPath(pathOf(c.path), c.phrase, nameSteps);
        EXPECT_EQ(reading.unheard, c.unheard) << c.path.join(' ').toStdString();
        EXPECT_FALSE(reading.everyday);
    }
    const PathReading words = PhraseModel::readPath(
        pathOf({"<s>:10", "go", "to(2)", "build", "log", "</s>"}), true, nameSteps);
    EXPECT_EQ(words.heard, QStringList({"go", "to", "build", "log"}));
    EXPECT_EQ(words.confidences.size(), 4u);
    const PathReading everyday =
        PhraseModel::readPath(pathOf({"<s>:10", "open", "~i", "~fun", "</s>"}), true, nameSteps);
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
TEST(PhraseModel, NbestCommandStandsOnlyWhenClearlySurerThanTheNext) {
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
        const auto command = PhraseModel::nbestCommand(reading(c.best, {}), c.list);
        ASSERT_EQ(command.has_value(), c.command != nullptr) << c.best;
        if (!command) continue;
        EXPECT_EQ(command->heard.join(' '), QString::fromUtf8(c.command)) << c.best;
        for (double confidence : command->confidences) EXPECT_DOUBLE_EQ(confidence, c.confidence);
    }
}

}  // namespace phrase_model_test
}  // namespace skimbolt
