#include "voice/session/voice_decision_rules.h"

#include <QMultiHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <optional>

#include "core/debug_log.h"
#include "platform/speech_recognition.h"
#include "voice/session/voice_session_rules.h"
#include "voice/understanding/phonetics.h"

namespace skimbolt::voice_decision {
namespace {

const QSet<QString>& backFillerWords() {
    static const QSet<QString> words{"go",    "geh", "gehe",  "jump",   "spring", "springe",
                                     "again", "mal", "bitte", "please", "nochmal"};
    return words;
}

const QSet<QString>& backWords() {
    static const QSet<QString> words{"back", QStringLiteral("zurück"), "zurueck"};
    return words;
}

const QSet<QString>& windowWords() {
    static const QSet<QString> words{"window", "windows", "fenster"};
    return words;
}

const QSet<QString>& revealWords() {
    static const QSet<QString> words{"show", "reveal", "zeig", "zeige", "zeigen", "where", "wo"};
    return words;
}

const QSet<QString>& revealStopWords() {
    static const QSet<QString> words{"mir", "me", "ist", "is", "in", "im", "finder"};
    return words;
}

QString score1(double score) {
    return QString::asprintf("%.1f", score);
}

}  // namespace

double transcriptQuality(const QString& text, double confidence,
                         const std::vector<JumpTarget>& index,
                         const std::vector<VocabAlias>& aliases) {
    const double q = confidence * kConfidenceWeight +
                     kWordWeight * text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
    // A desktop or going back names no target, yet is a command as understood as a name.
    if (VoiceCommand::spaceNumber(text) || isBackCommand(splitWords(text.toLower())))
        return q + kMatchBonus;
    const QString target = VoiceCommand::parse(text).target;
    if (target.isEmpty()) return q;
    return rankTargets(VoiceSessionRules::applyAliases(target, aliases), index, 1).empty()
               ? q
               : q + kMatchBonus;
}

QString pickBestTranscript(const VoiceUtterance& utterance, const std::vector<JumpTarget>& index,
                           const std::vector<VocabAlias>& aliases) {
    struct Candidate {
        QString text;
        double conf = 0;
        bool sure = false;
        bool phrase = false;
    };
    QSet<QString> engines;
    for (const auto& [engine, text] : utterance.partials) engines.insert(engine);
    for (const auto& [engine, final] : utterance.finals) engines.insert(engine);
    QStringList ordered(engines.begin(), engines.end());
    ordered.sort();

    std::vector<Candidate> candidates;
    for (const QString& engine : ordered) {
        const auto final = utterance.finals.find(engine);
        if (final != utterance.finals.end() && !final->second.text.trimmed().isEmpty()) {
            candidates.push_back(
                {final->second.text.trimmed(), final->second.confidence,
                 sureFinal(engine, final->second) ||
                     (isPhraseEngine(engine) && namedAlike(utterance, final->second.text)),
                 isPhraseEngine(engine)});
            continue;
        }
        const auto partial = utterance.partials.find(engine);
        if (partial != utterance.partials.end() && !partial->second.trimmed().isEmpty())
            candidates.push_back({partial->second.trimmed(), 0});
    }
    if (candidates.empty()) return utterance.lastText.trimmed();
    if (candidates.size() == 1) return candidates.front().text;

    // What an engine was unsure of never outweighs what another was sure of.
    const bool anySure =
        std::any_of(candidates.begin(), candidates.end(), [](const auto& c) { return c.sure; });
    // Where both engines are sure, the phrase engine's command stands unless the general engine
    // heard other words in its name's place: it is said in the session's own words, where the
    // general engine loses a verb ("plus travel plans") or splits a name ("fire fox", "work space
    // for") that then finds a picker or nothing.
    if (std::count_if(candidates.begin(), candidates.end(), [](const auto& c) { return c.sure; }) >
        1)
        for (const Candidate& candidate : candidates)
            if (candidate.sure && candidate.phrase && !heardOtherwise(utterance, candidate.text) &&
                !unsureNameUnheard(utterance, candidate.text)) {
                debugLog(QStringLiteral("voice: picked '%1' (conf %2), the phrase engine's, "
                                        "which the general engine did not hear otherwise")
                             .arg(candidate.text, QString::asprintf("%.2f", candidate.conf)));
                return candidate.text;
            }
    Candidate best = candidates.front();
    double bestQuality = -1;
    for (const Candidate& candidate : candidates) {
        if (anySure && !candidate.sure) continue;
        const double quality = transcriptQuality(candidate.text, candidate.conf, index, aliases);
        if (quality > bestQuality) {
            best = candidate;
            bestQuality = quality;
        }
    }
    debugLog(QStringLiteral("voice: picked '%1' (conf %2) from %3 engines")
                 .arg(best.text, QString::asprintf("%.2f", best.conf))
                 .arg(candidates.size()));
    return best.text;
}

bool sureFinal(const QString& engine, const VoiceUtterance::Final& final) {
    return final.confidence >= (isPhraseEngine(engine) ? kPhraseEngineFloor : kGeneralEngineFloor);
}

namespace {
const QSet<QString>& leadingWords() {
    static const QSet<QString> leading = {
        "open", "launch",   "start",    "go",   "to",     "navigate", "switch", "jump",
        "take", "me",       "bring",    "up",   "show",   "reveal",   "where",  "is",
        "find", "search",   "for",      "look", "google", "close",    "exit",   "quit",
        "hide", "minimize", "minimise", "next", "the",    "my",       "window"};
    return leading;
}
}  // namespace

QStringList nameWordsOf(const QString& command) {
    QStringList words;
    for (const QString& word : splitWords(command.toLower()))
        if (!leadingWords().contains(word)) words << word;
    return words;
}

namespace {

// Words of five letters and more that say nothing of what a speaker named.
const QSet<QString>& littleLongWords() {
    static const QSet<QString> words = {"there",  "their",   "these",  "those", "where", "which",
                                        "would",  "could",   "should", "shall", "about", "that's",
                                        "what's", "they're", "you're", "we're", "i've",  "you've"};
    return words;
}

// How much two words share in letters, in pairs of letters with their edges (0 to 1): "capacity"
// and "audacity" share half, "recipes" and "audacity" almost nothing.
double sharedLetterPairs(const QString& a, const QString& b) {
    const auto pairs = [](const QString& word) {
        const QString edged = QLatin1Char('#') + word + QLatin1Char('#');
        QStringList all;
        for (qsizetype i = 0; i + 1 < edged.size(); ++i) all << edged.mid(i, 2);
        return all;
    };
    const QStringList left = pairs(a);
    QStringList right = pairs(b);
    const qsizetype total = left.size() + right.size();
    qsizetype shared = 0;
    for (const QString& pair : left)
        if (right.removeOne(pair)) ++shared;
    return total == 0 ? 0.0 : 2.0 * double(shared) / double(total);
}

// About how many syllables `word` has: its runs of vowels, less a silent final "e".
int syllables(const QString& word) {
    int runs = 0;
    bool inVowels = false;
    for (const QChar c : word) {
        const bool vowel = QStringLiteral("aeiouy").contains(c);
        if (vowel && !inVowels) ++runs;
        inVowels = vowel;
    }
    if (runs > 1 && word.endsWith(QLatin1Char('e')) && !word.endsWith(QLatin1String("le"))) --runs;
    return std::max(runs, 1);
}

// A word of `final` with its posterior, when the engine gave one for each word.
struct HeardWord {
    QString word;
    double posterior = 0;
};
std::optional<std::vector<HeardWord>> heardWords(const VoiceUtterance::Final& final) {
    // As the engine spells them: one posterior for "it's".
    const QStringList words = final.text.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty() || qsizetype(final.words.size()) != words.size()) return std::nullopt;
    std::vector<HeardWord> heard;
    for (qsizetype i = 0; i < words.size(); ++i)
        heard.push_back({words[i], final.words[size_t(i)]});
    return heard;
}

// How alike two words are in letters or in sound: their letter pairs, or those of their
// Metaphone keys ("trouble" and "travel", "center" and "server" share few letters, but sound
// alike), where "th" is "f", the two sounds most often heard one for the other ("thoughts" for
// "fox").
double likeness(const QString& a, const QString& b) {
    const auto key = [](const QString& word) {
        return metaphoneKey(word).replace(QLatin1Char('0'), QLatin1Char('f'));
    };
    return std::max(sharedLetterPairs(a, b), sharedLetterPairs(key(a), key(b)));
}

// The best likeness of `word` to a word of `name` or the name said as one.
double likenessToName(const QString& word, const QStringList& name) {
    double best = likeness(word, name.join(QString()));
    for (const QString& part : name) best = std::max(best, likeness(word, part));
    return best;
}

// A word that may stand for a name: none of a command's words nor a little one.
bool namingWord(const QString& word, qsizetype least) {
    return word.size() >= least && !leadingWords().contains(word) &&
           !littleLongWords().contains(word);
}

// Whether `word` is a lead-in that closes, quits, hides or minimizes a window rather than going
// to it (a name's word never is, however like one).
bool isWindowVerb(const QString& word) {
    const auto verb = leadingWords().contains(word) ? VoiceCommand::matchVerb(word) : std::nullopt;
    return verb && (*verb == VoiceCommand::Verb::close || *verb == VoiceCommand::Verb::quit ||
                    *verb == VoiceCommand::Verb::minimize || *verb == VoiceCommand::Verb::hide);
}

// Whether `words` hold `word`, or one like it (kSameWord), at `least` or more.
bool heardAlike(const std::vector<HeardWord>& words, const QString& word, double least) {
    return std::any_of(words.begin(), words.end(), [&](const HeardWord& heard) {
        return heard.posterior >= least &&
               (heard.word == word || likeness(heard.word, word) >= kSameWord);
    });
}

// Whether each window verb (see isWindowVerb) the phrase engine's final `said` was unsure of is
// among the `words` a general engine heard: the phrase engine heard "show my pictures" as "show
// quit pictures", and the general engine's agreeing on the name must not make it quit.
bool unsureVerbsHeard(const VoiceUtterance::Final& said, const std::vector<HeardWord>& words) {
    const auto saidWords = heardWords(said);
    if (!saidWords) return true;
    return std::all_of(saidWords->begin(), saidWords->end(), [&](const HeardWord& verb) {
        return !isWindowVerb(verb.word) || verb.posterior >= kUnsureName ||
               heardAlike(words, verb.word, kHeardAtAll);
    });
}

// The phrase engine's final that heard `command`, or none.
const VoiceUtterance::Final* phraseFinalOf(const VoiceUtterance& utterance,
                                           const QString& command) {
    for (const auto& [engine, final] : utterance.finals)
        if (isPhraseEngine(engine) && final.text.trimmed() == command.trimmed()) return &final;
    return nullptr;
}

// Logs the word `engine` surely heard where `command`'s name was; true, as the name is refused.
bool saysHeardAs(const QString& command, const HeardWord& heard, const QString& engine) {
    debugLog(QStringLiteral("voice: '%1' heard as '%2' by %3 (%4)")
                 .arg(command, heard.word, engine, QString::asprintf("%.2f", heard.posterior)));
    return true;
}

// How each word of the name of `command`, the phrase engine's final, fits the audio against the
// `general` engine's path over its frames; with "window": the phrase engine closes a forced name
// with it as readily.
std::vector<WordFit> nameFits(const VoiceUtterance& utterance, const QString& command,
                              const VoiceUtterance::Final& general) {
    std::vector<WordFit> fits;
    const QStringList name = nameWordsOf(command);
    for (const auto& [engine, phrase] : utterance.finals) {
        if (!isPhraseEngine(engine) || phrase.text.trimmed() != command.trimmed()) continue;
        for (WordFit& fit : wordFits(phrase, general)) {
            const QString word = fit.word.toLower();
            if (name.contains(word) || word == QLatin1String("window")) fits.push_back(fit);
        }
    }
    return fits;
}

// Whether a general engine's final (any, or only a sure one) heard no word like each of `name`'s.
// With a posterior for each of its words, a sure one heard otherwise only when it surely heard
// a word that stands for a name and sounds like none of `name`'s: the mean of an utterance's
// words is mostly that of the little words ("oh", "the") a voice unlike the acoustic model's is
// heard as, which says nothing of the name.
bool nameUnheard(const VoiceUtterance& utterance, const QString& command, const QStringList& name,
                 bool anyConfidence) {
    for (const auto& [engine, final] : utterance.finals) {
        if (isPhraseEngine(engine)) continue;
        if (!anyConfidence)
            if (const auto words = heardWords(final)) {
                // Where the name fits the audio as well as this engine's own path there, what the
                // engine surely heard was its language's choice, not the sound's ("months" for
                // "scratch notes").
                const std::vector<WordFit> fits = nameFits(utterance, command, final);
                if (!fits.empty() && !VoiceCommand::spaceNumber(command) &&
                    std::all_of(fits.begin(), fits.end(),
                                [](const WordFit& fit) { return fit.perFrame >= kFitsAsWell; }))
                    continue;
                // A name a voice unlike the acoustic model's was heard as two words ("opened fire
                // thought" for "open firefox") is like the sure one of them joined to its
                // neighbour; not where the neighbour alone holds a name's word ("weekly monthly"
                // for "weekly budget" heard no "budget").
                const auto joinedLikeness = [&](size_t i) {
                    const QString& word = (*words)[i].word;
                    double best = likenessToName(word, name);
                    const auto join = [&](const QString& neighbour, const QString& joined) {
                        if (likenessToName(neighbour, name) < kSameWord)
                            best = std::max(best, likenessToName(joined, name));
                    };
                    if (i > 0) join((*words)[i - 1].word, (*words)[i - 1].word + word);
                    if (i + 1 < words->size())
                        join((*words)[i + 1].word, word + (*words)[i + 1].word);
                    return best;
                };
                // Nor a word like one of the command's others ("widow" for "window"): the
                // command heard, not other speech.
                const QStringList said = splitWords(command.toLower());
                const auto likeCommand = [&](const QString& word) {
                    return std::any_of(said.begin(), said.end(), [&](const QString& other) {
                        return likeness(word, other) >= kUnlikeName;
                    });
                };
                // Where the lead-in was said: the share of the command's syllables before its
                // name, against the share of the heard words' syllables up to each word.
                const qsizetype nameAt = said.indexOf(name.first());
                int leadSyllables = 0, commandSyllables = 0, heardSyllables = 0;
                for (qsizetype i = 0; i < said.size(); ++i) {
                    commandSyllables += syllables(said[i]);
                    if (i < nameAt) leadSyllables += syllables(said[i]);
                }
                for (const HeardWord& heard : *words) heardSyllables += syllables(heard.word);
                int upTo = 0;
                for (size_t i = 0; i < words->size(); ++i) {
                    const HeardWord& heard = (*words)[i];
                    upTo += syllables(heard.word);
                    // Over before the name began: the lead-in misheard ("might" for "minimise").
                    const bool inLeadIn = nameAt > 0 && double(upTo) * commandSyllables <=
                                                            double(leadSyllables) * heardSyllables;
                    if (heard.posterior >= kGeneralSureWord && namingWord(heard.word, 5) &&
                        joinedLikeness(i) < kUnlikeName && !likeCommand(heard.word) && !inLeadIn)
                        return saysHeardAs(command, heard, engine);
                }
                continue;
            }
        if (!anyConfidence && final.confidence < kGeneralOpposes) continue;
        // Its words after those a command starts with ("switch to" of "switch to a desktop
        // eight" holds no "two"), and none it all but ruled out.
        QStringList heard;
        if (const auto words = heardWords(final)) {
            for (const HeardWord& word : *words)
                if (word.posterior >= kHeardAtAll) heard << splitWords(word.word);
        } else {
            heard = splitWords(final.text.toLower());
        }
        while (!heard.isEmpty() && leadingWords().contains(heard.first())) heard.removeFirst();
        QStringList pieces = heard;
        for (qsizetype i = 1; i < heard.size(); ++i)
            if (heard[i - 1].size() >= 2 && heard[i].size() >= 2) pieces << heard[i - 1] + heard[i];
        for (const QString& word : name) {
            // A spelled letter ("x" of "x term") is heard as anything ("ex", "axe").
            if (word.size() < 2) continue;
            // Alike in letters, or said alike ("two" and "to", "four" and "for").
            static const QMultiHash<QString, QString> sameSound = {
                {"one", "won"},  {"two", "to"},    {"two", "too"},
                {"four", "for"}, {"four", "fore"}, {"eight", "ate"}};
            const QString key = metaphoneKey(word);
            const bool held = std::any_of(pieces.begin(), pieces.end(), [&](const QString& piece) {
                // A word of three letters shares a Soundex key with too many ("two", "the").
                const double alike =
                    word.size() > 3 ? similarity(word, piece) : double(word == piece);
                return alike >= kSameWord || sameSound.contains(word, piece) ||
                       (!key.isEmpty() && metaphoneKey(piece) == key);
            });
            if (!held) {
                debugLog(QStringLiteral("voice: '%1' not heard by %2 ('%3', conf %4)")
                             .arg(command, engine, final.text,
                                  QString::asprintf("%.2f", final.confidence)));
                return true;
            }
        }
    }
    return false;
}

// The least posterior of the words of a phrase engine's `final` that name its target, when the
// engine gave one for each word.
std::optional<double> leastNamePosterior(const VoiceUtterance::Final& final) {
    const auto words = heardWords(final);
    if (!words) return std::nullopt;
    std::optional<double> least;
    for (const HeardWord& heard : *words)
        if (!leadingWords().contains(heard.word))
            least = std::min(least.value_or(1.0), heard.posterior);
    return least;
}

// Whether `words` hold `run`, its words one after the other.
bool holdsRun(const QStringList& words, const QStringList& run) {
    for (qsizetype at = 0; at + run.size() <= words.size(); ++at)
        if (words.mid(at, run.size()) == run) return true;
    return false;
}

}  // namespace

