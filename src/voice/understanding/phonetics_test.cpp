/*
 * Pins down the phonetic keys, the edit distance and the similarity with tables of words and exact
 * expected results. Each table runs in one loop that prints the failing word. Words go through
 * fromUtf8 because many hold umlauts, accents or emoji, which the length-based results depend on.
 */
#include "voice/understanding/phonetics.h"

#include <gtest/gtest.h>

namespace skimbolt {
namespace {

struct KeyCase {
    const char* word;
    const char* key;
};

TEST(PhoneticsTest, CologneKeys) {
    // Spellings of one name must share a key: both forms of "Müller" give 657, and "Meier",
    // "Maier" and "Mayr" give 67. Input without letters gives an empty key.
    const KeyCase cases[] = {
        {"Müller", "657"}, {"Mueller", "657"}, {"Meier", "67"}, {"Maier", "67"},  {"Mayr", "67"},
        {"Chor", "47"},    {"Cäsar", "487"},   {"Max", "648"},  {"Dachs", "248"}, {"Hans", "068"},
        {"Hexe", "048"},   {"Schmidt", "862"}, {"2024", ""},    {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(colognePhoneticKey(QString::fromUtf8(c.word)), QString::fromUtf8(c.key))
            << c.word;
}

TEST(PhoneticsTest, MetaphoneKeys) {
    const KeyCase cases[] = {
        {"knight", "nt"},  {"what", "wt"},     {"xavier", "sfr"}, {"thomas", "0ms"},
        {"school", "skl"}, {"science", "sns"}, {"edge", "ejj"},   {"signed", "snt"},
        {"dumb", "tm"},    {"philip", "flp"},  {"coffee", "kf"},  {"accept", "akspt"},
        {"ghost", "kst"},  {"laugh", "lk"},    {"aero", "er"},    {"42", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(metaphoneKey(QString::fromUtf8(c.word)), QString::fromUtf8(c.key)) << c.word;
}

TEST(PhoneticsTest, SoundexKeys) {
    // In "Ashcraft" the h does not separate s and c, so they yield a single 2. In "Pfister" the f
    // repeats the digit of the P and is dropped. Short keys are padded with zeros.
    const KeyCase cases[] = {
        {"Robert", "R163"},  {"Rupert", "R163"}, {"Ashcraft", "A261"}, {"Tymczak", "T522"},
        {"Pfister", "P236"}, {"Lee", "L000"},    {"R2D2", "R300"},     {"", ""},
        {"Émile", "É540"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(soundexKey(QString::fromUtf8(c.word)), QString::fromUtf8(c.key)) << c.word;
    // The string overload answers for exactly one upper-case consonant; a vowel, a lower-case
    // letter or a longer string has no digit.
    EXPECT_EQ(soundexDigit(QStringLiteral("B")), QChar(u'1'));
    EXPECT_EQ(soundexDigit(QStringLiteral("A")), std::nullopt);
    EXPECT_EQ(soundexDigit(QStringLiteral("b")), std::nullopt);
    EXPECT_EQ(soundexDigit(QStringLiteral("BB")), std::nullopt);
}

TEST(PhoneticsTest, LevenshteinCountsUserPerceivedCharacters) {
    EXPECT_EQ(levenshtein("book", "back"), 2);
    EXPECT_EQ(levenshtein("A", "a"), 1);
    EXPECT_EQ(levenshtein("", "abc"), 3);
    // A decomposed é is one character and equal to the composed one.
    EXPECT_EQ(levenshtein(QString::fromUtf8("cafe\u0301"), QString::fromUtf8("café")), 0);
    EXPECT_EQ(levenshtein(QString::fromUtf8("cafe\u0301"), QStringLiteral("cafx")), 1);
    // The thumb and its skin tone are two code points but one perceived character, so removing
    // them costs 1.
    EXPECT_EQ(levenshtein(QString::fromUtf8("👍🏽a"), QStringLiteral("a")), 1);
}

TEST(PhoneticsTest, Similarity) {
    struct Case {
        const char* a;
        const char* b;
        double expected;
    };
    // "spotfy" scores 6/7, already above the 0.85 lift. "crome" would score 5/6 and is lifted.
    // "krome" begins with another letter, which Soundex keeps, so it stays at 4/6.
    const Case cases[] = {
        {"spotify", "spotfy", 1.0 - 1.0 / 7},
        {"chrome", "crome", 0.85},
        {"chrome", "krome", 1.0 - 2.0 / 6},
        {"ab", "ac", 0.5},
        {"", "", 1.0},
        {"a", "", 0.0},
        {"123", "456", 0.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(similarity(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.expected)
            << c.a << " / " << c.b;
}

}  // namespace
}  // namespace skimbolt
