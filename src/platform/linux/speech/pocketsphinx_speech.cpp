#include "platform/linux/speech/pocketsphinx_speech.h"

#include <malloc.h>
#include <pocketsphinx.h>
#include <sphinxbase/ckd_alloc.h>
#include <sphinxbase/err.h>
#include <sphinxbase/logmath.h>
#include <unistd.h>

#include <QAudioDevice>
#include <QAudioSource>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QMediaDevices>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "platform/linux/pocketsphinx_locales.h"
#include "platform/main_thread.h"

namespace skimbolt {

namespace {

// The files of one model folder: the acoustic model (the folder holding "mdef"), the n-gram
// model and the pronunciation dictionary.
struct ModelFiles {
    QString hmm, lm, dict;
    bool complete() const { return !hmm.isEmpty() && !lm.isEmpty() && !dict.isEmpty(); }
};

ModelFiles modelFiles(const QString& folder) {
    ModelFiles files;
    const QDir dir(folder);
    for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (QFile::exists(dir.filePath(sub + "/mdef"))) files.hmm = dir.filePath(sub);
    for (const QString& name : dir.entryList({"*.lm.bin", "*.lm", "*.arpa"}, QDir::Files))
        if (!name.contains("phone") && files.lm.isEmpty()) files.lm = dir.filePath(name);
    for (const QString& name : dir.entryList({"*.dict"}, QDir::Files))
        if (files.dict.isEmpty()) files.dict = dir.filePath(name);
    return files;
}

QString modelFolderOf(const QString& root, const QString& locale) {
    for (const RecognitionLocale& l : PocketsphinxLocales(root).supportedLocales())
        if (l.identifier.compare(locale, Qt::CaseInsensitive) == 0) return l.modelFolder;
    return {};
}

// What an utterance may start with: the command verbs the session understands, with the little
// words a speaker puts between them and a name, and the words that ask to show something. Only
// this model's language: a verb of another language would be heard in place of a name.
const QStringList& leadIns() {
    static const QStringList leads = {
        "open",    "launch",     "start",    "go",      "go to",  "navigate to", "switch to",
        "jump to", "take me to", "show",     "show me", "reveal", "where is",    "find",
        "search",  "search for", "look for", "google",  "close",  "exit",        "quit",
        "hide",    "minimize",   "minimise", "next"};
    return leads;
}
const QString kBackWord = QStringLiteral("back");
// The name every session has: back. The desktops come with the session's names, as many as the
// desktop has: a desktop that does not exist is no name.
const QStringList& builtinTargets() {
    static const QStringList targets = {kBackWord};
    return targets;
}
// "desktop four", "workspace two": a command that names no target, whatever was lost before it.
bool namesDesktop(const QString& phrase) {
    static const QSet<QString> places = {"desktop", "workspace", "space"};
    static const QSet<QString> numbers = {"one", "two",   "three", "four", "five",
                                          "six", "seven", "eight", "nine"};
    const QStringList words = phrase.split(' ');
    return words.size() == 2 && places.contains(words[0]) && numbers.contains(words[1]);
}
bool namesCommand(const QString& phrase) {
    return builtinTargets().contains(phrase) || namesDesktop(phrase);
}
// Everyday words the phrase model may hear in place of a name, each under a marked name of its
// own ("~garden"): speech that names nothing on this desktop then comes out as these instead
// of as the nearest name, and a final holding one names nothing.
const QStringList& otherWords() {
    static const QStringList words = {
        "a",     "about",  "all",   "am",    "an",    "and",   "are",    "as",    "at",    "be",
        "bed",   "big",    "but",   "by",    "can",   "cat",   "day",    "did",   "do",    "dog",
        "each",  "eat",    "for",   "from",  "fun",   "get",   "girl",   "had",   "has",   "have",
        "he",    "her",    "him",   "his",   "how",   "i",     "if",     "in",    "is",    "it",
        "just",  "keep",   "kid",   "law",   "let",   "like",  "long",   "made",  "make",  "man",
        "many",  "may",    "more",  "much",  "must",  "my",    "no",     "not",   "now",   "of",
        "off",   "old",    "on",    "or",    "our",   "out",   "own",    "part",  "pay",   "put",
        "red",   "road",   "run",   "said",  "same",  "saw",   "say",    "see",   "she",   "should",
        "so",    "some",   "such",  "sure",  "than",  "that",  "the",    "their", "them",  "then",
        "there", "these",  "they",  "thing", "this",  "those", "though", "up",    "us",    "use",
        "very",  "was",    "way",   "we",    "well",  "were",  "what",   "when",  "which", "who",
        "why",   "will",   "with",  "would", "yes",   "yet",   "you",    "your",  "zoo",   "bar",
        "fork",  "cheese", "bread", "water", "paper", "table"};
    return words;
}
const QChar kOtherMark = QLatin1Char('~');
// How much less likely than a name an everyday word is, where a name may stand, and a word of a
// longer name said alone ("build" of "Build Log") than a whole name. Measured with
// bench/voice_bench: 0.1 and 0.3 for everyday words heard fewer names; 0.02 heard more, and more
// wrongly, mostly words of longer names ("switch to build" for "switch to banana"), which the
// second weight keeps in check.
constexpr double kOtherWeight = 0.05;
constexpr double kPartWeight = 0.1;

// The longest start of an utterance, in frames of 10 ms, that the phrase decoder may take for
// silence: where every word was heard it took 0.07-0.19 s (measured with bench/voice_bench),
// where a lead-in went unheard 0.33 s and more.
constexpr int kLongestLeadFrames = 25;
// The longest pause between two words of a command that the phrase decoder heard rightly,
// 0.14 s, with a margin; the speech it did not hear made pauses of 0.3 s and more.
constexpr int kLongestPauseFrames = 25;
// Inside one name ("build log") words follow each other: the longest pause there in a name heard
// rightly was 0.07 s, where "go to downloads" became "build log" 0.21 s.
constexpr int kLongestPauseInName = 12;
// How many different texts of the lattice's n-best list are read when the best path ended in
// everyday words (ten: three found fewer commands at the faster speed, 25 more wrong ones), and
// the most paths read for them: the list repeats a text for each way through the lattice.
constexpr int kNbestTexts = 10;
constexpr int kNbestPaths = 40;
// How much surer than the next command of that list the first must be of the words they do not
// share: "open editor" came first for "open x term", less sure of "editor" than the second was
// of "xterm". Where the first was right it was surer by 1.95 and more.
constexpr double kRivalFactor = 1.5;

// What may follow a name: "next xterm window" asks for an application's next window.
const QString kWindowWord = QStringLiteral("window");
// And what a speaker says after a folder's name ("desktop folder"): without it, the model
// could only hear a desktop there.
const QString kFolderWord = QStringLiteral("folder");

// A name's words: runs of letters (and apostrophes), lower-cased. A letter the dictionary's
// alphabet lacks stays inside its word, so "schließe" is one unknown word, not "schlie e".
QStringList nameWords(const QString& name) {
    static const QRegularExpression separators(QStringLiteral("[^\\p{L}']+"));
    return name.toLower().split(separators, Qt::SkipEmptyParts);
}

// How a letter is said on its own ("x term"), in the model's phone set.
const char* letterName(QChar letter) {
    static const char* const names[] = {"EY",
                                        "B IY",
                                        "S IY",
                                        "D IY",
                                        "IY",
                                        "EH F",
                                        "JH IY",
                                        "EY CH",
                                        "AY",
                                        "JH EY",
                                        "K EY",
                                        "EH L",
                                        "EH M",
                                        "EH N",
                                        "OW",
                                        "P IY",
                                        "K Y UW",
                                        "AA R",
                                        "EH S",
                                        "T IY",
                                        "Y UW",
                                        "V IY",
                                        "D AH B AH L Y UW",
                                        "EH K S",
                                        "W AY",
                                        "Z IY"};
    const char16_t c = letter.unicode();
    return c >= 'a' && c <= 'z' ? names[c - 'a'] : nullptr;
}

// A plain reading of a short word the dictionary lacks ("gimp" as G IH M P), letter by letter
// with the common pairs; none for a longer word, whose plain reading would rarely be right.
QString plainReading(const QString& word) {
    if (word.size() > 8) return {};
    static const std::pair<const char*, const char*> pairs[] = {
        {"sh", "SH"}, {"ch", "CH"}, {"th", "TH"}, {"ng", "NG"}, {"ck", "K"},
        {"ph", "F"},  {"ee", "IY"}, {"oo", "UW"}, {"ea", "IY"}, {"qu", "K W"}};
    static const char* const single[] = {"AE", "B", "K",  "D", "EH", "F",   "G", "HH", "IH",
                                         "JH", "K", "L",  "M", "N",  "AA",  "P", "K",  "R",
                                         "S",  "T", "AH", "V", "W",  "K S", "Y", "Z"};
    QStringList phones;
    for (qsizetype i = 0; i < word.size();) {
        bool paired = false;
        for (const auto& [letters, phone] : pairs)
            if (word.mid(i, 2) == QLatin1String(letters)) {
                phones << QLatin1String(phone);
                i += 2;
                paired = true;
                break;
            }
        if (paired) continue;
        const char16_t c = word[i].unicode();
        if (c < 'a' || c > 'z') return {};
        // A doubled consonant is one sound.
        if (i > 0 && word[i] == word[i - 1] && !QStringLiteral("aeiou").contains(word[i])) {
            ++i;
            continue;
        }
        phones << QLatin1String(single[c - 'a']);
        ++i;
    }
    return phones.join(' ');
}

}  // namespace

QStringList PocketsphinxRecognizers::phraseTargets(
    const QStringList& vocabulary, const std::function<bool(const QString&)>& known) {
    QStringList targets;
    QSet<QString> seen;
    auto add = [&](const QString& item) {
        if (!item.isEmpty() && !seen.contains(item)) {
            seen.insert(item);
            targets << item;
        }
    };
    // The session's verb words are what an utterance starts with, not what it names: a verb
    // that was also a name ("google") let a lead-in end an utterance and everyday words follow
    // a name.
    static const QSet<QString> notTargets = [] {
        QSet<QString> words = {"goto", "the", "window"};
        for (const QString& lead : leadIns())
            for (const QString& word : lead.split(' ')) words.insert(word);
        return words;
    }();
    for (const QString& entry : vocabulary) {
        if (notTargets.contains(entry.toLower())) continue;
        const QStringList words = nameWords(entry);
        QStringList knownWords;
        for (const QString& w : words)
            if (known(w)) knownWords << w;
        // The whole name when the dictionary knows every word of it; else its longer known
        // words alone (short ones like "to" or "the" only invite confusions).
        if (!words.isEmpty() && knownWords.size() == words.size()) {
            add(knownWords.join(' '));
            continue;
        }
        for (const QString& w : knownWords)
            if (w.size() >= 4) add(w);
    }
    if (targets.isEmpty()) return {};
    for (const QString& t : builtinTargets()) add(t);
    return targets;
}

QStringList PocketsphinxRecognizers::spokenForms(
    const QString& word, const std::function<QString(const QString&)>& pronunciation) {
    QStringList ways;
    // As known words and spelled letters ("x term", "u x term"): the fewest letters, then
    // the fewest pieces, with at most two letters and at least one known word.
    struct Cover {
        int letters = 0, pieces = 0;
        QString phones;
        bool reached = false;
    };
    std::vector<Cover> best(size_t(word.size()) + 1);
    best[0].reached = true;
    auto better = [](const Cover& a, const Cover& b) {
        return !b.reached || a.letters < b.letters ||
               (a.letters == b.letters && a.pieces < b.pieces);
    };
    for (qsizetype at = 0; at < word.size(); ++at) {
        if (!best[size_t(at)].reached) continue;
        const Cover& from = best[size_t(at)];
        if (const char* name = letterName(word[at]); name && from.letters < 2) {
            Cover next{from.letters + 1, from.pieces + 1,
                       (from.phones + ' ' + QLatin1String(name)).trimmed(), true};
            if (better(next, best[size_t(at) + 1])) best[size_t(at) + 1] = next;
        }
        for (qsizetype length = 3; at + length <= word.size(); ++length) {
            const QString phones = pronunciation(word.mid(at, length));
            if (phones.isEmpty()) continue;
            Cover next{from.letters, from.pieces + 1, (from.phones + ' ' + phones).trimmed(), true};
            if (better(next, best[size_t(at + length)])) best[size_t(at + length)] = next;
        }
    }
    const Cover& whole = best.back();
    if (whole.reached && whole.pieces > whole.letters) ways << whole.phones;
    // A name said as two letters and a word ("uxterm") is not read plainly: that reading
    // ("AH K S T EH R M") only catches the other name said after a verb ("open x term").
    if (!ways.isEmpty() && whole.letters >= 2) return ways;
    const QString plain = plainReading(word);
    if (!plain.isEmpty() && !ways.contains(plain)) ways << plain;
    return ways;
}

QString PocketsphinxRecognizers::phraseModelFor(const QStringList& vocabulary,
                                                const std::function<bool(const QString&)>& known) {
    const QStringList targets = phraseTargets(vocabulary, known);
    if (targets.isEmpty()) return {};
    QStringList leads;
    for (const QString& lead : leadIns()) {
        const QStringList words = lead.split(' ');
        if (std::all_of(words.begin(), words.end(), known)) leads << lead;
    }
    // A bigram model that allows exactly "[lead-in] name": a word follows only what it may
    // follow, every choice equally likely, with no back-off to anything else. Being an n-gram
    // model like the general one, its decoder reports word posteriors of the same kind.
    QStringList words;
    std::map<QString, QStringList> next;
    auto follow = [&](const QString& from, const QString& to) {
        QStringList& list = next[from];
        if (!list.contains(to)) list << to;
    };
    auto chain = [&](const QString& phrase, const QString& then) {
        const QStringList parts = phrase.split(' ');
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (!words.contains(parts[i])) words << parts[i];
            if (i + 1 < parts.size()) follow(parts[i], parts[i + 1]);
        }
        if (!then.isEmpty()) follow(parts.last(), then);
    };
    // A word of a longer name said alone ("build" of "Build Log") is less likely than a whole
    // name: where it enters and where it ends are weighed down.
    QSet<QString> wholeFirsts, wholeLasts, parts, entries = {QStringLiteral("<s>")};
    for (const QString& lead : leads) entries.insert(lead.section(' ', -1));
    for (const QString& target : targets)
        if (target.contains(' ')) {
            wholeFirsts.insert(target.section(' ', 0, 0));
            wholeLasts.insert(target.section(' ', -1));
        }
    for (const QString& target : targets)
        if (!target.contains(' '))
            for (const QString& other : targets)
                if (other.contains(' ') && other.split(' ').contains(target)) parts.insert(target);
    auto partAlone = [&](const QString& from, const QString& to) {
        return (entries.contains(from) && parts.contains(to) && !wholeFirsts.contains(to)) ||
               (parts.contains(from) && !wholeLasts.contains(from) &&
                (to == QLatin1String("</s>") || to == kWindowWord || to == kFolderWord));
    };
    for (const QString& after : {kWindowWord, kFolderWord})
        if (known(after)) {
            words << after;
            follow(after, QStringLiteral("</s>"));
        }
    for (const QString& target : targets) {
        follow(QStringLiteral("<s>"), target.section(' ', 0, 0));
        chain(target, QStringLiteral("</s>"));
        for (const QString& after : {kWindowWord, kFolderWord})
            if (known(after) && !namesCommand(target)) follow(target.section(' ', -1), after);
    }
    for (const QString& lead : leads) {
        follow(QStringLiteral("<s>"), lead.section(' ', 0, 0));
        chain(lead, {});
        for (const QString& target : targets)
            // Back follows only "go": "show back" would be no command, yet it was heard for
            // "go back" and left the speaker with nothing done.
            if (target != kBackWord || lead == QLatin1String("go"))
                follow(lead.section(' ', -1), target.section(' ', 0, 0));
    }
    // Everyday words where a name may stand, one after another up to the end, each less likely
    // than a name; none that is a word of this model already.
    QStringList others;
    for (const QString& w : otherWords())
        if (known(w) && !words.contains(w)) others << kOtherMark + w;
    QStringList openings = {QStringLiteral("<s>")};
    for (const QString& lead : leads) openings << lead.section(' ', -1);
    openings.removeDuplicates();
    std::map<QString, QStringList> otherNext;
    for (const QString& from : openings + others) otherNext[from] = others;
    for (const QString& other : others) follow(other, QStringLiteral("</s>"));
    words << others;