bool heardOtherwise(const VoiceUtterance& utterance, const QString& command) {
    const QStringList name = nameWordsOf(command);
    if (name.isEmpty()) return false;
    if (!VoiceCommand::spaceNumber(command)) return nameUnheard(utterance, command, name, false);
    // A desktop's number, which the phrase engine hears among eight others like it, must be
    // heard by the general engine however unsure it is of its other words ("the top three"),
    // unless the phrase engine is sure of it: then it is refused only as a name is, or where a
    // general engine surely heard the desktop's word run on into a longer one ("spaceship" for
    // "space two"): the number's place held the rest of that word.
    const QStringList place = name.mid(0, name.size() - 1);
    const auto runOn = [&] {
        for (const auto& [engine, final] : utterance.finals)
            if (const auto words = heardWords(final); words && !isPhraseEngine(engine))
                for (const HeardWord& heard : *words)
                    for (const QString& word : place)
                        if (heard.posterior >= kGeneralSureWord &&
                            heard.word.size() > word.size() && heard.word.startsWith(word) &&
                            !place.contains(heard.word)) {
                            return saysHeardAs(command, heard, engine);
                        }
        return false;
    };
    for (const auto& [engine, final] : utterance.finals)
        if (isPhraseEngine(engine) && final.text.trimmed() == command.trimmed())
            if (const auto words = heardWords(final);
                words && words->back().posterior >= kSureNumber)
                return runOn() || nameUnheard(utterance, command, name, false);
    return nameUnheard(utterance, command, name.mid(name.size() - 1), true);
}

