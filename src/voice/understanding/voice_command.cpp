/*
 * Turns a spoken English or German sentence into a target and an ordered list of steps, and reads
 * desktop and choice numbers out of speech. Parsing cuts the dictated text off first, splits the
 * lower-cased rest into tokens, groups these into clauses at conjunctions and verbs, and then
 * reads the clauses in order. The word tables are lower-case, so the single-word lookups expect
 * lower-case words. A site opened or searched in one clause supplies the search template for a
 * later one.
 */
#include "voice/understanding/voice_command.h"

#include <QHash>
#include <QTextBoundaryFinder>

#include "voice/understanding/phonetics.h"
#include "voice/understanding/target_scoring.h"

namespace skimbolt {

namespace {

using Verb = VoiceCommand::Verb;
using Step = VoiceCommand::Step;
using Site = VoiceCommand::Site;

// Words that begin a dictation. splitDictation accepts them as whole words, so "text" and "texte"
// can stand in either order.
const QStringList& messageVerbs() {
    static const QStringList words = {"write",    "type",     "text",  "texte",   "texten",
                                      "schreibe", "schreib",  "tippe", "message", "nachricht",
                                      "dictate",  "diktiere", "say",   "sag"};
    return words;
}

// These end a clause and are dropped themselves. Inside dictated text they have no effect, because
// that is cut off before the tokens are looked at.
const QSet<QString>& clauseConjunctions() {
    static const QSet<QString> words = {
        "and", "then", "und", "dann", "danach", "plus", QString::fromUtf8("außerdem")};
    return words;
}

// A vector because order counts: matchVerb keeps the earlier entry on equal scores, and verbWords
// lists the words in this order. A new English verb also needs an entry in the set inside
// verbWords(locale), which otherwise counts it as German.
const std::vector<std::pair<QString, Verb>>& verbTable() {
    static const std::vector<std::pair<QString, Verb>> table = [] {
        std::vector<std::pair<QString, Verb>> t;
        auto add = [&](Verb verb, std::initializer_list<const char*> words) {
            for (const char* word : words) t.emplace_back(QString::fromUtf8(word), verb);
        };
        add(Verb::open, {"open", "öffne", "oeffne", "launch", "start", "starte"});
        add(Verb::goto_, {"goto", "go", "navigate", "gehe", "geh"});
        add(Verb::search, {"search", "suche", "google", "find", "finde", "look"});
        add(Verb::close, {"close", "schließe", "schliesse", "schließen", "schliessen", "exit"});
        add(Verb::quit, {"quit", "beende", "beenden"});
        add(Verb::minimize,
            {"minimize", "minimise", "minimiere", "minimieren", "verkleinere", "verkleinern"});
        add(Verb::hide, {"hide", "verstecke", "verberge", "verstecken", "verbergen", "ausblenden"});
        return t;
    }();
    return table;
}

// Removed from a clause before it is read as a target, site or query: "for", "the", "weather"
// leaves "weather". Movement words such as "jump" or "wechsle" are listed here rather than as
// verbs. Dictated text is not filtered.
const QSet<QString>& stepFillerWords() {
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char* word :
             {"jump", "take", "bring", "me",    "please", "bitte",  "to",      "the",    "a",
              "an",   "new",  "tab",   "with",  "for",    "on",     "auf",     "nach",   "in",
              "den",  "der",  "die",   "das",   "einen",  "zu",     "zum",     "zur",    "up",
              "of",   "my",   "mein",  "meine", "meinen", "spring", "springe", "wechsle"})
            set.insert(QString::fromUtf8(word));
        return set;
    }();
    return words;
}

// Shared by spaceNumber and choiceNumber. Values stay within 1 to 9, and spaceNumber returns them
// without a further check.
const QHash<QString, int>& numberWords() {
    static const QHash<QString, int> table = {{"one", 1},    {"two", 2},
                                              {"three", 3},  {"four", 4},
                                              {"five", 5},   {"six", 6},
                                              {"seven", 7},  {"eight", 8},
                                              {"nine", 9},   {"eins", 1},
                                              {"zwei", 2},   {"drei", 3},
                                              {"vier", 4},   {QString::fromUtf8("fünf"), 5},
                                              {"fuenf", 5},  {"sechs", 6},
                                              {"sieben", 7}, {"acht", 8},
                                              {"neun", 9}};
    return table;
}