    qsizetype bigrams = 0;
    for (const auto& [from, to] : next) bigrams += to.size();
    for (const auto& [from, to] : otherNext) bigrams += to.size();
    const QString uniform = QString::number(std::log10(1.0 / double(words.size() + 1)), 'f', 4);
    QString arpa = QStringLiteral("\\data\\\nngram 1=%1\nngram 2=%2\n\n\\1-grams:\n")
                       .arg(words.size() + 2)
                       .arg(bigrams);
    arpa += QStringLiteral("-99.0000 <s> -99.0000\n") + uniform + QStringLiteral(" </s>\n");
    for (const QString& w : words) arpa += uniform + ' ' + w + QStringLiteral(" -99.0000\n");
    // Where a name may begin, all names together are one choice, as likely as the words of
    // lead-ins and the end beside them together: a lead-in before a name is then as likely with
    // eighty names as with five, where one share per name made "close travel plans" eighty times
    // less likely than "travel plans" alone.
    QSet<QString> firsts;  // "back" is a command beside the lead-ins, not one of the names
    for (const QString& target : targets)
        if (target != kBackWord) firsts.insert(target.section(' ', 0, 0));
    const auto startsName = [&](const QString& from, const QString& to) {
        return openings.contains(from) && firsts.contains(to);
    };
    std::map<QString, double> nameShare;  // of one name's first word, by the word before it
    arpa += QStringLiteral("\n\\2-grams:\n");
    for (const auto& [from, to] : next) {
        const auto names = std::count_if(to.begin(), to.end(), [&, &word = from](const QString& w) {
            return startsName(word, w);
        });
        const qsizetype rest = to.size() - names;
        const double namesMass = names == 0 ? 0.0 : rest == 0 ? 1.0 : 0.5;
        if (names > 0) nameShare[from] = namesMass;
        for (const QString& w : to) {
            const double share =
                startsName(from, w) ? namesMass / double(names) : (1.0 - namesMass) / double(rest);
            const double weight = partAlone(from, w) ? kPartWeight : 1.0;
            arpa +=
                QString::number(std::log10(weight * share), 'f', 4) + ' ' + from + ' ' + w + '\n';
        }
    }
    // Everyday words are as much less likely than the names as they stand for.
    for (const auto& [from, to] : otherNext) {
        if (to.isEmpty()) continue;
        const auto share = nameShare.find(from);
        const double mass = share == nameShare.end() ? 1.0 : share->second;
        const QString p =
            QString::number(std::log10(kOtherWeight * mass / double(others.size())), 'f', 4);
        for (const QString& w : to) arpa += p + ' ' + from + ' ' + w + '\n';
    }
    return arpa + QStringLiteral("\n\\end\\\n");
}

