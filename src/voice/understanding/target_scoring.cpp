/*
 * Ranks jump targets against a spoken phrase. The phrase is lower-cased and split, the candidates
 * are narrowed by a trailing "in <application>" and by kind words, and the remaining words are
 * scored against each target's title, subtitle and owner, by letters first and by sound or
 * spelling otherwise. The filler and kind tables are built on first use and stay unchanged. The
 * usage counts are shared by the whole process behind a lock, and a ranking works on one snapshot
 * of them.
 */
#include "voice/understanding/target_scoring.h"

#include <QReadWriteLock>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include "voice/understanding/phonetics.h"

namespace skimbolt {

namespace {

using Kind = JumpTarget::Kind;

// Walks the text by code point, joining surrogate pairs so that a letter outside the basic plane
// is judged as one character. `start` is -1 between runs and otherwise the index where the current
// run began. Separators are dropped, so no empty word is returned.
template <class IsWordCharacter>
QStringList splitRuns(const QString& text, IsWordCharacter isWord) {
    QStringList words;
    qsizetype start = -1;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        char32_t c = text.at(i).unicode();
        qsizetype width = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            width = 2;
        }
        if (isWord(c)) {
            if (start < 0) start = i;
        } else if (start >= 0) {
            words << text.mid(start, i - start);
            start = -1;
        }
        i += width;
    }
    // A run that reaches the end of the text met no separator to close it.
    if (start >= 0) words << text.mid(start);
    return words;
}

// Accepts a target when its owner contains one of the application names, or when its title or
// subtitle ends in one of the extensions. The dot is part of the suffix: with "key", "talk.key"
// matches and "monkey" does not.
bool officeRule(const JumpTarget& target, std::initializer_list<const char*> appNames,
                std::initializer_list<const char*> extensions) {
    const QString owner = target.owner.toLower();
    for (const char* name : appNames)
        if (owner.contains(QLatin1String(name))) return true;
    const QString title = target.title.toLower();
    const QString subtitle = target.subtitle.toLower();
    for (const char* ext : extensions) {
        const QString suffix = QLatin1Char('.') + QLatin1String(ext);
        if (title.endsWith(suffix) || subtitle.endsWith(suffix)) return true;
    }
    return false;
}

// The map must be touched only while the lock is held, since usage counts may be set and read on
// different threads.
struct UsageStore {
    QReadWriteLock lock;
    QHash<QString, int> map;
};

// A function-local static is created on first use, and the language makes that creation
// thread-safe.
UsageStore& usageStore() {
    static UsageStore store;
    return store;
}

// The keys of one spoken word, computed once before the loop over the targets. The Cologne and
// Metaphone keys stay empty for words under 3 characters, which turns sound matching off for them.
struct WordKeys {
    QString text;
    int length = 0;
    QString cologne;
    QString metaphone;
    QString soundex;
};

}  // namespace

QStringList splitWords(const QString& text) {
    return splitRuns(text, [](char32_t c) { return QChar::isLetterOrNumber(c); });
}

QStringList splitLetterRuns(const QString& text) {
    return splitRuns(text, [](char32_t c) { return QChar::isLetter(c); });
}

// Tests substrings, not whole words, and letter case counts: "note" is found in "notes" but not in
// "Notes". Callers lower-case both sides first.
bool containsAllWords(const QStringList& words, const QString& text) {
    return std::all_of(words.begin(), words.end(),
                       [&](const QString& word) { return text.contains(word); });
}

const QSet<QString>& commandFillerWords() {
    // The list names "please" and "in" twice; the set keeps one of each, so its size is smaller
    // than the list's.
    static const QSet<QString> words = [] {
        const char* list[] = {
            "jump",   "to",      "go",       "goto",   "open",    "switch",   "switchto", "take",
            "me",     "the",     "a",        "an",     "please",  "navigate", "show",     "find",
            "get",    "back",    "into",     "over",   "onto",    "my",       "for",      "and",
            "of",     "on",      "in",       "up",     "bring",   "pull",     "let",      "us",
            "lets",   "this",    "that",     "with",   "i",       "id",       "im",       "would",
            "like",   "want",    "wanna",    "need",   "could",   "can",      "you",      "your",
            "now",    "just",    "actually", "really", "maybe",   "gonna",    "going",    "please",
            "hey",    "ok",      "okay",     "so",     "then",    "there",    "mhh",      "mhm",
            "mhhh",   "hm",      "hmm",      "hmmm",   "ähm",     "aehm",     "äh",       "aeh",
            "uh",     "uhm",     "um",       "em",     "eh",      "ah",       "ehm",      "ich",
            "möchte", "moechte", "will",     "gehe",   "geh",     "mich",     "mir",      "mal",
            "zum",    "zur",     "zu",       "den",    "die",     "das",      "der",      "ein",
            "eine",   "einen",   "mein",     "meine",  "meinen",  "meiner",   "bitte",    "noch",
            "auch",   "und",     "auf",      "in",     "wechsle", "wechseln", "öffne",    "oeffne",
            "spring", "springe", "gerne",    "würde",  "wuerde",  "jetzt",    "einfach",  "hier",
            "da",     "wo",
        };
        QSet<QString> set;
        for (const char* word : list) set.insert(QString::fromUtf8(word));
        return set;
    }();
    return words;
}