// Ordinals count for choices but not for desktops: spaceNumber does not look here.
const QHash<QString, int>& choiceOrdinals() {
    static const QHash<QString, int> table = {
        {"first", 1},   {"second", 2},  {"third", 3},   {"fourth", 4},
        {"erste", 1},   {"ersten", 1},  {"erstes", 1},  {"zweite", 2},
        {"zweiten", 2}, {"zweites", 2}, {"dritte", 3},  {"dritten", 3},
        {"drittes", 3}, {"vierte", 4},  {"vierten", 4}, {"viertes", 4}};
    return table;
}

// Words taken for a number from 1 to 4. Several are ordinary words, such as "to", "for" and "du",
// so choiceNumber uses the table just when the utterance is one word, perhaps repeated, and holds
// no usable number.
const QHash<QString, int>& choiceMishearings() {
    static const QHash<QString, int> table = {
        {"won", 1},  {"wann", 1}, {"wan", 1},  {"juan", 1}, {"once", 1}, {"ines", 1}, {"to", 2},
        {"too", 2},  {"tue", 2},  {"tu", 2},   {"zwo", 2},  {"du", 2},   {"sway", 2}, {"zvai", 2},
        {"tree", 3}, {"free", 3}, {"dree", 3}, {"dry", 3},  {"dray", 3}, {"try", 3},  {"for", 4},
        {"fore", 4}, {"fear", 4}, {"fier", 4}, {"fever", 4}};
    return table;
}

// User-perceived characters in order.
QStringList characters(const QString& text) {
    QStringList out;
    if (text.isEmpty()) return out;
    // The pieces join back to exactly the input, which lets splitDictation return its parts in the
    // original spelling. toNextBoundary gives -1 at the end, which stops the loop.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    qsizetype next;
    while ((next = finder.toNextBoundary()) >= 0) {
        if (next > start) out << text.mid(start, next - start);
        start = next;
    }
    return out;
}

// The first code point decides, so a letter followed by a combining accent counts as a letter.
bool isLetterCharacter(const QString& character) {
    if (character.isEmpty()) return false;
    const QList<uint> scalars = character.toUcs4();
    return !scalars.isEmpty() && QChar::isLetter(char32_t(scalars.front()));
}

// Accepts plain ASCII digits, after one sign if allowed. A sign alone or any other character gives
// nothing: "12" is 12, "2nd" is no number.
std::optional<int> decimal(const QString& word, bool allowSign) {
    if (word.isEmpty()) return std::nullopt;
    qsizetype i = 0;
    if (allowSign && (word[0] == QLatin1Char('+') || word[0] == QLatin1Char('-'))) i = 1;
    if (i == word.size()) return std::nullopt;
    for (qsizetype j = i; j < word.size(); ++j)
        if (word[j] < QLatin1Char('0') || word[j] > QLatin1Char('9')) return std::nullopt;
    bool ok = false;
    const long long value = word.toLongLong(&ok);
    // toLongLong fails on a number too long for it, and the bound of a million either way keeps
    // the cast to int lossless.
    if (!ok || value > 1000000 || value < -1000000) return std::nullopt;
    return int(value);
}

}  // namespace

// The factories set just the fields their step type uses, so a reader has to look at `type` before
// the rest.
Step Step::openSite(const QUrl& url) {
    Step s;
    s.type = Type::openSite;
    s.url = url;
    return s;
}

Step Step::searchFor(const QString& query, const std::optional<QString>& searchTemplate) {
    Step s;
    s.type = Type::search;
    s.text = query;
    s.searchTemplate = searchTemplate;
    return s;
}

Step Step::find(const QString& text) {
    Step s;
    s.type = Type::find;
    s.text = text;
    return s;
}

Step Step::window(WinVerb verb) {
    Step s;
    s.type = Type::window;
    s.verb = verb;
    return s;
}

Step Step::dictate(const QString& text) {
    Step s;
    s.type = Type::dictate;
    s.text = text;
    return s;
}

// The file's name travels in `text`, the field that carries the query or the dictation in other
// steps.
Step Step::moveFile(const QString& name, const QString& from, const QString& to) {
    Step s;
    s.type = Type::moveFile;
    s.text = name;
    s.from = from;
    s.to = to;
    return s;
}