PocketsphinxRecognizers::PathReading PocketsphinxRecognizers::readPath(
    const std::vector<Segment>& path, bool phrase, const QSet<QString>& nameSteps) {
    PathReading reading;
    bool first = true, leadUnheard = false;
    int pause = 0;  // frames of silence and noise since the last word
    for (const Segment& segment : path) {
        const QString& word = segment.word;
        // The phrase model explains speech before its first word as silence: a lead-in it
        // could not hear ("minimise" of "minimise quarterly report"), which would turn a
        // window verb into a jump. Such a final is sure of nothing.
        if (std::exchange(first, false) && phrase && word == QLatin1String("<s>"))
            leadUnheard = segment.to - segment.from >= kLongestLeadFrames;
        if (word.isEmpty() || QStringLiteral("<[+(").contains(word[0])) {
            if (!word.isEmpty() && word != QLatin1String("<s>") && word != QLatin1String("</s>"))
                pause += segment.to - segment.from + 1;
            continue;
        }
        // Likewise a long pause between two words: where "the weather" of "open the weather
        // forecast" went when "open report" was heard; and a shorter one inside a name.
        const QString plain = word.section('(', 0, 0);
        if (phrase && !reading.confidences.empty() &&
            (pause >= kLongestPauseFrames ||
             (pause >= kLongestPauseInName &&
              nameSteps.contains(reading.heard.last() + ' ' + plain))))
            reading.unheard = true;
        pause = 0;
        if (!reading.everyday && word[0] == kOtherMark) {
            reading.everyday = true;
            reading.firstEveryday = reading.heard.size();
        }
        reading.heard << plain;
        reading.confidences.push_back(std::clamp(segment.posterior, 0.0, 1.0));
    }
    // Whatever was lost before a desktop or "back", the command is the same.
    if (leadUnheard && !namesCommand(reading.heard.join(' '))) reading.unheard = true;
    return reading;
}