bool unsureNameUnheard(const VoiceUtterance& utterance, const QString& command,
                       const QStringList& names) {
    if (VoiceCommand::spaceNumber(command)) return false;
    const VoiceUtterance::Final* phrase = phraseFinalOf(utterance, command);
    if (!phrase) return false;
    const auto words = heardWords(*phrase);
    if (!words) return false;
    QStringList otherwise;  // what the general engines heard that may name something
    for (const auto& [engine, final] : utterance.finals)
        if (!isPhraseEngine(engine))
            for (const QString& word : splitWords(final.text.toLower()))
                if (namingWord(word, 3)) otherwise << word;
    // Whether a word of the name after the `at`th is sure and held by this name alone.
    const QStringList name = nameWordsOf(command);
    const auto vouched = [&](size_t at) {
        for (size_t later = at + 1; later < words->size(); ++later) {
            const HeardWord& sure = (*words)[later];
            if (leadingWords().contains(sure.word) || sure.posterior < kSureLaterWord) continue;
            qsizetype holders = 0;
            bool ownName = false;
            for (const QString& other : names)
                if (splitWords(other.toLower()).contains(sure.word)) {
                    ++holders;
                    ownName = ownName || nameWordsOf(other) == name;
                }
            if (holders == 1 && ownName) return true;
        }
        return false;
    };
    for (size_t at = 0; at < words->size(); ++at) {
        const HeardWord& heard = (*words)[at];
        if (leadingWords().contains(heard.word) || heard.posterior >= kUnsureName) continue;
        if (std::none_of(otherwise.begin(), otherwise.end(),
                         [&](const QString& word) {
                             return sharedLetterPairs(word, heard.word) >= kLikeName;
                         }) &&
            !vouched(at)) {
            debugLog(QStringLiteral("voice: '%1' unsure of '%2' (%3), which no other engine heard")
                         .arg(command, heard.word, QString::asprintf("%.2f", heard.posterior)));
            return true;
        }
    }
    return false;
}