// Names are single lower-case words because parse looks sites up one token at a time; a name with
// a space would never be found. `%q` marks the query's place in a search address, and nullptr
// means there is no search template, as for "gmail".
const std::vector<std::pair<QString, Site>>& VoiceCommand::siteTable() {
    static const std::vector<std::pair<QString, Site>> table = [] {
        auto site = [](const char* url, const char* search) {
            return Site{QUrl(QString::fromUtf8(url)),
                        search ? std::optional<QString>(QString::fromUtf8(search)) : std::nullopt};
        };
        return std::vector<std::pair<QString, Site>>{
            {"youtube",
             site("https://www.youtube.com", "https://www.youtube.com/results?search_query=%q")},
            {"google", site("https://www.google.com", "https://www.google.com/search?q=%q")},
            {"instagram", site("https://www.instagram.com", nullptr)},
            {"amazon", site("https://www.amazon.de", "https://www.amazon.de/s?k=%q")},
            {"github", site("https://github.com", "https://github.com/search?q=%q")},
            {"maps", site("https://www.google.com/maps", "https://www.google.com/maps/search/%q")},
            {"wikipedia",
             site("https://www.wikipedia.org", "https://en.wikipedia.org/w/index.php?search=%q")},
            {"reddit", site("https://www.reddit.com", "https://www.reddit.com/search/?q=%q")},
            {"gmail", site("https://mail.google.com", nullptr)},
            {"chatgpt", site("https://chatgpt.com", nullptr)},
            {"linkedin", site("https://www.linkedin.com", nullptr)},
            {"twitter", site("https://x.com", nullptr)},
            {"x", site("https://x.com", nullptr)},
        };
    }();
    return table;
}

std::optional<Site> VoiceCommand::site(const QString& key) {
    for (const auto& [name, site] : siteTable())
        if (name == key) return site;
    return std::nullopt;
}

// Cuts at the leftmost message verb that stands as a whole word: "open slack and write Hallo Anna"
// gives "open slack and " and "Hallo Anna". A later verb stays in the dictation, so "write say hi"
// dictates "say hi". Without a verb the whole text comes back with no dictation.
std::pair<QString, std::optional<QString>> VoiceCommand::splitDictation(const QString& text) {
    const QStringList chars = characters(text);
    const QStringList lowered = characters(text.toLower());
    // Positions found in the lower-cased characters are used on the original ones, so both lists
    // must line up; if lower-casing changed the count, the text stays whole.
    if (chars.size() != lowered.size()) return {text, std::nullopt};
    const qsizetype n = chars.size();
    for (qsizetype i = 0; i < n; ++i) {
        for (const QString& word : messageVerbs()) {
            const qsizetype m = word.size();  // the verbs are one code unit per character
            if (i + m > n) continue;
            bool equal = true;
            for (qsizetype k = 0; k < m && equal; ++k) equal = lowered[i + k] == word.mid(k, 1);
            if (!equal) continue;
            // A letter on either side means the verb is part of a longer word: "text" in "context"
            // is passed over. Digits and punctuation do count as a boundary.
            if (i > 0 && isLetterCharacter(chars[i - 1])) continue;
            if (i + m < n && isLetterCharacter(chars[i + m])) continue;
            const QString before = chars.mid(0, i).join(QString());
            const QString dictation = chars.mid(i + m).join(QString()).trimmed();
            // A verb with nothing after it is dropped from the command: "slack message" leaves
            // "slack " and no dictation.
            if (dictation.isEmpty()) return {before, std::nullopt};
            return {before, dictation};
        }
    }
    return {text, std::nullopt};
}

// Dots stay so that a spoken web address is one token for detectSpokenURL; spaces, hyphens,
// slashes and other punctuation separate. Working by code point keeps a letter stored as a
// surrogate pair whole.
QStringList VoiceCommand::splitTokensKeepingDots(const QString& text) {
    QStringList tokens;
    QString current;
    const QList<uint> scalars = text.toUcs4();
    for (const uint s : scalars) {
        const char32_t c = char32_t(s);
        const auto category = QChar::category(c);
        const bool mark = category >= QChar::Mark_NonSpacing && category <= QChar::Mark_Enclosing;
        // A combining mark belongs to the letter it follows.
        if (QChar::isLetterOrNumber(c) || c == U'.' || (mark && !current.isEmpty())) {
            current += QString::fromUcs4(&c, 1);
        } else if (!current.isEmpty()) {
            tokens << current;
            current.clear();
        }
    }
    if (!current.isEmpty()) tokens << current;
    return tokens;
}