const QHash<QString, KindPredicate>& kindPredicates() {
    static const QHash<QString, KindPredicate> table = [] {
        QHash<QString, KindPredicate> t;
        auto add = [&](std::initializer_list<const char*> words, const KindPredicate& p) {
            for (const char* word : words) t.insert(QString::fromUtf8(word), p);
        };
        auto isKind = [](Kind kind) {
            return [kind](const JumpTarget& target) { return target.kind == kind; };
        };
        add({"tab", "tabs"}, isKind(Kind::tab));
        add({"window", "windows", "fenster"}, isKind(Kind::window));
        add({"app", "apps", "application", "programm", "programme"}, isKind(Kind::app));
        add({"folder", "folders", "directory", "ordner", "verzeichnis"}, isKind(Kind::folder));
        // Windows are accepted along with files, so a document that is listed only as an open
        // window is not filtered out.
        add({"file", "datei", "document", "doc", "dokument", "dokumente"},
            [](const JumpTarget& target) {
                return target.kind == Kind::file || target.kind == Kind::window;
            });
        add({"figma"}, [](const JumpTarget& target) {
            return target.owner.toLower().contains(QLatin1String("figma")) ||
                   target.title.toLower().contains(QLatin1String("figma"));
        });
        // Any folder counts here, whoever owns it.
        add({"finder"}, [](const JumpTarget& target) {
            return target.owner.toLower().contains(QLatin1String("finder")) ||
                   target.kind == Kind::folder;
        });
        add({"excel", "spreadsheet", "sheet", "tabelle"}, [](const JumpTarget& target) {
            return officeRule(target, {"excel"}, {"xlsx", "xls", "csv"});
        });
        add({"pdf"}, [](const JumpTarget& target) {
            return officeRule(target, {"preview", "acrobat", "adobe"}, {"pdf"});
        });
        add({"word"}, [](const JumpTarget& target) {
            return officeRule(target, {"word"}, {"doc", "docx"});
        });
        add({"powerpoint", "präsentation", "praesentation"}, [](const JumpTarget& target) {
            return officeRule(target, {"powerpoint"}, {"pptx", "ppt"});
        });
        add({"keynote"},
            [](const JumpTarget& target) { return officeRule(target, {"keynote"}, {"key"}); });
        add({"mail", "email", "inbox"}, [](const JumpTarget& target) {
            const QString owner = target.owner.toLower();
            return owner.contains(QLatin1String("mail")) ||
                   owner.contains(QLatin1String("outlook")) ||
                   target.title.toLower().contains(QLatin1String("mail"));
        });
        return t;
    }();
    return table;
}

// Looks each word up in the kind table. Several kind words widen the filter: "tab folder" accepts
// a target that is either. No kind word gives nullopt, so the caller can tell "no filter" from a
// filter that rejects everything.
std::optional<KindFilter> kindFilter(const QStringList& words) {
    const auto& table = kindPredicates();
    std::vector<KindPredicate> found;
    QSet<QString> kindWords;
    for (const QString& word : words) {
        const auto it = table.constFind(word);
        if (it == table.constEnd()) continue;
        found.push_back(*it);
        kindWords.insert(word);
    }
    if (found.empty()) return std::nullopt;
    KindFilter filter;
    filter.words = kindWords;
    // The predicates are captured by value because the filter outlives this function's local
    // vector.
    filter.accepts = [found](const JumpTarget& target) {
        return std::any_of(found.begin(), found.end(),
                           [&](const KindPredicate& p) { return p(target); });
    };
    return filter;
}

// Replaces the whole map rather than merging. Keys must be lower-cased titles, since ranking looks
// up a target's prepared title and a key in another case would never be found.
void setUsageMap(QHash<QString, int> usage) {
    auto& store = usageStore();
    QWriteLocker guard(&store.lock);
    store.map = std::move(usage);
}

// Returns a copy made under the read lock, so a later setUsageMap does not change what the caller
// holds. QHash shares its data until one side is modified, which keeps the copy cheap.
QHash<QString, int> usageMap() {
    auto& store = usageStore();
    QReadLocker guard(&store.lock);
    return store.map;
}