bool mixesNames(const QString& command, const QStringList& names) {
    if (names.isEmpty() || VoiceCommand::spaceNumber(command)) return false;
    // As the phrase engine reads a name: runs of letters, lower-cased (no digits).
    const auto wordsOf = [](const QString& text) {
        static const QRegularExpression separators(QStringLiteral("[^\\p{L}']+"));
        QStringList words;
        for (const QString& word : text.toLower().split(separators, Qt::SkipEmptyParts))
            if (!leadingWords().contains(word)) words << word;
        return words;
    };
    QStringList said = wordsOf(command);
    // What may follow a name, and the name every session has.
    if (said.size() > 1 && said.last() == QLatin1String("folder")) said.removeLast();
    if (said.isEmpty() || said == QStringList{QStringLiteral("back")}) return false;
    for (const QString& name : names)
        if (holdsRun(wordsOf(name), said)) return false;
    debugLog(QStringLiteral("voice: '%1' names none of the session's names").arg(command));
    return true;
}

namespace {
// Whether `words` hold, after a word of `command`'s lead-in (before `nameStart`) heard as itself,
// a word that may name something before `restStart`: speech where the name's first words were.
bool saidBetween(const std::vector<HeardWord>& words, const QString& command,
                 const QString& nameStart, const QString& restStart) {
    const QStringList said = splitWords(command.toLower());
    const QStringList lead = said.mid(0, std::max<qsizetype>(said.indexOf(nameStart), 0));
    std::optional<size_t> after;
    for (size_t i = 0; i < words.size(); ++i) {
        if (lead.contains(words[i].word)) after = i;
        if (words[i].word == restStart) break;
        if (after && i > *after && namingWord(words[i].word, 5)) return true;
    }
    return false;
}
}  // namespace

