/*
 * Measures how alike two words look and sound. Three independent encoders turn a word into a
 * phonetic key: Cologne phonetics for German, Metaphone for English, and Soundex. levenshtein and
 * similarity count edits between user-perceived characters, comparing plain code units when the
 * text allows it and split graphemes otherwise. similarity also uses the Soundex keys, lifting the
 * score of words that are spelled differently but share a key. The functions keep no state between
 * calls.
 */
#include "voice/understanding/phonetics.h"

#include <QList>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <string>
#include <vector>

namespace skimbolt {

namespace {

// Text without combining marks, surrogates or carriage returns has one character per code unit.
bool isSimple(const QString& text) {
    // A carriage return followed by a line feed forms one grapheme, hence the extra test. Greek or
    // Cyrillic letters also fail the limit although they need no splitting; that costs time but
    // does not change the result.
    for (const QChar c : text)
        if (c.unicode() >= 0x0300 || c == QLatin1Char('\r')) return false;
    return true;
}

// Each user-perceived character in canonical composed form, so equal characters compare equal.
std::vector<QString> graphemes(const QString& text) {
    std::vector<QString> out;
    if (text.isEmpty()) return out;
    // The finder starts at position 0, so its first step already lands on the end of the first
    // grapheme. It reports -1 when the text is used up, which ends the loop.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (true) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) break;
        // Composing each piece lets "u" plus a combining diaeresis equal the single character "ü".
        if (next > start)
            out.push_back(text.mid(start, next - start).normalized(QString::NormalizationForm_C));
        start = next;
    }
    return out;
}

template <class Seq>
int editDistance(const Seq& a, const Seq& b) {
    // Levenshtein distance in which inserting, deleting and replacing each cost 1. Row i holds the
    // distances from the first i elements of a to each prefix of b, and only the row before it is
    // needed to fill it.
    const size_t m = a.size();
    const size_t n = b.size();
    if (m == 0) return int(n);
    if (n == 0) return int(m);
    // Words are short: two rows on the stack spare the allocations in the scorer's inner loop.
    constexpr size_t kStackRow = 64;
    int stackRows[2][kStackRow + 1];
    std::vector<int> heapRows;
    int* previous = stackRows[0];
    int* current = stackRows[1];
    // Only the length of b decides the row size; a may have any length. Both rows share one block:
    // for n = 70 it holds 142 numbers and the second row starts at index 71.
    if (n > kStackRow) {
        heapRows.resize(2 * (n + 1));
        previous = heapRows.data();
        current = heapRows.data() + n + 1;
    }
    // Reaching the first j elements of b from nothing takes j insertions.
    for (size_t j = 0; j <= n; ++j) previous[j] = int(j);
    for (size_t i = 1; i <= m; ++i) {
        current[0] = int(i);
        for (size_t j = 1; j <= n; ++j) {
            // Equal elements take over the diagonal value at no cost. Otherwise the cheapest of
            // replacing, deleting and inserting is used, plus 1.
            if (a[i - 1] == b[j - 1])
                current[j] = previous[j - 1];
            else
                current[j] = 1 + std::min({previous[j - 1], previous[j], current[j - 1]});
        }
        std::swap(previous, current);
    }
    // The swap after each row leaves the finished one in previous, so the result is read from
    // there and not from current.
    return previous[n];
}

// Lower-case letters a-z only.
std::string asciiLetters(const QString& lowered) {
    std::string out;
    out.reserve(size_t(lowered.size()));
    for (const QChar c : lowered) {
        const char16_t u = c.unicode();
        if (u >= 'a' && u <= 'z') out.push_back(char(u));
    }
    return out;
}

bool in(char c, const char* set) {
    return c != 0 && std::char_traits<char>::find(set, std::char_traits<char>::length(set), c);
}

}  // namespace

// Counts user-perceived characters, the same unit that levenshtein and similarity work in.
int graphemeCount(const QString& text) {
    if (isSimple(text)) return int(text.size());
    return int(graphemes(text).size());
}

