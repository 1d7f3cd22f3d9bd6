#include "platform/linux/speech/phrase_model.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "platform/speech_recognition.h"

namespace skimbolt {

namespace {

// What an utterance may start with: the command verbs the session understands, with the little
// words a speaker puts between them and a name, and the words that ask to show something. Only
// this model's language: a verb of another language would be heard in place of a name.
const QStringList& leadIns() {
    static const QStringList leads = {
        "open",    "launch",     "start",      "go",       "go to",   "navigate to", "switch to",
        "jump to", "take me to", "bring up",   "show",     "show me", "reveal",      "where is",
        "find",    "search",     "search for", "look for", "google",  "close",       "exit",
        "quit",    "hide",       "minimize",   "minimise", "next"};
    return leads;
}
const QString kBackWord = QStringLiteral("back");
// The name every session has: back. The desktops come with the session's names, as many as the
// desktop has: a desktop that does not exist is no name.
const QStringList& builtinTargets() {
    static const QStringList targets = {kBackWord};
    return targets;
}
const QStringList& desktopPlaces() {
    static const QStringList places = {"desktop", "workspace", "space"};
    return places;
}
const QStringList& desktopNumbers() {
    static const QStringList numbers = {"one", "two",   "three", "four", "five",
                                        "six", "seven", "eight", "nine"};
    return numbers;
}
// "desktop four", "workspace two": a command that names no target, whatever was lost before it.
bool namesDesktop(const QString& phrase) {
    const QStringList words = phrase.split(' ');
    return words.size() == 2 && desktopPlaces().contains(words[0]) &&
           desktopNumbers().contains(words[1]);
}
bool namesCommand(const QString& phrase) {
    return builtinTargets().contains(phrase) || namesDesktop(phrase);
}
}  // namespace

// Speech that names nothing on this desktop comes out as these everyday words instead of as the
// nearest name, and a final holding one names nothing.
const QStringList& PhraseModel::otherWords() {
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

namespace {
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
// How much surer than the next command of that list the first must be of the words they do not
// share: "open editor" came first for "open x term", less sure of "editor" than the second was
// of "xterm". Where the first was right it was surer by 1.95 and more.
constexpr double kRivalFactor = 1.5;

// What may follow a name: "next xterm window" asks for an application's next window.
const QString kWindowWord = QStringLiteral("window");
// And what a speaker says after a folder's name ("desktop folder"): without it, the model
// could only hear a desktop there.
const QString kFolderWord = QStringLiteral("folder");

}  // namespace

// A letter the dictionary's alphabet lacks stays inside its word, so "schließe" is one unknown
// word, not "schlie e".
QStringList PhraseModel::nameWords(const QString& name) {
    static const QRegularExpression separators(QStringLiteral("[^\\p{L}']+"));
    return name.toLower().split(separators, Qt::SkipEmptyParts);
}

namespace {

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

QStringList PhraseModel::fixedWords() {
    QStringList words;
    for (const QStringList* fixed : {&leadIns(), &builtinTargets(), &otherWords()})
        for (const QString& phrase : *fixed) words << phrase.split(' ');
    words << kWindowWord << kFolderWord << desktopPlaces() << desktopNumbers();
    return words;
}

QStringList PhraseModel::phraseTargets(const QStringList& vocabulary,
                                       const std::function<bool(const QString&)>& known) {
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
    // A desktop beyond those the session has is heard as itself, not as the nearest one there
    // is ("desktop eight" as "desktop two"): the session refuses it as a name of nothing.
    QSet<QString> places;
    for (const QString& target : targets)
        if (namesDesktop(target)) places.insert(target.section(' ', 0, 0));
    for (const QString& place : desktopPlaces())
        if (places.contains(place))
            for (const QString& number : desktopNumbers())
                if (known(number)) add(place + ' ' + number);
    return targets;
}

QStringList PhraseModel::spokenForms(const QString& word,
                                     const std::function<QString(const QString&)>& pronunciation) {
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

QString PhraseModel::phraseModelFor(const QStringList& vocabulary,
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

PhraseModel::PathReading PhraseModel::readPath(const std::vector<Segment>& path, bool phrase,
                                               const QSet<QString>& nameSteps) {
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
        if (!isSpokenWord(word)) {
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
double leastOwn(const PhraseModel::PathReading& path, const PhraseModel::PathReading& other) {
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

std::optional<PhraseModel::PathReading> PhraseModel::nbestCommand(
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

}  // namespace skimbolt