bool addedWordsUnheard(const VoiceUtterance& utterance, const QString& command,
                       const QStringList& names) {
    const QStringList name = nameWordsOf(command);
    if (name.size() < 2 || VoiceCommand::spaceNumber(command)) return false;
    for (const auto& [engine, final] : utterance.finals) {
        const auto words = heardWords(final);
        if (isPhraseEngine(engine) || !words) continue;
        const auto surelyHeard = [&](const QString& word) {
            return std::any_of(words->begin(), words->end(), [&](const HeardWord& h) {
                return h.word == word && h.posterior >= kGeneralSureWord;
            });
        };
        const auto heardAlike = [&](const QString& word) {
            return std::any_of(words->begin(), words->end(), [&](const HeardWord& h) {
                return likeness(h.word, word) >= kUnlikeName;
            });
        };
        for (const QString& other : names) {
            const QStringList shorter = nameWordsOf(other);
            if (shorter.isEmpty() || shorter.size() >= name.size() ||
                name.mid(name.size() - shorter.size()) != shorter)
                continue;
            const QStringList added = name.mid(0, name.size() - shorter.size());
            if (std::all_of(shorter.begin(), shorter.end(), surelyHeard) &&
                std::none_of(added.begin(), added.end(), heardAlike) &&
                !saidBetween(*words, command, name.first(), shorter.first())) {
                debugLog(QStringLiteral("voice: '%1' heard by %2 as '%3' without '%4'")
                             .arg(command, engine, other, added.join(' ')));
                return true;
            }
        }
    }
    return false;
}

bool otherNameHeard(const VoiceUtterance& utterance, const QString& command,
                    const QStringList& names) {
    const QStringList name = nameWordsOf(command);
    if (name.isEmpty() || VoiceCommand::spaceNumber(command)) return false;
    for (const auto& [engine, final] : utterance.finals) {
        if (isPhraseEngine(engine)) continue;
        const QStringList heard = splitWords(final.text.toLower());
        if (std::any_of(heard.begin(), heard.end(), [&](const QString& h) {
                return std::any_of(name.begin(), name.end(),
                                   [&](const QString& w) { return likeness(h, w) >= kUnlikeName; });
            }))
            continue;
        for (const QString& other : names) {
            const QStringList words = nameWordsOf(other);
            if (words.size() < 2 || words == name || !holdsRun(heard, words)) continue;
            debugLog(QStringLiteral("voice: '%1' heard by %2 as '%3'").arg(command, engine, other));
            return true;
        }
    }
    return false;
}

bool partOfNameUnheard(const VoiceUtterance& utterance, const QString& command,
                       const JumpTarget& target) {
    const QStringList name = nameWordsOf(command);
    const QStringList title = splitWords(target.title.toLower());
    // A name is shortened to its last words ("terminal" of "Fixture Terminal", "writer" of
    // "LibreOffice Writer"); its first words alone are what a forced name looks like.
    if (name.isEmpty() || name.size() >= title.size() || name.last() == title.last()) return false;
    return nameUnheard(utterance, command, name, true);
}

bool generalEngineAlone(const VoiceUtterance& utterance, const QString& transcript) {
    bool phraseHeard = false;
    for (const auto& [engine, final] : utterance.finals) {
        if (!isPhraseEngine(engine)) continue;
        if (final.text.trimmed() == transcript.trimmed()) return false;
        phraseHeard = true;
    }
    return phraseHeard;
}

bool saysWholeTitle(const QString& transcript, const JumpTarget& target) {
    const QStringList said = splitWords(transcript.toLower());
    const QStringList title = splitWords(target.title.toLower());
    return !title.isEmpty() && std::all_of(title.begin(), title.end(), [&](const QString& word) {
        return said.contains(word);
    });
}

bool namedAlike(const VoiceUtterance& utterance, const QString& command) {
    // Only a command whose lead-in was heard: without it, a lost window verb would turn into a
    // jump. And only names of words long enough not to be everyday ones ("eat").
    const QStringList said = splitWords(command.toLower());
    const QStringList name = nameWordsOf(command);
    if (said.isEmpty() || !leadingWords().contains(said.first()) || name.isEmpty() ||
        std::any_of(name.begin(), name.end(), [](const QString& w) { return w.size() < 4; }))
        return false;
    const VoiceUtterance::Final* phrase = phraseFinalOf(utterance, command);
    for (const auto& [engine, final] : utterance.finals) {
        if (isPhraseEngine(engine)) continue;
        const auto words = heardWords(final);
        if (!words || (phrase && !unsureVerbsHeard(*phrase, *words))) continue;
        if (std::all_of(name.begin(), name.end(),
                        [&](const QString& part) { return heardAlike(*words, part, kAgreed); }))
            return true;
    }
    return false;
}