// Gives each letter a digit by its sound and its neighbours, then shortens the digits in a second
// pass. "Schmidt" becomes 8 8 6 0 2 2 and ends as "862", as does "Schmitt". A word without letters
// gives an empty key.
QString colognePhoneticKey(const QString& word) {
    QString lowered = word.toLower();
    // Umlauts and sharp s must be replaced before the filter below, which drops whatever is not
    // a-z.
    lowered.replace(QChar(0xE4), QLatin1Char('a'));
    lowered.replace(QChar(0xF6), QLatin1Char('o'));
    lowered.replace(QChar(0xFC), QLatin1Char('u'));
    lowered.replace(QChar(0xDF), QLatin1String("ss"));
    const std::string w = asciiLetters(lowered);
    if (w.empty()) return {};
    std::string raw;
    for (size_t i = 0; i < w.size(); ++i) {
        const char c = w[i];
        const char before = i > 0 ? w[i - 1] : 0;
        const char next = i + 1 < w.size() ? w[i + 1] : 0;
        switch (c) {
            case 'a':
            case 'e':
            case 'i':
            case 'j':
            case 'o':
            case 'u':
            case 'y':
                raw.push_back('0');
                break;
            // Writes no digit, so equal codes on both sides of an h still count as neighbours in
            // the second pass.
            case 'h':
                break;
            case 'b':
                raw.push_back('1');
                break;
            case 'p':
                raw.push_back(next == 'h' ? '3' : '1');
                break;
            case 'd':
            case 't':
                raw.push_back(in(next, "csz") ? '8' : '2');
                break;
            case 'f':
            case 'v':
            case 'w':
                raw.push_back('3');
                break;
            case 'g':
            case 'k':
            case 'q':
                raw.push_back('4');
                break;
            case 'c':
                // At the start of a word, c is hard before l and r too, as in "Christian" or
                // "Claus". Later in the word those two no longer count, and a preceding s or z
                // makes it soft whatever follows.
                if (i == 0)
                    raw.push_back(in(next, "ahkloqrux") ? '4' : '8');
                else if (in(before, "sz"))
                    raw.push_back('8');
                else
                    raw.push_back(in(next, "ahkoqux") ? '4' : '8');
                break;
            case 'x':
                // An x normally stands for two sounds, 4 and 8. After c, k or q the 4 has already
                // been written, so only the 8 is added.
                if (in(before, "ckq")) {
                    raw.push_back('8');
                } else {
                    raw.push_back('4');
                    raw.push_back('8');
                }
                break;
            case 'l':
                raw.push_back('5');
                break;
            case 'm':
            case 'n':
                raw.push_back('6');
                break;
            case 'r':
                raw.push_back('7');
                break;
            case 's':
            case 'z':
                raw.push_back('8');
                break;
            default:
                break;
        }
    }
    QString key;
    for (size_t i = 0; i < raw.size(); ++i) {
        // Compares with the previous raw digit, not with the last one kept, so a vowel separates
        // equal codes: "mama" is 6 0 6 0 and gives "66", while "Anna" is 0 6 6 0 and gives "06".
        if (i > 0 && raw[i] == raw[i - 1]) continue;
        if (raw[i] == '0' && i > 0) continue;
        key.append(QLatin1Char(raw[i]));
    }
    return key;
}