namespace {
// The least posterior of the words `path` says and `other` does not (of all its words when it
// says nothing more).
double leastOwn(const PocketsphinxRecognizers::PathReading& path,
                const PocketsphinxRecognizers::PathReading& other) {
    double least = 1;
    bool own = false;
    for (qsizetype i = 0; i < path.heard.size(); ++i)
        if (!other.heard.contains(path.heard[i])) {
            least = std::min(least, path.confidences[size_t(i)]);
            own = true;
        }
    return own ? least : *std::min_element(path.confidences.begin(), path.confidences.end());
}
}  // namespace

std::optional<PocketsphinxRecognizers::PathReading> PocketsphinxRecognizers::nbestCommand(
    const PathReading& best, const std::vector<PathReading>& list) {
    // It names what the best path could not; the words before that stand ("close" heard as
    // "google" would turn a close into a jump).
    const QStringList said = best.heard.mid(0, best.firstEveryday);
    const PathReading* first = nullptr;
    const PathReading* second = nullptr;
    for (const PathReading& reading : list) {
        if (reading.heard.isEmpty() || reading.everyday || reading.unheard ||
            reading.heard.mid(0, said.size()) != said)
            continue;
        (first ? second : first) = &reading;
        if (second) break;
    }
    if (!first || (second && leastOwn(*first, *second) < kRivalFactor * leastOwn(*second, *first)))
        return std::nullopt;
    PathReading command = *first;
    // As sure as its least sure word: the lead-in alone may be heard well.
    const double least = *std::min_element(command.confidences.begin(), command.confidences.end());
    std::fill(command.confidences.begin(), command.confidences.end(), least);
    return command;
}

// One decoder on its own thread. Everything but the constructor and the destructor runs on
// that thread.
class DecoderWorker : public QObject {
public:
    using Handlers = std::pair<SpeechRecognizers::ResultHandler, SpeechRecognizers::ErrorHandler>;

    DecoderWorker(QString folder, bool grammar) : folder_(std::move(folder)), grammar_(grammar) {
        thread_.setObjectName(grammar ? QStringLiteral("sphinx-grammar")
                                      : QStringLiteral("sphinx-ngram"));
        moveToThread(&thread_);
        thread_.start();
    }
    ~DecoderWorker() override {
        // A decoder still being built is left to its builder, which frees it: waiting for it
        // would hold up a quitting program for seconds.
        {
            std::lock_guard guard(building_->lock);
            building_->abandoned = true;
        }
        building_->changed.notify_all();
        thread_.quit();
        thread_.wait();
        if (decoder_) ps_free(decoder_);
    }

    template <typename F>
    void post(F work) {
        QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
    }