VoiceUtterance withNameHeardWhole(const VoiceUtterance& utterance, const QStringList& names) {
    const auto phrase = std::find_if(utterance.finals.begin(), utterance.finals.end(),
                                     [](const auto& entry) { return isPhraseEngine(entry.first); });
    if (phrase == utterance.finals.end()) return utterance;
    const VoiceUtterance::Final& said = phrase->second;
    if (sureFinal(phrase->first, said) && leastNamePosterior(said).value_or(1.0) >= kUnsureName)
        return utterance;
    const QStringList saidWords = splitWords(said.text.toLower());
    qsizetype lead = 0;
    while (lead < saidWords.size() && leadingWords().contains(saidWords[lead])) ++lead;
    if (lead == 0) return utterance;
    const auto saidPosteriors = heardWords(said);
    QStringList best;
    std::vector<double> bestPosteriors;
    for (const auto& [engine, final] : utterance.finals) {
        if (isPhraseEngine(engine)) continue;
        const auto words = heardWords(final);
        if (!words || !unsureVerbsHeard(said, *words)) continue;
        for (const QString& name : names) {
            const QStringList nameWords = splitWords(name.toLower());
            if (nameWords.isEmpty() || nameWords.size() > qsizetype(words->size()) ||
                nameWords.size() <= best.size())
                continue;
            const size_t from = words->size() - size_t(nameWords.size());
            std::vector<double> posteriors;
            for (qsizetype i = 0; i < nameWords.size(); ++i) {
                const HeardWord& heard = (*words)[from + size_t(i)];
                if (heard.word != nameWords[i] || heard.posterior < kAgreed ||
                    nameWords[i].size() < 4)
                    break;
                posteriors.push_back(heard.posterior);
            }
            if (qsizetype(posteriors.size()) != nameWords.size()) continue;
            best = nameWords;
            bestPosteriors = posteriors;
        }
    }
    if (best.isEmpty()) return utterance;
    VoiceUtterance heard = utterance;
    VoiceUtterance::Final& composed = heard.finals[phrase->first];
    composed.text = (saidWords.mid(0, lead) + best).join(QLatin1Char(' '));
    composed.words.clear();
    for (qsizetype i = 0; i < lead; ++i)
        composed.words.push_back(saidPosteriors ? (*saidPosteriors)[size_t(i)].posterior
                                                : said.confidence);
    composed.words.insert(composed.words.end(), bestPosteriors.begin(), bestPosteriors.end());
    composed.confidence = *std::min_element(composed.words.begin(), composed.words.end());
    // Its words' places were the phrase engine's own words'.
    composed.spans.clear();
    debugLog(QStringLiteral("voice: '%1' with the name %2 heard whole: '%3'")
                 .arg(said.text, best.join(QLatin1Char(' ')), composed.text));
    return heard;
}

std::vector<WordFit> wordFits(const VoiceUtterance::Final& phrase,
                              const VoiceUtterance::Final& general) {
    std::vector<WordFit> fits;
    if (general.spans.empty()) return fits;
    for (const SpeechResult::Span& word : phrase.spans) {
        if (!isSpokenWord(word.word)) continue;
        double other = 0;
        for (const SpeechResult::Span& span : general.spans) {
            const int from = std::max(word.from, span.from), to = std::min(word.to, span.to);
            if (to >= from) other += span.acoustic * (to - from + 1) / (span.to - span.from + 1);
        }
        fits.push_back(
            {word.word, word.from, word.to, (word.acoustic - other) / (word.to - word.from + 1)});
    }
    return fits;
}

bool fitsWorseThanHeard(const VoiceUtterance& utterance, const QString& command) {
    const QStringList name = nameWordsOf(command);
    if (name.isEmpty() || VoiceCommand::spaceNumber(command)) return false;
    for (const auto& [engine, general] : utterance.finals) {
        if (isPhraseEngine(engine)) continue;
        for (const WordFit& fit : nameFits(utterance, command, general)) {
            if (fit.perFrame >= kWorseFit) continue;
            for (const SpeechResult::Span& span : general.spans) {
                // Heard there: at least half of it within the name's word.
                const int shared = std::min(fit.to, span.to) - std::max(fit.from, span.from);
                const QString heard = span.word.toLower();
                if (!isSpokenWord(span.word) || 2 * (shared + 1) < span.to - span.from + 1 ||
                    !namingWord(heard, 5) || likenessToName(heard, name) >= kUnlikeName)
                    continue;
                debugLog(QStringLiteral("voice: '%1' fits '%2' %3 a frame worse than %4, "
                                        "which heard '%5' there")
                             .arg(command, fit.word, QString::asprintf("%.2f", -fit.perFrame),
                                  engine, heard));
                return true;
            }
        }
    }
    return false;
}

bool trustworthy(const VoiceUtterance& utterance, const QString& text, const QStringList& names) {
    for (const auto& [engine, final] : utterance.finals)
        if (final.text.trimmed() == text &&
            (sureFinal(engine, final) || (isPhraseEngine(engine) && namedAlike(utterance, text))))
            return !isPhraseEngine(engine) ||
                   (!heardOtherwise(utterance, text) &&
                    !unsureNameUnheard(utterance, text, names) && !mixesNames(text, names) &&
                    !addedWordsUnheard(utterance, text, names) &&
                    !otherNameHeard(utterance, text, names) &&
                    !fitsWorseThanHeard(utterance, text));
    debugLog(QStringLiteral("voice: '%1' not sure enough to act on").arg(text));
    return false;
}