// Spells the word by its English sounds, with "x" for sh and "0" for th, so "write" and "right"
// both become "rt". Letters outside a-z are dropped first, and a word without letters gives an
// empty key.
QString metaphoneKey(const QString& word) {
    std::string w = asciiLetters(word.toLower());
    if (w.empty()) return {};
    // Silent openings are removed before the main loop, so the loop sees the sounded letter as the
    // first one. The word had at least two letters, so one is left for the access to w[0] below.
    if (w.size() >= 2) {
        const std::string head = w.substr(0, 2);
        if (head == "kn" || head == "gn" || head == "pn" || head == "ae" || head == "wr")
            w.erase(0, 1);
        else if (head == "wh")
            w.replace(0, 2, "w");
    }
    if (w[0] == 'x') w[0] = 's';
    const char* vowels = "aeiou";
    std::string out;
    const size_t n = w.size();
    for (size_t i = 0; i < n; ++i) {
        const char c = w[i];
        const char before = i > 0 ? w[i - 1] : 0;
        const char next = i + 1 < n ? w[i + 1] : 0;
        const char after = i + 2 < n ? w[i + 2] : 0;
        // A doubled letter counts once. A double c is exempt because its halves can differ in
        // sound: "accident" gives "akstnt", with k and s.
        if (c == before && c != 'c') continue;
        if (in(c, vowels)) {
            // Vowels are kept only at the start of the word, so the key is mainly consonants.
            if (i == 0) out.push_back(c);
            continue;
        }
        switch (c) {
            case 'b':
                if (!(before == 'm' && i + 1 == n)) out.push_back('b');
                break;
            case 'c':
                // The order of these tests matters: "cia" must be seen before the general soft c,
                // or "special" would get an s where it now gets an x.
                if (!next)
                    out.push_back('k');
                else if (next == 'i' && after == 'a')
                    out.push_back('x');
                else if (next == 'h')
                    out.push_back(before == 's' ? 'k' : 'x');
                else if (in(next, "iey")) {
                    // The s before it has already written this sound, so "scene" gives "sn".
                    if (before != 's') out.push_back('s');
                } else
                    out.push_back('k');
                break;
            case 'd':
                out.push_back(next == 'g' && in(after, "eyi") ? 'j' : 't');
                break;
            case 'g':
                // The g is silent in "gh" before a consonant, as in "night", in a final "gn", as
                // in "sign", and in "gned", as in "signed".
                if (next == 'h' && after && !in(after, vowels)) break;
                if (next == 'n') {
                    if (i + 2 == n) break;
                    if (after == 'e' && i + 3 < n && w[i + 3] == 'd') break;
                }
                out.push_back(in(next, "iey") && before != 'g' ? 'j' : 'k');
                break;
            case 'h':
                // An h after c, s, p, g or t has been dealt with by that letter's own case, and
                // one without a following vowel is silent.
                if (next && in(next, vowels) && !in(before, "cspgt")) out.push_back('h');
                break;
            case 'k':
                if (before != 'c') out.push_back('k');
                break;
            case 'p':
                out.push_back(next == 'h' ? 'f' : 'p');
                break;
            case 'q':
                out.push_back('k');
                break;
            case 's':
                out.push_back(next == 'h' || (next == 'i' && in(after, "oa")) ? 'x' : 's');
                break;
            case 't':
                if (next == 'i' && in(after, "oa"))
                    out.push_back('x');
                else if (next == 'h')
                    out.push_back('0');
                else if (!(next == 'c' && after == 'h'))
                    out.push_back('t');
                break;
            case 'v':
                out.push_back('f');
                break;
            case 'w':
            case 'y':
                if (next && in(next, vowels)) out.push_back(c);
                break;
            case 'x':
                out.append("ks");
                break;
            case 'z':
                out.push_back('s');
                break;
            default:  // f, j, l, m, n, r
                out.push_back(c);
                break;
        }
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

// Expects an upper-case letter. Vowels, H, W, Y and everything outside the listed letters have no
// digit.
std::optional<QChar> soundexDigit(QChar c) {
    switch (c.unicode()) {
        case 'B':
        case 'F':
        case 'P':
        case 'V':
            return QLatin1Char('1');
        case 'C':
        case 'G':
        case 'J':
        case 'K':
        case 'Q':
        case 'S':
        case 'X':
        case 'Z':
            return QLatin1Char('2');
        case 'D':
        case 'T':
            return QLatin1Char('3');
        case 'L':
            return QLatin1Char('4');
        case 'M':
        case 'N':
            return QLatin1Char('5');
        case 'R':
            return QLatin1Char('6');
        default:
            return std::nullopt;
    }
}

std::optional<QChar> soundexDigit(const QString& upperLetter) {
    // A character outside the basic plane takes two code units and therefore gets no digit here.
    if (upperLetter.size() != 1) return std::nullopt;
    return soundexDigit(upperLetter.at(0));
}

// Keeps the first letter and adds digits for later consonants, up to four characters in all:
// "Pfister" gives "P236" and "Lee" gives "L000". Works on whole code points, so a first letter
// outside the basic plane is not split.
QString soundexKey(const QString& word) {
    const QList<uint> scalars = word.toUpper().toUcs4();
    QList<uint> kept;
    for (const uint s : scalars) {
        const auto category = QChar::category(char32_t(s));
        const bool letter = category >= QChar::Letter_Uppercase && category <= QChar::Letter_Other;
        const bool mark = category >= QChar::Mark_NonSpacing && category <= QChar::Mark_Enclosing;
        if (letter || mark) kept.push_back(s);
    }
    if (kept.isEmpty()) return {};
    auto digitOf = [](uint s) -> std::optional<QChar> {
        // Other scripts and combining marks have no digit. The check also keeps larger code points
        // from being cut down to 16 bits.
        return s < 0x80 ? soundexDigit(QChar(char16_t(s))) : std::nullopt;
    };
    QString key = QString::fromUcs4(reinterpret_cast<const char32_t*>(&kept[0]), 1);
    // The first letter's own digit counts as already written, which is why the f of "Pfister" adds
    // nothing.
    std::optional<QChar> current = digitOf(kept[0]);
    for (qsizetype i = 1; i < kept.size(); ++i) {
        const auto digit = digitOf(kept[i]);
        if (digit && (!current || *digit != *current)) key.append(*digit);
        // H and W leave the last digit in force, while a vowel clears it. In "Ashcraft" the s and
        // c across the h share one 2, giving "A261"; in "Tymczak" the a lets k write a second 2,
        // giving "T522".
        if (kept[i] != 'H' && kept[i] != 'W') current = digit;
    }
    key.append(QLatin1String("000"));
    const QList<uint> keyScalars = key.toUcs4();
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(keyScalars.constData()),
                             std::min<qsizetype>(4, keyScalars.size()));
}

int levenshtein(const QString& a, const QString& b) {
    // Both words must be simple to skip the splitting, since the two sides have to be compared in
    // the same unit.
    if (isSimple(a) && isSimple(b)) return editDistance(QStringView(a), QStringView(b));
    return editDistance(graphemes(a), graphemes(b));
}

// Gives 1 minus the edits per character of the longer word, raised to at least 0.85 when the words
// sound alike. The keys must be the soundexKey of a and b; passing them in lets a caller reuse
// them over many comparisons. "meyer" and "maier" differ in 2 of 5 letters, which is 0.6, but
// share "M600" and score 0.85.
double similarity(const QString& a, const QString& b, const QString& soundexA,
                  const QString& soundexB) {
    if (a == b) return 1.0;
    const bool simple = isSimple(a) && isSimple(b);
    int d = 0;
    int la = 0;
    int lb = 0;
    if (simple) {
        d = editDistance(QStringView(a), QStringView(b));
        la = int(a.size());
        lb = int(b.size());
    } else {
        const auto ga = graphemes(a);
        const auto gb = graphemes(b);
        if (ga == gb) return 1.0;  // canonically equal
        d = editDistance(ga, gb);
        la = int(ga.size());
        lb = int(gb.size());
    }
    const int m = std::max(la, lb);
    const double s = 1.0 - double(d) / double(std::max(m, 1));
    // Words without letters have no Soundex key; two of them do not sound alike.
    const bool soundAlike = la >= 3 && lb >= 3 && !soundexA.isEmpty() && soundexA == soundexB;
    return std::max(s, soundAlike ? 0.85 : 0.0);
}

// Case counts in the spelling part but not in the Soundex keys, so words to be compared regardless
// of case should be lowered first.
double similarity(const QString& a, const QString& b) {
    if (a == b) return 1.0;
    return similarity(a, b, soundexKey(a), soundexKey(b));
}

}  // namespace skimbolt