    bool load() {
        if (decoder_ || failed_) return decoder_ != nullptr;
        {
            std::lock_guard guard(building_->lock);
            if (building_->abandoned) return false;
        }
        const ModelFiles files = modelFiles(folder_);
        if (!files.complete()) {
            failed_ = true;
            return false;
        }
        const QByteArray hmm = QFile::encodeName(files.hmm), lm = QFile::encodeName(files.lm),
                         dict = QFile::encodeName(files.dict);
        // The phrase decoder starts from a dictionary of the lead-ins only and learns each
        // session's names as they come: over the whole dictionary, setting a small model up
        // takes seconds. It keeps wide beams: its model allows few paths, so they cost little,
        // and narrow ones let a voice unlike the acoustic model's lose the right name early.
        QTemporaryFile leadDictionary(QDir::tempPath() + QStringLiteral("/skimbolt-XXXXXX.dict"));
        if (grammar_) {
            dictionaryPath_ = files.dict;
            const auto leads = pronunciationsOf({});
            if (leads.empty() || !leadDictionary.open()) {
                failed_ = true;
                return false;
            }
            for (const auto& [word, ways] : leads)
                for (qsizetype n = 0; n < ways.size(); ++n)
                    leadDictionary.write((variant(word, n) + ' ' + ways[n] + '\n').toUtf8());
            for (const QString& other : otherWords())
                if (const auto way = leads.find(other); way != leads.end())
                    leadDictionary.write(
                        (kOtherMark + other + ' ' + way->second.value(0) + '\n').toUtf8());
            leadDictionary.flush();
        }
        // The builder removes the file when it is done with it; nobody may wait for that.
        leadDictionary.setAutoRemove(false);
        const QByteArray leadPath =
            grammar_ ? QFile::encodeName(leadDictionary.fileName()) : QByteArray();
        // Building reads tens of megabytes and cannot be interrupted: it runs on a thread of
        // its own that nobody joins, touching only its own data, so the destructor need not
        // wait for it.
        std::thread([building = building_, grammar = grammar_, hmm, lm, dict, leadPath] {
            cmd_ln_t* config =
                grammar ? cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-dict",
                                      leadPath.constData(), "-beam", "1e-80", "-pbeam", "1e-80",
                                      "-wbeam", "1e-60", "-fwdflatbeam", "1e-80", "-fwdflatwbeam",
                                      "1e-60", nullptr)
                        : cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm",
                                      lm.constData(), "-dict", dict.constData(), nullptr);
            ps_decoder_t* decoder = config ? ps_init(config) : nullptr;
            if (config) cmd_ln_free_r(config);
            if (!leadPath.isEmpty()) ::unlink(leadPath.constData());
            std::unique_lock guard(building->lock);
            if (building->abandoned) {
                guard.unlock();
                if (decoder) ps_free(decoder);
                return;
            }
            building->decoder = decoder;
            building->done = true;
            guard.unlock();
            building->changed.notify_all();
        }).detach();
        std::unique_lock guard(building_->lock);
        building_->changed.wait(guard, [this] { return building_->done || building_->abandoned; });
        if (!building_->done) return false;
        decoder_ = std::exchange(building_->decoder, nullptr);
        failed_ = decoder_ == nullptr;
        return decoder_ != nullptr;
    }

    void begin(quint64 run, const QStringList& vocabulary, Handlers handlers,
               std::shared_ptr<std::atomic<bool>> cancelled) {
        abandon();
        handlers_ = std::move(handlers);
        cancelled_ = std::move(cancelled);
        if (!load()) return fail(QStringLiteral("recognizer unavailable"));
        if (grammar_) {
            const auto pronunciations = pronunciationsOf(vocabulary);
            const auto known = [&](const QString& word) { return pronunciations.count(word) > 0; };
            const QString arpa = PocketsphinxRecognizers::phraseModelFor(vocabulary, known);
            // The session's new names join the decoder's dictionary before its model is set.
            const QStringList targets = PocketsphinxRecognizers::phraseTargets(vocabulary, known);
            nameSteps_.clear();
            for (const QString& target : targets) {
                const QStringList words = target.split(' ');
                for (qsizetype i = 1; i < words.size(); ++i)
                    nameSteps_.insert(words[i - 1] + ' ' + words[i]);
            }
            for (const QString& target : targets)
                for (const QString& word : target.split(' ')) {
                    char* had = ps_lookup_word(decoder_, word.toUtf8().constData());
                    ckd_free(had);
                    const auto way = pronunciations.find(word);
                    if (had || way == pronunciations.end()) continue;
                    const QStringList& ways = way->second;
                    for (qsizetype n = 0; n < ways.size(); ++n)
                        ps_add_word(decoder_, variant(word, n).toUtf8().constData(),
                                    ways[n].toUtf8().constData(), FALSE);
                }
            QTemporaryFile file(QDir::tempPath() + QStringLiteral("/skimbolt-phrases-XXXXXX.lm"));
            if (arpa.isEmpty() || !file.open() || file.write(arpa.toUtf8()) < 0 || !file.flush() ||
                ps_set_lm_file(decoder_, "session",
                               QFile::encodeName(file.fileName()).constData()) < 0 ||
                ps_set_search(decoder_, "session") < 0)
                return fail(QStringLiteral("grammar rejected"));
        }
        if (ps_start_utt(decoder_) < 0) return fail(QStringLiteral("recognizer unavailable"));
        run_ = run;
        inUtterance_ = true;
        sinceHypothesis_ = 0;
        lastHypothesis_.clear();
    }

    void feed(quint64 run, const QByteArray& samples) {
        if (run != run_ || !inUtterance_) return;
        // A session that ended leaves its audio queued here, seconds of it when the decoder
        // runs behind: none of it is decoded any more.
        if (*cancelled_) return abandon();
        const auto* data = reinterpret_cast<const int16*>(samples.constData());
        const size_t count = size_t(samples.size()) / sizeof(int16);
        ps_process_raw(decoder_, data, count, FALSE, FALSE);
        if (grammar_ && !settled_) firstUtterance_ += samples;
        sinceHypothesis_ += count;
        if (sinceHypothesis_ < 1600) return;  // a partial about every 100 ms
        sinceHypothesis_ = 0;
        int32 score = 0;
        const char* hyp = ps_get_hyp(decoder_, &score);
        const QString text = hyp ? QString::fromUtf8(hyp).remove(kOtherMark).trimmed() : QString();
        if (text.isEmpty() || text == lastHypothesis_) return;
        lastHypothesis_ = text;
        deliver(SpeechResult{text, false, {}});
    }

    void end(quint64 run) {
        if (run != run_ || !inUtterance_) return;
        if (*cancelled_) return abandon();
        ps_end_utt(decoder_);
        inUtterance_ = false;
        run_ = 0;
        if (grammar_ && !settled_) {
            // A fresh decoder hears its first utterance with the model's stock cepstral mean,
            // far from this microphone's: once that utterance has moved the mean, the phrase
            // decoder hears it again, so the first command after launch is not misheard more
            // than the others. Its small model makes that quick; the general one would hold
            // its final result back past the session's wait for it.
            settled_ = true;
            const QByteArray audio = std::exchange(firstUtterance_, {});
            if (ps_start_utt(decoder_) >= 0) {
                ps_process_raw(decoder_, reinterpret_cast<const int16*>(audio.constData()),
                               size_t(audio.size()) / sizeof(int16), FALSE, FALSE);
                ps_end_utt(decoder_);
            }
        }
        int32 score = 0;
        const char* hyp = ps_get_hyp(decoder_, &score);
        // An everyday word stands where no name was heard: it comes out as itself, sure of
        // nothing, so the session never takes it for a name.
        QString text = hyp ? QString::fromUtf8(hyp).remove(kOtherMark).trimmed() : QString();
        if (text.isEmpty()) return fail(QStringLiteral("No speech detected"));
        // Word posteriors from the lattice, which both decoders build the same way (so their
        // figures compare). Without a lattice the segments carry no posterior, only a stand-in
        // 1.0: then no figure is given rather than a false certainty.
        std::vector<double> confidences;
        ps_get_prob(decoder_);  // computes the lattice's posteriors
        if (ps_lattice_t* lattice = ps_get_lattice(decoder_)) {
            logmath_t* lmath = ps_get_logmath(decoder_);
            std::vector<Segment> path;
            for (ps_seg_t* seg = ps_seg_iter(decoder_); seg; seg = ps_seg_next(seg)) {
                int from = 0, to = 0;
                int32 ascr = 0, lscr = 0, lback = 0;
                ps_seg_frames(seg, &from, &to);
                path.push_back({QString::fromUtf8(ps_seg_word(seg)), from, to,
                                logmath_exp(lmath, ps_seg_prob(seg, &ascr, &lscr, &lback))});
            }
            PathReading best = PocketsphinxRecognizers::readPath(path, grammar_, nameSteps_);
            // The best path and the lattice's n-best search weigh the same words differently,
            // and for a voice unlike the acoustic model's the first may end in everyday words
            // where the second ends in a command ("next xterm window" against "next do who and
            // though"). The command then stands, as sure as its words' posteriors say.
            if (grammar_ && best.everyday)
                if (auto command =
                        PocketsphinxRecognizers::nbestCommand(best, nbestTexts(lattice, lmath))) {
                    best = std::move(*command);
                    text = best.heard.join(' ');
                }
            confidences = std::move(best.confidences);
            if (best.everyday || best.unheard)
                std::fill(confidences.begin(), confidences.end(), 0.0);
        }
        deliver(SpeechResult{text, true, std::move(confidences)});
    }

    void abort(quint64 run) {
        if (run == run_) abandon();
    }