namespace {
// A desktop's number stands only on what the general engine heard (heardOtherwise), so it
// waits for that engine ("open space two" for "open the spaceship"), unless what the general
// engine heard as it listened already holds the number: its latest partial, read as if sure of
// every word, so that it may refuse more than its final would, never less.
bool numberHeardSoFar(const VoiceUtterance& utterance, const QString& command) {
    VoiceUtterance heard;
    for (const auto& [engine, final] : utterance.finals)
        if (isPhraseEngine(engine)) heard.finals[engine] = final;
    for (const auto& [engine, partial] : utterance.partials) {
        if (isPhraseEngine(engine) || utterance.finals.count(engine)) continue;
        const qsizetype words = partial.split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
        // Named apart, so that the trace does not pass the partial's stand-in 1.0 for a final's.
        heard.finals[engine + QStringLiteral(" so far")] = {
            partial, 1.0, std::vector<double>(size_t(words), 1.0)};
    }
    const QStringList name = nameWordsOf(command);
    return heard.finals.size() > 1 && !heardOtherwise(heard, command) &&
           !nameUnheard(heard, command, name.mid(name.size() - 1), true);
}
}  // namespace

bool holdsSureCommand(const VoiceUtterance& utterance) {
    for (const auto& [engine, final] : utterance.finals)
        if (isPhraseEngine(engine) && !final.text.trimmed().isEmpty() && sureFinal(engine, final) &&
            leastNamePosterior(final).value_or(1.0) >= kUnsureName &&
            (!VoiceCommand::spaceNumber(final.text) || numberHeardSoFar(utterance, final.text)))
            return true;
    return false;
}

bool allBackWords(const QStringList& words) {
    for (const QString& word : words)
        if (!backWords().contains(word)) return false;
    return true;
}

bool allHitsWithoutURL(const std::vector<ScoredTarget>& hits) {
    for (const ScoredTarget& hit : hits)
        if (hit.target.url) return false;
    return true;
}

bool sameTitleAndKind(const JumpTarget& a, const JumpTarget& b) {
    return a.kind == b.kind && a.title.toLower() == b.title.toLower();
}

bool isBackCommand(const QStringList& words) {
    QStringList rest;
    for (const QString& word : words)
        if (!backFillerWords().contains(word)) rest << word;
    return !rest.isEmpty() && allBackWords(rest);
}

bool isFileManagerApp(const RunningApp& app) {
    static const QSet<QString> names{"pcmanfm",  "pcmanfm-qt", "thunar",  "org.gnome.nautilus",
                                     "nautilus", "nemo",       "dolphin", "org.kde.dolphin",
                                     "caja"};
    return names.contains(app.wmClass.toLower()) || names.contains(app.appId.toLower());
}

bool isSwitchableApp(const RunningApp& app,
                     const std::function<std::optional<bool>(const RunningApp&)>& onScreen) {
    if (!isFileManagerApp(app)) return true;
    const std::optional<bool> shown = onScreen ? onScreen(app) : std::nullopt;
    return shown.value_or(false);
}

std::optional<RunningApp> chooseBackApp(
    const std::optional<RunningApp>& previous, const std::vector<RunningApp>& history,
    const std::optional<RunningApp>& frontmost,
    const std::function<bool(const RunningApp&)>& isTerminated,
    const std::function<bool(const RunningApp&)>& isSwitchable) {
    std::vector<RunningApp> list;
    if (previous) list.push_back(*previous);
    list.insert(list.end(), history.begin(), history.end());
    std::erase_if(list, [&](const RunningApp& app) {
        return isTerminated(app) || (frontmost && app.isSameApplication(*frontmost));
    });
    if (list.empty()) return std::nullopt;
    for (const RunningApp& app : list)
        if (isSwitchable(app)) return app;
    return list.front();
}