// Exact matches win at any length. Approximate ones need at least five characters on both sides,
// so "opan" is no verb, whereas a longer mishearing can still match.
std::optional<Verb> VoiceCommand::matchVerb(const QString& word) {
    const auto& table = verbTable();
    for (const auto& [w, verb] : table)
        if (w == word) return verb;
    if (graphemeCount(word) < 5) return std::nullopt;
    std::optional<Verb> best;
    double bestScore = 0;
    for (const auto& [w, verb] : table) {
        if (graphemeCount(w) < 5) continue;
        // Soundex alone would make "slack" (and "slack go") sound like "schließe": a mishearing
        // keeps at least half of the letters.
        if (similarity(word, w, QString(), QString()) < 0.5) continue;
        const double s = similarity(word, w);
        // Keeping half of the letters is not enough; the full score must also reach 0.72. The
        // strict comparison leaves the earlier entry in place on a tie.
        if (s >= 0.72 && (!best || s > bestScore)) {
            best = verb;
            bestScore = s;
        }
    }
    return best;
}

// Returns the first piece that has a dot and makes a valid address with a host; a bare host gets
// https in front. A piece ending in a dot is passed over, so a word closing a sentence is not read
// as an address.
std::optional<QUrl> VoiceCommand::detectSpokenURL(const QString& text) {
    for (const QString& piece : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!piece.contains(QLatin1Char('.')) || piece.endsWith(QLatin1Char('.'))) continue;
        const QString address =
            piece.startsWith(QLatin1String("http")) ? piece : QLatin1String("https://") + piece;
        const QUrl url(address, QUrl::StrictMode);
        if (url.isValid() && !url.host().isEmpty()) return url;
    }
    return std::nullopt;
}

// Needs a word for a desktop in the text, matched as a substring so that "space" also covers
// "workspace"; then the first number from 1 to 9 wins. "workspace three" gives 3, while "three"
// alone gives nothing.
std::optional<int> VoiceCommand::spaceNumber(const QString& text) {
    const QString lower = text.toLower();
    if (!lower.contains(QLatin1String("space")) && !lower.contains(QLatin1String("desktop")) &&
        !lower.contains(QLatin1String("schreibtisch")) &&
        !lower.contains(QString::fromUtf8("arbeitsfläche")))
        return std::nullopt;
    for (const QString& word : splitWords(lower)) {
        if (const auto value = decimal(word, false)) {
            if (*value >= 1 && *value <= 9) return value;
            // A number out of range, such as 12, is passed over and the search goes on with the
            // next word.
            continue;
        }
        const auto it = numberWords().constFind(word);
        if (it != numberWords().constEnd()) return *it;
    }
    return std::nullopt;
}

// Three names per desktop: a count of 2 gives "desktop one", "workspace one", "space one" and then
// the same for "two". Counts above 9 are cut to 9, the reach of spaceNumber, and zero or less
// gives an empty list.
QStringList VoiceCommand::spaceNames(int count) {
    static const char* const numbers[] = {"one", "two",   "three", "four", "five",
                                          "six", "seven", "eight", "nine"};
    QStringList names;
    for (int n = 0; n < std::min(count, 9); ++n)
        for (const char* place : {"desktop", "workspace", "space"})
            names << QStringLiteral("%1 %2").arg(QLatin1String(place), QLatin1String(numbers[n]));
    return names;
}