private:
    using Segment = PocketsphinxRecognizers::Segment;
    using PathReading = PocketsphinxRecognizers::PathReading;

    // The first different texts of the lattice's n-best list, each path read with its words'
    // lattice posteriors.
    std::vector<PathReading> nbestTexts(ps_lattice_t* lattice, logmath_t* lmath) const {
        const auto posteriors = nodePosteriors(lattice, lmath);
        std::vector<PathReading> texts;
        QSet<QString> seen;
        ps_nbest_t* nbest = ps_nbest(decoder_);
        for (int paths = 0; nbest && paths < kNbestPaths && seen.size() < kNbestTexts;
             ++paths, nbest = ps_nbest_next(nbest)) {
            std::vector<Segment> path;
            std::optional<int> base;  // the path's frames count from its first
            for (ps_seg_t* seg = ps_nbest_seg(nbest); seg; seg = ps_seg_next(seg)) {
                int from = 0, to = 0;
                ps_seg_frames(seg, &from, &to);
                if (!base) base = from;
                const QString word = QString::fromUtf8(ps_seg_word(seg));
                const auto it = posteriors.find({word, from - *base});
                path.push_back({word, from, to, it == posteriors.end() ? 0.0 : it->second});
            }
            PathReading reading = PocketsphinxRecognizers::readPath(path, true, nameSteps_);
            const QString text = reading.heard.join(' ');
            if (seen.contains(text)) continue;
            seen.insert(text);
            texts.push_back(std::move(reading));
        }
        if (nbest) ps_nbest_free(nbest);
        return texts;
    }
    // Each lattice node's posterior by its word and first frame: the n-best search's path
    // carries none of its own.
    static std::map<std::pair<QString, int>, double> nodePosteriors(ps_lattice_t* lattice,
                                                                    logmath_t* lmath) {
        std::vector<std::tuple<QString, int, double>> nodes;
        int first = std::numeric_limits<int>::max();
        for (ps_latnode_iter_t* it = ps_latnode_iter(lattice); it; it = ps_latnode_iter_next(it)) {
            ps_latnode_t* node = ps_latnode_iter_node(it);
            int16 firstEnd = 0, lastEnd = 0;
            const int from = ps_latnode_times(node, &firstEnd, &lastEnd);
            ps_latlink_t* link = nullptr;
            const double p = logmath_exp(lmath, ps_latnode_prob(lattice, node, &link));
            nodes.emplace_back(QString::fromUtf8(ps_latnode_word(lattice, node)), from, p);
            first = std::min(first, from);
        }
        std::map<std::pair<QString, int>, double> posteriors;
        for (const auto& [word, from, p] : nodes) {
            double& kept = posteriors[{word, from - first}];
            kept = std::max(kept, p);
        }
        return posteriors;
    }

    // Every pronunciation ("to" is also "T AH") of the words of the lead-ins, the built-in
    // names and `names`, read from the model's dictionary: the whole of it would hold megabytes.
    std::unordered_map<QString, QStringList> pronunciationsOf(const QStringList& names) const {
        QSet<QByteArray> wanted;
        for (const QStringList* fixed : {&leadIns(), &builtinTargets(), &otherWords()})
            for (const QString& phrase : *fixed)
                for (const QString& word : phrase.split(' ')) wanted.insert(word.toUtf8());
        wanted.insert(kWindowWord.toUtf8());
        wanted.insert(kFolderWord.toUtf8());
        QSet<QString> nameWordSet;
        for (const QString& name : names)
            for (const QString& word : nameWords(name)) {
                nameWordSet.insert(word);
                // The pieces an unknown word may be said as ("xterm": "x" "term").
                for (qsizetype from = 0; from < word.size(); ++from)
                    for (qsizetype length = 3; from + length <= word.size(); ++length)
                        wanted.insert(word.mid(from, length).toUtf8());
            }
        std::unordered_map<QString, QStringList> found;
        QFile file(dictionaryPath_);
        if (!file.open(QIODevice::ReadOnly)) return found;
        const QByteArray text = file.readAll();
        for (const QByteArray& line : text.split('\n')) {
            const qsizetype space = line.indexOf(' ');
            if (space <= 0) continue;
            QByteArray word = line.left(space);
            if (word.endsWith(')') && word.contains('(')) word.truncate(word.indexOf('('));
            if (wanted.contains(word))
                found[QString::fromUtf8(word)] << QString::fromUtf8(line.mid(space + 1).trimmed());
        }
        // Common ways of saying a verb that the dictionary lacks: "minimise" with the second
        // vowel said fully, as in "minimum" ("we my" was heard for it where this was missing).
        static const std::pair<const char*, const char*> extraWays[] = {
            {"minimize", "M IH N IH M AY Z"}};
        for (const auto& [word, way] : extraWays)
            if (const auto it = found.find(QString::fromLatin1(word)); it != found.end())
                if (!it->second.contains(QLatin1String(way))) it->second << QLatin1String(way);
        const auto first = [&found](const QString& piece) {
            const auto it = found.find(piece);
            return it == found.end() ? QString() : it->second.value(0);
        };
        std::unordered_map<QString, QStringList> derived;
        for (const QString& word : nameWordSet)
            if (!found.count(word))
                if (const QStringList ways = PocketsphinxRecognizers::spokenForms(word, first);
                    !ways.isEmpty())
                    derived[word] = ways;
        found.merge(derived);
        return found;
    }
    // The dictionary's name of a word's n-th pronunciation.
    static QString variant(const QString& word, qsizetype n) {
        return n == 0 ? word : QStringLiteral("%1(%2)").arg(word).arg(n + 1);
    }

    void abandon() {
        if (inUtterance_) ps_end_utt(decoder_);
        firstUtterance_.clear();
        inUtterance_ = false;
        run_ = 0;
    }
    void deliver(SpeechResult result) {
        onMain([handler = handlers_.first, cancelled = cancelled_, result] {
            if (!*cancelled) handler(result);
        });
    }
    void fail(const QString& message) {
        abandon();
        onMain([handler = handlers_.second, cancelled = cancelled_, message] {
            if (!*cancelled) handler(message);
        });
    }

    // A decoder on its way from the builder thread.
    struct Building {
        std::mutex lock;
        std::condition_variable changed;
        bool done = false;
        bool abandoned = false;  // the worker is gone: the builder frees what it built
        ps_decoder_t* decoder = nullptr;
    };

    QThread thread_;
    QString folder_;
    bool grammar_;
    const std::shared_ptr<Building> building_ = std::make_shared<Building>();
    ps_decoder_t* decoder_ = nullptr;
    bool failed_ = false;
    QString dictionaryPath_;
    quint64 run_ = 0;
    bool inUtterance_ = false;
    size_t sinceHypothesis_ = 0;
    bool settled_ = false;  // an utterance has set the decoder's cepstral mean
    QByteArray firstUtterance_;
    QString lastHypothesis_;
    QSet<QString> nameSteps_;  // two words that follow each other inside a name ("build log")
    Handlers handlers_;
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(true);
};