Decision decide(const QString& transcript, const DecisionInputs& inputs) {
    const QStringList words = splitWords(transcript.toLower());
    Decision decision;

    if (isBackCommand(words)) {
        decision.kind = Decision::Kind::back;
        return decision;
    }

    bool windowIntent = false;
    for (const QString& word : words) windowIntent = windowIntent || windowWords().contains(word);
    if (windowIntent) {
        // Only words that may name the application: a verb or lead-in ("next", "open") is
        // inside many names ("Nextcloud", "OpenShot") and says nothing of which one.
        QStringList rest;
        for (const QString& word : nameWordsOf(transcript))
            if (!windowWords().contains(word) && word.size() > 2) rest << word;
        const std::vector<RunningApp> apps = rest.isEmpty() || !inputs.runningApps
                                                 ? std::vector<RunningApp>{}
                                                 : inputs.runningApps();
        for (const RunningApp& app : apps) {
            if (app.name.isEmpty()) continue;
            const QString name = app.name.toLower();
            for (const QString& word : rest) {
                if (!name.contains(word)) continue;
                decision.kind = Decision::Kind::appWindow;
                decision.app = app;
                return decision;
            }
        }
    }

    bool reveal = false;
    for (const QString& word : words) reveal = reveal || revealWords().contains(word);
    QString toParse = transcript;
    if (reveal) {
        QStringList kept;
        for (const QString& word : words)
            if (!revealWords().contains(word) && !revealStopWords().contains(word)) kept << word;
        toParse = kept.join(QLatin1Char(' '));
    }

    // A title that holds a verb ("Open Office Notes") is named whole: the command is what
    // stands before it, not split at the title's own verb.
    QString commandPart = toParse, wholeTitle;
    {
        const QStringList said = splitWords(toParse.toLower());
        QSet<QString> titles;
        for (const JumpTarget& target : inputs.index) titles.insert(target.title.toLower());
        for (qsizetype from = 1; from < said.size() && wholeTitle.isEmpty(); ++from) {
            const QString rest = said.mid(from).join(QLatin1Char(' '));
            if (!titles.contains(rest) || VoiceCommand::parse(rest).target == rest) continue;
            wholeTitle = rest;
            commandPart = said.mid(0, from).join(QLatin1Char(' '));
        }
    }
    const VoiceCommand::Parsed parsed = VoiceCommand::parse(commandPart);
    std::optional<VoiceCommand::WinVerb> verb;
    for (const VoiceCommand::Step& step : parsed.steps) {
        if (step.type != VoiceCommand::Step::Type::window) continue;
        verb = step.verb;
        break;
    }
    const QString phrase =
        VoiceSessionRules::applyAliases(!wholeTitle.isEmpty()     ? wholeTitle
                                        : parsed.target.isEmpty() ? toParse
                                                                  : parsed.target,
                                        inputs.aliases);

    std::vector<JumpTarget> containerCandidates;
    bool inContainer = false;
    const qsizetype containerAt =
        std::max(words.lastIndexOf(QStringLiteral("in")), words.lastIndexOf(QStringLiteral("im")));
    if (containerAt >= 1 && containerAt < words.size() - 1) {
        const QStringList ownerWords = words.mid(containerAt + 1);
        for (const JumpTarget& target : inputs.index)
            if (!target.owner.isEmpty() && containsAllWords(ownerWords, target.owner.toLower()))
                containerCandidates.push_back(target);
        if (!containerCandidates.empty()) {
            inContainer = true;
            debugLog(QStringLiteral("voice: container '%1' → %2 targets")
                         .arg(ownerWords.join(QLatin1Char(' ')))
                         .arg(containerCandidates.size()));
        }
    }
    const auto& candidates = inContainer ? containerCandidates : inputs.index;
    std::vector<ScoredTarget> hits = inputs.rank
                                         ? inputs.rank(phrase, candidates, kRankLimit)
                                         : rankTargetsWithScores(phrase, candidates, kRankLimit);

    const bool anyCurrent =
        std::any_of(hits.begin(), hits.end(), [](const auto& h) { return h.target.current; });
    const bool anyOther =
        std::any_of(hits.begin(), hits.end(), [](const auto& h) { return !h.target.current; });
    if (anyCurrent && anyOther) {
        debugLog(QStringLiteral("voice: dropping current tab from candidates"));
        std::erase_if(hits, [](const ScoredTarget& h) { return h.target.current; });
    }

    // A file's name said whole, which no target bears: the file, not the target whose title
    // sounds nearest ("budget notes" is no "Weekly Budget").
    const auto samePhrase = [&](const QString& name) {
        return name.compare(phrase, Qt::CaseInsensitive) == 0;
    };
    const bool namesFile =
        std::any_of(inputs.fileNames.begin(), inputs.fileNames.end(), samePhrase) &&
        std::none_of(inputs.index.begin(), inputs.index.end(),
                     [&](const JumpTarget& target) { return samePhrase(target.title); });
    bool fromFiles = false;
    if ((hits.empty() || (reveal && allHitsWithoutURL(hits)) || namesFile) && inputs.searchFiles) {
        const std::vector<JumpTarget> files = inputs.searchFiles(phrase, kFileLimit);
        if (!files.empty()) {
            hits.clear();
            for (const JumpTarget& file : files) hits.push_back({file, 0.0});
            fromFiles = true;
        }
    }

    debugLog(
        QStringLiteral("voice: simple jump '%1' verb=%2 reveal=%3 → %4 (%5 hits, top %6)")
            .arg(transcript,
                 verb ? QString::fromLatin1(VoiceCommand::winVerbName(*verb)) : QStringLiteral("-"),
                 reveal ? QStringLiteral("true") : QStringLiteral("false"),
                 hits.empty() ? QStringLiteral("(none)") : hits.front().target.title)
            .arg(hits.size())
            .arg(hits.empty() ? QStringLiteral("-") : score1(hits.front().score)));

    decision.verb = verb;
    decision.reveal = reveal;
    decision.phrase = phrase;
    if (hits.empty()) {
        decision.kind = Decision::Kind::noTargets;
        return decision;
    }
    const ScoredTarget& top = hits.front();
    if (!fromFiles && top.score < kFloor) {
        debugLog(
            QStringLiteral("voice: top score %1 below floor → no match").arg(score1(top.score)));
        decision.kind = Decision::Kind::belowFloor;
        return decision;
    }

    std::vector<JumpTarget> sameTitle;
    for (const ScoredTarget& hit : hits)
        if (sameTitleAndKind(hit.target, top.target)) sameTitle.push_back(hit.target);
    if (sameTitle.size() >= 2) {
        decision.kind = Decision::Kind::picker;
        decision.targets = sameTitle;
        return decision;
    }

    bool jump = false;
    if (hits.size() < 2) {
        jump = true;
    } else if (fromFiles) {
        const QString title = top.target.title.toLower();
        const QString spoken = phrase.toLower();
        jump = title.startsWith(spoken) || spoken.startsWith(title);
    } else if (top.score >= kSureScore) {
        jump = hits[1].score < kRunnerUpFactor * top.score ||
               hits[1].target.title.toLower() == top.target.title.toLower();
    }
    if (jump) {
        decision.kind = Decision::Kind::jump;
        decision.targets = {top.target};
    } else {
        decision.kind = Decision::Kind::picker;
        for (size_t i = 0; i < hits.size() && i < size_t(kPickerSize); ++i)
            decision.targets.push_back(hits[i].target);
    }
    return decision;
}

QString verbLabel(VoiceCommand::WinVerb verb, const QString& title) {
    static const char* const words[] = {"Close", "Minimize", "Hide", "Quit"};
    return QString::fromLatin1(words[int(verb)]) + QStringLiteral(" · ") + title;
}

}  // namespace skimbolt::voice_decision
