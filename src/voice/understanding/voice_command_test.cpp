/*
 * Pins the utterance reader by example: a table row pairs spoken text with the reading expected,
 * and a loop checks it and prints the utterance on failure. Whole parses are flattened to one line
 * of text, so a row compares the target, the steps and their order at once. The calls under test
 * are static and the tests share no state; the one set a call changes is local to its test.
 * Expected addresses and word counts repeat what the tables hold, so a new verb or site has to be
 * entered here too.
 */
#include "voice/understanding/voice_command.h"

#include <gtest/gtest.h>

namespace skimbolt {
namespace {

using Step = VoiceCommand::Step;
using WinVerb = VoiceCommand::WinVerb;

// The target stands first and in quotes even when empty, so a reading without one starts with ''
// and cannot be mistaken for a step. "close chrome" reads 'chrome' | window close.
QString describe(const VoiceCommand::Parsed& parsed) {
    QStringList parts{QLatin1Char('\'') + parsed.target + QLatin1Char('\'')};
    for (const Step& step : parsed.steps) parts << VoiceCommand::describe(step);
    return parts.join(QLatin1String(" | "));
}

TEST(VoiceCommandTest, ParsesTheSpokenSentences) {
    struct Case {
        const char* utterance;
        const char* parsed;
    };
    // A search with no site address ends in nil, as in "google cats". Case survives only in
    // dictated text: "go to Paul" finds 'paul', while the words after "write" keep their capitals.
    const Case cases[] = {
        {"go to chrome open youtube and search for cats",
         "'chrome' | openSite 'https://www.youtube.com' | search 'cats' "
         "'https://www.youtube.com/results?search_query=%q'"},
        {"go to whatsapp and go to paul", "'whatsapp' | find 'paul'"},
        {"go to whatsapp go to Paul and write I will be there at five",
         "'whatsapp' | find 'paul' | dictate 'I will be there at five'"},
        {"schreibe Hallo Paul, bis später", "'' | dictate 'Hallo Paul, bis später'"},
        {"open figma", "'figma'"},
        {"bring up the server console window", "'server console window'"},
        {"open youtube", "'youtube'"},
        {"close chrome", "'chrome' | window close"},
        {"search amazon for headphones", "'' | search 'headphones' 'https://www.amazon.de/s?k=%q'"},
        {"google cats", "'' | search 'cats' nil"},
        {"open google", "'' | search '' nil"},
        {"search google for cats", "'' | search '' nil | search 'cats' nil"},
        {"please open safari", "'' | find 'safari'"},
        {"and open mail", "'mail'"},
        {"example.com", "'example.com'"},
        {"open example.com", "'example.com'"},
        {"go to example.com", "'example.com'"},
        {"safari and example.com", "'safari' | openSite 'https://example.com'"},
        {"safari and open example.com and search for parser",
         "'safari' | openSite 'https://example.com' | search 'parser' nil"},
        {"mini mize safari", "'safari' | window minimize"},
        {"open safari.", "'safari.'"},
        {"close.", "'' | window close"},
        {"Beende Spotify", "'spotify' | window quit"},
        {"write", "''"},
        {"message paul", "'' | dictate 'paul'"},
        {"textenx", "'textenx'"},
        {"", "''"},
    };
    // Some rows hold umlauts, so both columns are decoded as UTF-8 before they are compared.
    for (const auto& c : cases)
        EXPECT_EQ(describe(VoiceCommand::parse(QString::fromUtf8(c.utterance))),
                  QString::fromUtf8(c.parsed))
            << c.utterance;
}

TEST(VoiceCommandTest, DictationKeepsCaseAndNeedsWholeWords) {
    // The part before the verb keeps its trailing space; only the dictation is trimmed.
    auto [before, dictation] = VoiceCommand::splitDictation("Slack texten Hey DU");
    EXPECT_EQ(before, "Slack ");
    EXPECT_EQ(dictation, "Hey DU");
    EXPECT_EQ(VoiceCommand::splitDictation("typewriter").second, std::nullopt);
    EXPECT_EQ(VoiceCommand::splitDictation("say   ").second, std::nullopt);
    EXPECT_EQ(VoiceCommand::splitDictation("say   ").first, "");
}

TEST(VoiceCommandTest, MatchesVerbsExactlyAndFuzzily) {
    using Verb = VoiceCommand::Verb;
    EXPECT_EQ(VoiceCommand::matchVerb("geh"), Verb::goto_);
    EXPECT_EQ(VoiceCommand::matchVerb("minimise"), Verb::minimize);
    // Five letters, just enough for the fuzzy match; "clos" below has four.
    EXPECT_EQ(VoiceCommand::matchVerb("serch"), Verb::search);
    EXPECT_EQ(VoiceCommand::matchVerb("clos"), std::nullopt);  // under 5 characters
    EXPECT_EQ(VoiceCommand::matchVerb("zebra"), std::nullopt);
    // Same Soundex key as "schließe", but far too short to be a mishearing of it.
    EXPECT_EQ(VoiceCommand::matchVerb("slack"), std::nullopt);
    // Seven letters, one fewer than "schließe", and still no match.
    EXPECT_EQ(VoiceCommand::matchVerb("slackgo"), std::nullopt);
    // Both languages together: 16 English and 22 German words make 38, so a word added to either
    // changes two of these counts.
    EXPECT_EQ(VoiceCommand::verbWords().size(), 38);
    // The full list mixes the languages verb by verb: "goto" is at index 6 here but at index 3 of
    // the English words, so three German ones come before it.
    EXPECT_EQ(VoiceCommand::verbWords().value(6), "goto");
    // Per language: a recognizer of one language is never offered the other's verbs.
    const QStringList english = VoiceCommand::verbWords("en-US");
    EXPECT_EQ(english.size(), 16);
    EXPECT_EQ(english.mid(0, 4), (QStringList{"open", "launch", "start", "goto"}));
    EXPECT_TRUE(english.contains("close") && english.contains("minimise"));
    EXPECT_FALSE(english.contains(QString::fromUtf8("schließe")) || english.contains("beende"));
    // The locale may be written with an underscore or with a hyphen.
    const QStringList german = VoiceCommand::verbWords("de_DE");
    EXPECT_EQ(german.size(), 22);
    EXPECT_TRUE(german.contains(QString::fromUtf8("schließe")) && !german.contains("close"));
    EXPECT_TRUE(VoiceCommand::verbWords("fr-FR").isEmpty());
}

TEST(VoiceCommandTest, SpaceNumbers) {
    struct Case {
        const char* text;
        std::optional<int> number;
    };
    // "space 12" must not be read as 1, and "go to 3" names no desktop. A 0 is passed over, not
    // taken as the answer, so "desktop 0 and 4" gives 4.
    const Case cases[] = {{"desktop 3", 3},       {"Schreibtisch zwei", 2}, {"workspace 2", 2},
                          {"space 12", {}},       {"space ten", {}},        {"go to 3", {}},
                          {"Arbeitsfläche 9", 9}, {"desktop 0 and 4", 4}};
    for (const auto& c : cases)
        EXPECT_EQ(VoiceCommand::spaceNumber(QString::fromUtf8(c.text)), c.number) << c.text;
}

TEST(VoiceCommandTest, ChoiceNumbers) {
    struct Case {
        const char* text;
        int count;
        std::optional<int> number;
    };
    // A sound-alike counts only within the range: "fever" is 4 of four choices but nothing of
    // three. In "to the first" the "to" does not count as two, though "too" alone does. With a
    // count of 0 no answer fits.
    const Case cases[] = {
        {"second", 3, 2},       {"the second one", 3, 1},   {"5", 3, {}},          {"too", 3, 2},
        {"to the first", 3, 1}, {"free free", 3, 3},        {"free fever", 3, {}}, {"fever", 3, {}},
        {"fever", 4, 4},        {"die zweite bitte", 3, 2}, {"one", 0, {}},        {"", 3, {}}};
    for (const auto& c : cases)
        EXPECT_EQ(VoiceCommand::choiceNumber(QString::fromUtf8(c.text), c.count), c.number)
            << c.text;
}

TEST(VoiceCommandTest, SmallReaders) {
    EXPECT_EQ(VoiceCommand::splitTokensKeepingDots("go to github.com, now!"),
              (QStringList{"go", "to", "github.com", "now"}));
    EXPECT_EQ(VoiceCommand::detectSpokenURL("see example.org/x now"),
              QUrl("https://example.org/x"));
    // A full stop that merely ends a word makes no address.
    EXPECT_EQ(VoiceCommand::detectSpokenURL("end. dots."), std::nullopt);
    QSet<QString> seen{"safari"};
    // The first spelling is kept, so "MAIL" falls to "Mail". The set is extended in lower case,
    // which lets one set serve several calls.
    EXPECT_EQ(VoiceCommand::uniqueCaseInsensitive({"Safari", "Mail", "MAIL", "Notes"}, seen),
              (QStringList{"Mail", "Notes"}));
    EXPECT_TRUE(seen.contains("notes"));
    EXPECT_EQ(VoiceCommand::siteTable().size(), 13u);
}

}  // namespace
}  // namespace skimbolt