// The last number in range wins, so a correction like "one no two" gives 2; spaceNumber takes the
// first instead. Numbers outside 1 to `count` are ignored.
std::optional<int> VoiceCommand::choiceNumber(const QString& text, int count) {
    if (count < 1) return std::nullopt;
    const QStringList words = splitWords(text.toLower());
    std::optional<int> found;
    for (const QString& word : words) {
        std::optional<int> value = decimal(word, true);
        if (!value) {
            if (const auto it = numberWords().constFind(word); it != numberWords().constEnd())
                value = *it;
            else if (const auto o = choiceOrdinals().constFind(word);
                     o != choiceOrdinals().constEnd())
                value = *o;
        }
        if (value && *value >= 1 && *value <= count) found = value;
    }
    if (found) return found;
    // all_of is true on an empty list, hence the check before front() is read. A repeated word
    // counts as one: "to to" gives 2, while "go to" gives nothing. "for" means 4 and is refused
    // when there are 3 choices.
    if (!words.isEmpty() && std::all_of(words.begin(), words.end(),
                                        [&](const QString& w) { return w == words.front(); })) {
        const auto it = choiceMishearings().constFind(words.front());
        if (it != choiceMishearings().constEnd() && *it >= 1 && *it <= count) return *it;
    }
    return std::nullopt;
}

QStringList VoiceCommand::verbWords() {
    QStringList out;
    for (const auto& [word, verb] : verbTable()) out << word;
    return out;
}

// Takes the language from the locale's first part, so "de-DE" and "de_DE" both mean "de". Table
// words outside the English set count as German, and other languages get an empty list.
QStringList VoiceCommand::verbWords(const QString& locale) {
    static const QSet<QString> english = {
        "open", "launch", "start", "goto", "go",   "navigate", "search",   "google",
        "find", "look",   "close", "exit", "quit", "minimize", "minimise", "hide"};
    const QString language =
        locale.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0).toLower();
    QStringList out;
    for (const auto& [word, verb] : verbTable())
        if (language == QLatin1String(english.contains(word) ? "en" : "de")) out << word;
    return out;
}

// Keeps the first spelling of each string, in order: "Slack", "slack" leaves "Slack". `seen` holds
// lower-cased entries and belongs to the caller, who can pass it on with a further list to drop
// what an earlier one held.
QStringList VoiceCommand::uniqueCaseInsensitive(const QStringList& strings, QSet<QString>& seen) {
    QStringList kept;
    for (const QString& s : strings) {
        const QString lower = s.toLower();
        if (seen.contains(lower)) continue;
        seen.insert(lower);
        kept << s;
    }
    return kept;
}