namespace {

class DecoderTask final : public SpeechRecognitionTask {
public:
    using Activity = PocketsphinxRecognizers::Activity;
    DecoderTask(std::weak_ptr<DecoderWorker> worker, quint64 run, std::weak_ptr<Activity> activity)
        : worker_(std::move(worker)), run_(run), activity_(std::move(activity)) {}
    ~DecoderTask() override { cancel(); }

    std::shared_ptr<std::atomic<bool>> cancelled() const { return cancelled_; }
    void appendAudio(const QByteArray& samples) override {
        if (ended_) return;
        touch();
        // The worker may be building its decoder still: the audio waits in its queue.
        if (const auto w = worker_.lock())
            w->post([w = w.get(), run = run_, samples] { w->feed(run, samples); });
    }
    void endAudio() override {
        if (ended_) return;
        ended_ = true;
        touch();
        if (const auto w = worker_.lock()) w->post([w = w.get(), run = run_] { w->end(run); });
    }
    void cancel() override {
        if (*cancelled_) return;
        *cancelled_ = true;
        ended_ = true;
        // Gone when its decoders were freed: nothing is left to abandon.
        if (const auto w = worker_.lock()) w->post([w = w.get(), run = run_] { w->abort(run); });
    }

private:
    void touch() {
        if (const auto activity = activity_.lock()) activity->touch();
    }

    std::weak_ptr<DecoderWorker> worker_;
    quint64 run_;
    std::weak_ptr<Activity> activity_;
    bool ended_ = false;
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
};

quint64 nextRun() {
    static std::atomic<quint64> run{0};
    return ++run;
}

}  // namespace

PocketsphinxRecognizers::PocketsphinxRecognizers(QString modelRoot, Clock& clock)
    : modelRoot_(modelRoot.isEmpty() ? QString::fromLatin1(PocketsphinxLocales::kModelRoot)
                                     : std::move(modelRoot)),
      clock_(clock),
      activity_(std::make_shared<Activity>(Activity{clock, QDateTime()})),
      release_(clock.createTimer()) {
    // pocketsphinx logs through one handle for the whole process, which a decoder given a log
    // file replaces and closes: two decoders built at once (a first session builds two) wrote
    // through a closed handle and corrupted the heap. Logging is off, once, before any decoder
    // exists, and no decoder names a log file.
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        err_set_logfp(nullptr);
        // The decoders' large blocks must go back to the system when they are freed. With
        // glibc's moving threshold, the first large free raises it, later large blocks land in
        // the heap, and a third of the decoders' memory stayed resident after their release.
        // A fixed threshold keeps every large block in a mapping of its own.
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    });
}

PocketsphinxRecognizers::~PocketsphinxRecognizers() = default;

bool PocketsphinxRecognizers::authorized() {
    for (const RecognitionLocale& l : PocketsphinxLocales(modelRoot_).supportedLocales())
        if (modelFiles(l.modelFolder).complete()) return true;
    return false;
}

std::shared_ptr<DecoderWorker> PocketsphinxRecognizers::worker(const QString& locale,
                                                               bool grammar) {
    const QString key = locale + (grammar ? kPhraseEngineSuffix : "");
    auto it = workers_.find(key);
    if (it != workers_.end()) return it->second;
    const QString folder = modelFolderOf(modelRoot_, locale);
    if (folder.isEmpty() || !modelFiles(folder).complete()) return nullptr;
    auto worker = std::make_shared<DecoderWorker>(folder, grammar);
    workers_[key] = worker;
    return worker;
}

void PocketsphinxRecognizers::releaseWhenIdle() {
    const auto idle = std::chrono::milliseconds(activity_->lastUse.msecsTo(clock_.now()));
    if (idle < kIdleRelease) {
        release_->start(std::chrono::duration_cast<std::chrono::milliseconds>(kIdleRelease) - idle,
                        false, [this] { releaseWhenIdle(); });
        return;
    }
    // A decoder still being built is freed by its builder when it is done.
    workers_.clear();
    // The decoders' many blocks went back to the allocator, not to the system: hand back the
    // free pages so the program's footprint falls to what it was before voice was used.
    malloc_trim(0);
}

std::vector<SpeechRecognizers::Engine> PocketsphinxRecognizers::start(
    const QString& locale, const QStringList& vocabulary, const HandlerFactory& handlers) {
    std::vector<Engine> engines;
    for (bool grammar : {false, true}) {
        if (grammar && vocabulary.isEmpty()) continue;
        const std::shared_ptr<DecoderWorker> w = worker(locale, grammar);
        if (!w) continue;
        const QString id =
            locale + (grammar ? QString::fromLatin1(kPhraseEngineSuffix) : QString());
        const quint64 run = nextRun();
        auto task = std::make_unique<DecoderTask>(w, run, activity_);
        // The first utterance builds the decoder; begin() waits for it on the worker's thread.
        w->post([w = w.get(), run, vocabulary, h = handlers(id), cancelled = task->cancelled()] {
            w->begin(run, vocabulary, h, cancelled);
        });
        engines.push_back({id, std::move(task)});
    }
    if (!engines.empty()) {
        activity_->touch();
        if (!release_->isActive())
            release_->start(kIdleRelease, false, [this] { releaseWhenIdle(); });
    }
    return engines;
}

// ---------------------------------------------------------------------------------------

// The sound server's client can block inside QAudioSource::start for good (a device that went
// away): the source lives on a thread of its own, and the main thread never waits for its
// start. Samples and a failure come back to the main thread, to the run that is still current.
struct QtAudioCapture::State {
    struct Link {
        std::atomic<int> run{0};
        std::function<void(const QByteArray&)> onAudio;  // main thread only
    };
    // Touched on the audio thread only.
    struct Side {
        std::unique_ptr<QAudioSource> source;
        QIODevice* io = nullptr;
    };
    QAudioDevice chosen;
    QThread* thread = new QThread;
    QObject* worker = new QObject;
    std::shared_ptr<Link> link = std::make_shared<Link>();
    std::shared_ptr<Side> side = std::make_shared<Side>();
    // A start still running on the audio thread.
    std::shared_ptr<std::atomic<bool>> starting = std::make_shared<std::atomic<bool>>(false);
};