// Narrows the pool first and scores afterwards. Both narrowing steps fall back to the pool they
// started from when they would leave it empty, so a misheard application or kind does not lose
// every result.
std::vector<ScoredTarget> rankTargetsWithScores(const QString& phrase,
                                                const std::vector<JumpTarget>& candidates,
                                                int limit) {
    if (limit <= 0) return {};
    QStringList words = splitWords(phrase.toLower());
    const qsizetype n = words.size();

    // The pool points into `candidates`, so narrowing moves no targets; only the results are
    // copied at the end.
    std::vector<const JumpTarget*> pool;
    pool.reserve(candidates.size());
    for (const JumpTarget& target : candidates) pool.push_back(&target);

    // A trailing "in <application>" narrows to that application's tabs and windows.
    qsizetype p = -1;
    // Searches from the end, so the last "in" or "im" is the one that counts; p is the index just
    // after it.
    for (qsizetype i = n - 1; i >= 0; --i) {
        if (words[i] == QLatin1String("in") || words[i] == QLatin1String("im")) {
            p = i + 1;
            break;
        }
    }
    // Needs a word on both sides of the "in". For "notes in safari" p is 2 of 3 words: the
    // container is "safari" and "notes" remains. "in chrome" gives p = 1 and "chrome in" gives p =
    // n, so neither is narrowed.
    if (p >= 2 && p < n) {
        const QStringList container = words.mid(p);
        std::vector<const JumpTarget*> owned;
        for (const JumpTarget* target : pool) {
            if (target->owner.isEmpty()) continue;
            if (containsAllWords(container, target->owner.toLower())) owned.push_back(target);
        }
        // Only an owner that exists removes the container words from the phrase. Otherwise they
        // stay as ordinary words to be matched, and the "in" drops out as a filler below.
        if (!owned.empty()) {
            pool = std::move(owned);
            words = words.mid(0, p - 1);
        }
    }

    const auto& fillers = commandFillerWords();
    QStringList content;
    for (const QString& word : words)
        if (!fillers.contains(word)) content << word;
    if (content.isEmpty()) return {};

    // "open tab github" keeps the tabs and searches for "github". When no target has the kind, the
    // pool stays but the kind word is still dropped. When kind words are all that was said, they
    // stay as content, so "open tab" finds a tab whose title contains "tab".
    if (const auto filter = kindFilter(content)) {
        std::vector<const JumpTarget*> accepted;
        for (const JumpTarget* target : pool)
            if (filter->accepts(*target)) accepted.push_back(target);
        if (!accepted.empty()) pool = std::move(accepted);
        QStringList rest;
        for (const QString& word : content)
            if (!filter->words.contains(word)) rest << word;
        if (!rest.isEmpty()) content = rest;
    }
    // Counted after fillers and kind words are gone, so those cannot lower the coverage bonus. It
    // is at least 1 here, which keeps the division below valid.
    const int c = int(content.size());
    const QString joined = content.join(QLatin1Char(' '));

    std::vector<WordKeys> spoken;
    for (const QString& word : content) {
        WordKeys k;
        k.text = word;
        k.length = graphemeCount(word);
        if (k.length >= 3) {
            k.cologne = colognePhoneticKey(word);
            k.metaphone = metaphoneKey(word);
        }
        k.soundex = soundexKey(word);
        spoken.push_back(std::move(k));
    }
    const QString joinedSoundex = soundexKey(joined);
    // One snapshot serves the whole ranking, so all targets are scored with the same counts and
    // the lock is not taken per target.
    const QHash<QString, int> usageByTitle = usageMap();

    std::vector<std::pair<const JumpTarget*, double>> scored;
    for (const JumpTarget* target : pool) {
        // `made` owns keys computed on the spot for a target without prepared ones. It must live
        // as long as `keys` is used in this iteration.
        std::shared_ptr<const TargetMatchKeys> made;
        const TargetMatchKeys* keys = target->keys.get();
        if (!keys) keys = (made = matchKeys(*target)).get();
        const int usage = usageByTitle.value(keys->title, 0);
        // Three or more earlier jumps make a target easier to reach: a looser spelling threshold
        // and, for an application, a higher floor for near matches.
        const bool frequent = usage >= 3;
        const double fuzzyThreshold = frequent ? 0.58 : 0.72;
        const double appFloor = frequent ? 5.5 : 4.0;
        const bool isApp = target->kind == Kind::app;

        double sum = 0;
        int matched = 0;
        for (const WordKeys& w : spoken) {
            double points = 0;
            // The first rule that applies decides the points: start of the title, start of a later
            // title word, inside the title or subtitle, then the owner. Sound and spelling are
            // tried only when the letters are found in none of these places.
            if (keys->title.startsWith(w.text)) {
                points = 6;
            } else if (std::any_of(keys->words.begin(), keys->words.end(),
                                   [&](const auto& tw) { return tw.text.startsWith(w.text); })) {
                points = 5;
            } else if (keys->title.contains(w.text) || keys->subtitle.contains(w.text)) {
                points = 2;
            } else if (w.length > 3 && keys->owner.contains(w.text)) {
                points = 2.5;
            } else {
                double base = 0;
                if (w.length >= 3) {
                    bool equalKey = false;
                    // A key of one character would match too many unrelated words, so it is
                    // ignored. Metaphone is consulted only when Cologne found no equal.
                    if (w.cologne.size() >= 2)
                        for (const auto& tw : keys->words)
                            if (tw.length >= 3 && tw.cologne == w.cologne) equalKey = true;
                    if (!equalKey && w.metaphone.size() >= 2)
                        for (const auto& tw : keys->words)
                            if (tw.length >= 3 && tw.metaphone == w.metaphone) equalKey = true;
                    if (equalKey) base = isApp ? appFloor : 3;
                }
                // A title such as "---" has no words to compare, so the base stays 0 and the
                // spoken word earns nothing.
                if (keys->words.empty()) {
                    points = base;
                } else {
                    double best = 0;
                    for (const auto& tw : keys->words) {
                        // The length difference bounds the similarity from above: a word that
                        // cannot beat the best so far, or reach the fuzzy threshold on letters,
                        // needs no edit distance.
                        const double floor = w.length >= 3 && tw.length >= 3 &&
                                                     !w.soundex.isEmpty() && w.soundex == tw.soundex
                                                 ? 0.85
                                                 : 0.0;
                        const int longer = std::max({w.length, tw.length, 1});
                        // Each character of length difference costs at least one edit. For lengths
                        // 5 and 8 the similarity on letters is at most 1 - 3/8 = 0.625, whatever
                        // the letters are.
                        const double upper =
                            1.0 - double(std::abs(w.length - tw.length)) / double(longer);
                        if (std::max(upper, floor) <= best) continue;
                        // Below the threshold only the shared Soundex key can still lift the word,
                        // and its value is known without computing the distance.
                        if (upper < fuzzyThreshold) {
                            best = std::max(best, floor);
                            continue;
                        }
                        best = std::max(best, similarity(w.text, tw.text, w.soundex, tw.soundex));
                    }
                    // A spelling match is worth 2.5 times the similarity, so "chromx" for "chrome"
                    // earns 2.5 x 5/6, about 2.08. An equal sound key, worth at least 3, wins over
                    // that.
                    points = best < fuzzyThreshold ? base : std::max(base, 2.5 * best);
                    // An application name said nearly right gets at least the floor, 4 or 5.5,
                    // which lifts it above a window matched equally loosely.
                    if (isApp && best >= 0.8) points = std::max(points, appFloor);
                }
            }
            if (points > 0) {
                sum += points;
                ++matched;
            }
        }
        if (matched == 0) continue;
        // Unmatched words do not exclude a target, they only shrink this bonus: one of two words
        // matched adds 2, both add 4.
        sum += 4.0 * matched / c;
        // Grows slowly and is capped so habit cannot outweigh a clearly better match: 3 jumps add
        // 1.6, 7 add 2.4, and from 8 on it is 2.5.
        if (usage >= 1) sum += std::min(0.8 * std::log2(double(usage) + 1), 2.5);
        if (target->hot) sum += 1.0;
        if (isApp) sum += 1.2;
        // The whole name said, whatever it names ("documents" is the folder, not "Document
        // Viewer"); for an application also said nearly so. A title of other words that only
        // shares the phrase's Soundex key ("Document Viewer" for "documents") is not.
        if (keys->title == joined ||
            (isApp && similarity(keys->title, joined, keys->titleSoundex, joinedSoundex) >= 0.85 &&
             keys->title.count(QLatin1Char(' ')) == joined.count(QLatin1Char(' '))))
            sum += 2.5;
        // Among otherwise equal matches the shorter title wins; 15 characters cost 0.3.
        sum -= 0.02 * keys->titleLength;
        scored.emplace_back(target, sum);
    }
    // The stable sort keeps targets of equal score in candidate order, so the caller's order
    // decides ties.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<ScoredTarget> out;
    // The conversion of `limit` relies on the early return for zero and negative values; a
    // negative one would become huge here.
    const size_t count = std::min(scored.size(), size_t(limit));
    out.reserve(count);
    for (size_t i = 0; i < count; ++i)
        out.push_back(ScoredTarget{*scored[i].first, scored[i].second});
    return out;
}

// Ranks in the same way and drops the scores. The targets can be moved out because the scored
// vector is a temporary that nobody else holds.
std::vector<JumpTarget> rankTargets(const QString& phrase,
                                    const std::vector<JumpTarget>& candidates, int limit) {
    std::vector<JumpTarget> out;
    for (auto& scored : rankTargetsWithScores(phrase, candidates, limit))
        out.push_back(std::move(scored.target));
    return out;
}

}  // namespace skimbolt
