/*
 * Checks how a title is cut into highlighted runs, which words get chosen, and what the finished
 * header's labels say. The cutting is tested on the static function through a table of cases; the
 * rest builds real headers and reads their labels back.
 */
#include "onboarding/feature_header.h"

#include <gtest/gtest.h>

#include "ui/themed_label.h"

namespace skimbolt {
namespace {

using Runs = std::vector<FeatureHeader::Run>;

}  // namespace

// GoogleTest finds this by argument-dependent lookup, so it has to sit in Run's own namespace,
// outside the unnamed one. A highlighted run prints as *"in" and a plain one without the star.
void PrintTo(const FeatureHeader::Run& run, std::ostream* out) {
    *out << (run.highlighted ? "*" : "") << '"' << run.text.toStdString() << '"';
}

namespace {

TEST(FeatureHeaderTest, HighlightedWordsCutTheTitleIntoRuns) {
    const struct {
        const char* name;
        QString title;
        QStringList words;
        Runs runs;
    } cases[] = {
        {"a word twice",
         "go in, then in too",
         {"in"},
         {{"go ", false}, {"in", true}, {", then ", false}, {"in", true}, {" too", false}}},
        {"case differs", "In and out", {"in"}, {{"In and out", false}}},
        {"first listed wins a tie", "Indoors", {"In", "Indoors"}, {{"In", true}, {"doors", false}}},
        {"earliest start wins",
         "out and In",
         {"In", "out"},
         {{"out", true}, {" and ", false}, {"In", true}}},
        {"whole title", "jump", {"jump"}, {{"jump", true}}},
        {"no empty runs at the ends",
         "In. And out",
         {"In", "out"},
         {{"In", true}, {". And ", false}, {"out", true}}},
        {"empty and missing words", "In. And out", {"", "zzz"}, {{"In. And out", false}}},
        {"empty title", "", {"x"}, {}},
        {"inside a highlighted run", "outside", {"outside", "side"}, {{"outside", true}}},
    };
    for (const auto& c : cases) {
        // Puts the case's name into any failure message from this round.
        SCOPED_TRACE(c.name);
        const Runs runs = FeatureHeader::segments(c.title, c.words);
        EXPECT_EQ(runs, c.runs);
        QString joined;
        for (const auto& run : runs) joined += run.text;
        // Holds for each case whatever the expected runs are: cutting must neither lose nor repeat
        // a character.
        EXPECT_EQ(joined, c.title);
    }
}

TEST(FeatureHeaderTest, HighlightsOverrideTheSingleWord) {
    EXPECT_EQ(FeatureHeader::words(QString("a"), {"b", "c"}), (QStringList{"b", "c"}));
    EXPECT_EQ(FeatureHeader::words(QString("a"), {}), QStringList{"a"});
    EXPECT_TRUE(FeatureHeader::words(std::nullopt, {}).isEmpty());

    // With nothing to highlight the title stays one label. The caption mixes "\n" and "\r\n", and
    // each must become exactly one blank.
    FeatureHeader plain("Say it", std::nullopt, {}, "one\ntwo\r\nthree");
    ASSERT_EQ(plain.titleRuns().size(), 1);
    EXPECT_EQ(plain.titleRuns()[0]->text(), "Say it");
    EXPECT_EQ(plain.caption()->text(), "one two three");
    EXPECT_TRUE(plain.caption()->wordWrap());

    // "And" is passed as the single word but the list wins, so it stays inside the plain run ".
    // And ".
    FeatureHeader lit("In. And out again.", QString("And"), {"In", "out"}, "");
    QStringList texts;
    for (auto* run : lit.titleRuns()) texts << run->text();
    EXPECT_EQ(texts, (QStringList{"In", ". And ", "out", " again."}));
}

}  // namespace
}  // namespace skimbolt