// One pass groups tokens into clauses and a second reads them in order, because a clause can
// depend on the target or site an earlier one set. Dictation is taken out before lower-casing, so
// it keeps its capitals.
VoiceCommand::Parsed VoiceCommand::parse(const QString& text) {
    const auto [before, dictation] = splitDictation(text);
    const QStringList tokens = splitTokensKeepingDots(before.toLower());

    // `verb` stays empty for words that no verb precedes, and for those after a leading "open" or
    // "goto".
    struct Clause {
        std::optional<Verb> verb;
        QStringList words;
    };
    std::vector<Clause> clauses;
    Clause current;
    // Skips an empty clause, so two conjunctions in a row or one at the start add nothing.
    auto close = [&] {
        if (current.verb || !current.words.isEmpty()) clauses.push_back(current);
        current = Clause{};
    };
    qsizetype i = 0;
    while (i < tokens.size()) {
        const QString& w = tokens[i];
        if (clauseConjunctions().contains(w)) {
            close();
            ++i;
            continue;
        }
        std::optional<Verb> verb = matchVerb(w);
        qsizetype consumed = 1;
        // A verb may be heard as two words: "aus blenden" joins to "ausblenden". The pair is tried
        // only when the first word alone is no verb, and both tokens are then used up.
        if (!verb && i + 1 < tokens.size()) {
            verb = matchVerb(w + tokens[i + 1]);
            if (verb) consumed = 2;
        }
        if (!verb) {
            current.words << w;
            ++i;
        } else if (i == 0 && (*verb == Verb::open || *verb == Verb::goto_)) {
            // A leading open or goto is swallowed without giving the clause a verb, so what
            // follows becomes the target: "open maps" gives the target "maps" and no step.
            i += consumed;
        } else {
            // A verb starts a new clause even without a conjunction before it.
            close();
            current.verb = verb;
            i += consumed;
        }
    }
    close();

    Parsed result;
    // The site opened or searched last; a search that names no site uses its template.
    std::optional<Site> lastSite;
    for (size_t k = 0; k < clauses.size(); ++k) {
        const Clause& clause = clauses[k];
        QStringList words;
        for (const QString& word : clause.words)
            if (!stepFillerWords().contains(word)) words << word;
        const QString joined = words.join(QLatin1Char(' '));
        // Words without a verb fill the target while it is empty. After that such a clause counts
        // only if it holds an address, and other words are dropped.
        if (!clause.verb) {
            if (result.target.isEmpty())
                result.target = joined;
            else if (const auto url = detectSpokenURL(joined))
                result.steps.push_back(Step::openSite(*url));
            continue;
        }
        switch (*clause.verb) {
            case Verb::open:
            case Verb::goto_: {
                if (const auto url = detectSpokenURL(joined)) {
                    result.steps.push_back(Step::openSite(*url));
                    // Stored without a template, so a following search does not fall back to an
                    // earlier site's.
                    lastSite = Site{*url, std::nullopt};
                    break;
                }
                std::optional<Site> named;
                for (const QString& word : words)
                    if ((named = site(word))) break;
                if (named) {
                    result.steps.push_back(Step::openSite(named->url));
                    lastSite = named;
                } else if (result.target.isEmpty() && k == 0) {
                    // Reached when something precedes the verb without forming a clause, as the
                    // conjunction does in "then open mail". In later clauses the words become text
                    // to find instead.
                    result.target = joined;
                } else {
                    result.steps.push_back(Step::find(joined));
                }
                break;
            }
            case Verb::search: {
                std::optional<Site> named;
                QStringList rest;
                // Site names are taken out of the query: "youtube", "cats" searches for "cats"
                // with YouTube's template. If several sites are named, the last one counts.
                for (const QString& word : words) {
                    if (const auto s = site(word))
                        named = s;
                    else
                        rest << word;
                }
                if (named) lastSite = named;
                // A named site decides alone, even without a template: after a YouTube step, a
                // search naming "gmail" gets none.
                const std::optional<QString> searchTemplate =
                    named ? named->search : (lastSite ? lastSite->search : std::nullopt);
                result.steps.push_back(
                    Step::searchFor(rest.join(QLatin1Char(' ')), searchTemplate));
                break;
            }
            case Verb::close:
            case Verb::quit:
            case Verb::minimize:
            case Verb::hide: {
                const WinVerb verb = *clause.verb == Verb::close      ? WinVerb::close
                                     : *clause.verb == Verb::quit     ? WinVerb::quit
                                     : *clause.verb == Verb::minimize ? WinVerb::minimize
                                                                      : WinVerb::hide;
                result.steps.push_back(Step::window(verb));
                // The clause's words name the window's application unless a target is already set;
                // "minimize" on its own leaves the target empty.
                if (result.target.isEmpty()) result.target = joined;
                break;
            }
        }
    }
    // Added last because the dictation was cut from the end of the sentence, so it follows the
    // steps spoken before it.
    if (dictation) result.steps.push_back(Step::dictate(*dictation));
    return result;
}

const char* VoiceCommand::winVerbName(WinVerb verb) {
    switch (verb) {
        case WinVerb::close:
            return "close";
        case WinVerb::minimize:
            return "minimize";
        case WinVerb::hide:
            return "hide";
        case WinVerb::quit:
            return "quit";
    }
    return "close";
}

// Shows the fields the step's type uses; a search for "cats" without a template reads search
// 'cats' nil.
QString VoiceCommand::describe(const Step& step) {
    auto quoted = [](const QString& text) { return QLatin1Char('\'') + text + QLatin1Char('\''); };
    switch (step.type) {
        case Step::Type::openSite:
            return QLatin1String("openSite ") + quoted(step.url.toString());
        case Step::Type::search:
            return QLatin1String("search ") + quoted(step.text) + QLatin1Char(' ') +
                   (step.searchTemplate ? quoted(*step.searchTemplate) : QLatin1String("nil"));
        case Step::Type::find:
            return QLatin1String("find ") + quoted(step.text);
        case Step::Type::window:
            return QLatin1String("window ") + QLatin1String(winVerbName(step.verb));
        case Step::Type::dictate:
            return QLatin1String("dictate ") + quoted(step.text);
        case Step::Type::moveFile:
            return QLatin1String("moveFile ") + quoted(step.text) + QLatin1Char(' ') +
                   quoted(step.from) + QLatin1Char(' ') + quoted(step.to);
    }
    return {};
}

}  // namespace skimbolt