QtAudioCapture::QtAudioCapture() : state_(std::make_unique<State>()) {
    state_->thread->setObjectName(QStringLiteral("audio"));
    state_->worker->moveToThread(state_->thread);
    QObject::connect(state_->thread, &QThread::finished, state_->worker, &QObject::deleteLater);
    state_->thread->start();
}

QtAudioCapture::~QtAudioCapture() {
    stop();
    QThread* thread = state_->thread;
    // Ends after the stop above has run there.
    QMetaObject::invokeMethod(
        state_->worker, [thread] { thread->quit(); }, Qt::QueuedConnection);
    if (thread->wait(QDeadlineTimer(500))) {
        delete thread;
        return;
    }
    // Still held inside the sound server's client: left behind rather than waited for.
}

bool QtAudioCapture::selectDevice(const QString& uid) {
    for (const QAudioDevice& device : QMediaDevices::audioInputs())
        if (QString::fromUtf8(device.id()) == uid) {
            state_->chosen = device;
            return true;
        }
    return false;
}

QByteArray QtAudioCapture::toSpeechFormat(const QByteArray& data, int channels, int rate,
                                          SampleKind kind) {
    if (channels <= 0 || rate <= 0) return {};
    const int bytes = kind == SampleKind::uint8 ? 1 : kind == SampleKind::int16 ? 2 : 4;
    const qsizetype frames = data.size() / (bytes * channels);
    auto sample = [&](qsizetype frame, int channel) -> double {
        const char* p = data.constData() + (frame * channels + channel) * bytes;
        switch (kind) {
            case SampleKind::uint8:
                return (double(uint8_t(*p)) - 128.0) / 128.0;
            case SampleKind::int16: {
                int16_t v;
                std::memcpy(&v, p, 2);
                return v / 32768.0;
            }
            case SampleKind::int32: {
                int32_t v;
                std::memcpy(&v, p, 4);
                return v / 2147483648.0;
            }
            case SampleKind::float32: {
                float v;
                std::memcpy(&v, p, 4);
                return v;
            }
        }
        return 0;
    };
    const qsizetype outFrames = frames * 16000 / rate;
    QByteArray out(outFrames * 2, Qt::Uninitialized);
    auto* target = reinterpret_cast<int16_t*>(out.data());
    for (qsizetype i = 0; i < outFrames; ++i) {
        const qsizetype frame = std::min<qsizetype>(frames - 1, i * rate / 16000);
        double mixed = 0;
        for (int c = 0; c < channels; ++c) mixed += sample(frame, c);
        mixed /= channels;
        target[i] = int16_t(std::lround(std::clamp(mixed, -1.0, 32767.0 / 32768.0) * 32768.0));
    }
    return out;
}

QString QtAudioCapture::start(std::function<void(const QByteArray&)> onAudio,
                              std::function<void(const QString&)> onFailure) {
    stop();
    if (state_->starting->load())
        return QStringLiteral("mic start failed: the input device does not answer");
    const std::shared_ptr<State::Link> link = state_->link;
    const int run = ++link->run;
    link->onAudio = std::move(onAudio);
    // A failure found on the audio thread, for the run that is still current.
    const auto fail = [link, run, onFailure = std::move(onFailure)](const QString& message) {
        onMain([link, run, onFailure, message] {
            if (link->run != run) return;
            link->onAudio = nullptr;
            if (onFailure) onFailure(message);
        });
    };
    state_->starting->store(true);
    // Everything that asks the sound server (the devices present, their formats, the start)
    // happens on the audio thread.
    QMetaObject::invokeMethod(
        state_->worker,
        [side = state_->side, link, run, chosen = state_->chosen, fail, starting = state_->starting,
         worker = state_->worker] {
            // The chosen input only while it is still there: a device that went away is never
            // opened.
            QAudioDevice device = QMediaDevices::defaultAudioInput();
            if (!chosen.isNull())
                for (const QAudioDevice& present : QMediaDevices::audioInputs())
                    if (present.id() == chosen.id()) device = present;
            QAudioFormat format;
            format.setSampleRate(16000);
            format.setChannelCount(1);
            format.setSampleFormat(QAudioFormat::Int16);
            if (!device.isNull() && !device.isFormatSupported(format))
                format = device.preferredFormat();
            if (device.isNull() || format.sampleRate() <= 0 || format.channelCount() <= 0) {
                starting->store(false);
                fail(QStringLiteral("mic format unavailable - input device busy or changing"));
                return;
            }
            const bool native = format.sampleRate() == 16000 && format.channelCount() == 1 &&
                                format.sampleFormat() == QAudioFormat::Int16;
            SampleKind kind = SampleKind::int16;
            switch (format.sampleFormat()) {
                case QAudioFormat::UInt8:
                    kind = SampleKind::uint8;
                    break;
                case QAudioFormat::Int32:
                    kind = SampleKind::int32;
                    break;
                case QAudioFormat::Float:
                    kind = SampleKind::float32;
                    break;
                default:
                    break;
            }
            side->source = std::make_unique<QAudioSource>(device, format);
            // The sound server hands audio over in pieces of this size: 20 ms. A tenth of a
            // second held the last words back that long, and the sound server's own latency
            // more, before the silence wait could even start. The audio thread reads nothing
            // else, so the short pieces cost no dropped audio.
            side->source->setBufferSize(format.bytesForDuration(20000));
            side->io = side->source->start();
            starting->store(false);
            if (!side->io || side->source->error() != QAudio::NoError) {
                const int error = int(side->source->error());
                side->io = nullptr;
                side->source.reset();
                fail(QStringLiteral("mic start failed: audio error %1").arg(error));
                return;
            }
            QObject::connect(
                side->io, &QIODevice::readyRead, worker, [side, link, run, native, kind, format] {
                    if (!side->io) return;
                    QByteArray data = side->io->readAll();
                    if (data.isEmpty()) return;
                    if (!native)
                        data =
                            toSpeechFormat(data, format.channelCount(), format.sampleRate(), kind);
                    QCoreApplication* application = QCoreApplication::instance();
                    if (!application) return;
                    QMetaObject::invokeMethod(
                        application,
                        [link, run, data] {
                            if (link->run == run && link->onAudio) link->onAudio(data);
                        },
                        Qt::QueuedConnection);
                });
        },
        Qt::QueuedConnection);
    return {};
}

void QtAudioCapture::stop() {
    ++state_->link->run;
    state_->link->onAudio = nullptr;
    QMetaObject::invokeMethod(
        state_->worker,
        [side = state_->side, worker = state_->worker] {
            if (side->io) QObject::disconnect(side->io, nullptr, worker, nullptr);
            side->io = nullptr;
            if (side->source) side->source->stop();
            side->source.reset();
        },
        Qt::QueuedConnection);
}

}  // namespace skimbolt
