#include "voice/session/voice_decision_rules.h"

#include <gtest/gtest.h>

#include <numeric>
#include <tuple>

#include "support/debug_log_lines.h"
#include "support/qt_print.h"

namespace skimbolt {
namespace {

using namespace voice_decision;
using Kind = Decision::Kind;

JumpTarget target(const QString& title, JumpTarget::Kind kind = JumpTarget::Kind::app,
                  const QString& owner = {}) {
    JumpTarget t;
    t.title = title;
    t.kind = kind;
    t.owner = owner;
    return t;
}

JumpTarget file(const QString& title) {
    JumpTarget t = target(title, JumpTarget::Kind::file);
    t.url = QUrl::fromLocalFile("/home/u/" + title);
    t.subtitle = "~/" + title;
    return t;
}

RunningApp app(pid_t pid, const QString& name, const QString& wmClass = {}) {
    RunningApp a;
    a.pid = pid;
    a.name = name;
    a.appId = name.toLower();
    a.wmClass = wmClass.isEmpty() ? name : wmClass;
    return a;
}

// A scorer that answers fixed scores by title, in the given order, for any phrase.
DecisionInputs scripted(std::vector<ScoredTarget> hits) {
    DecisionInputs inputs;
    for (const ScoredTarget& hit : hits) inputs.index.push_back(hit.target);
    inputs.rank = [hits](const QString&, const std::vector<JumpTarget>& candidates, int limit) {
        std::vector<ScoredTarget> out;
        for (const ScoredTarget& hit : hits) {
            const bool offered = std::any_of(candidates.begin(), candidates.end(), [&](auto& c) {
                return c.title == hit.target.title && c.owner == hit.target.owner;
            });
            if (offered && int(out.size()) < limit) out.push_back(hit);
        }
        return out;
    };
    return inputs;
}

QStringList titles(const std::vector<JumpTarget>& targets) {
    QStringList out;
    for (const JumpTarget& t : targets) out << t.title;
    return out;
}

TEST(VoiceTranscriptTest, PicksTheBestRecognizerText) {
    const std::vector<JumpTarget> index{target("Safari"), target("Mail")};
    VoiceUtterance both;
    both.finals = {{"a", {"safari", 0.9}}, {"b", {"safari browser", 0.5}}};
    EXPECT_NEAR(transcriptQuality("safari", 0.9, index, {}), 8.5, 1e-9);
    EXPECT_NEAR(transcriptQuality("safari browser", 0.5, index, {}), 6.2, 1e-9);
    EXPECT_NEAR(transcriptQuality("zzz qqq", 0.5, index, {}), 3.2, 1e-9);
    EXPECT_EQ(pickBestTranscript(both, index, {}), "safari");
    EXPECT_EQ(testing::debugLogMessages("voice: picked").last(),
              "voice: picked 'safari' (conf 0.90) from 2 engines");

    // A blank final falls back to the engine's partial, with confidence 0.
    VoiceUtterance blank;
    blank.finals = {{"a", {"  ", 0.8}}};
    blank.partials = {{"a", " mail "}};
    EXPECT_EQ(pickBestTranscript(blank, index, {}), "mail");

    // An alias makes a misheard text find its target and win.
    VoiceUtterance misheard;
    misheard.finals = {{"a", {"zzz", 0.5}}, {"b", {"sfari", 0.4}}};
    EXPECT_EQ(pickBestTranscript(misheard, index, {{"sfari", "Safari"}}), "sfari");

    VoiceUtterance none;
    none.lastText = "  last words\n";
    EXPECT_EQ(pickBestTranscript(none, index, {}), "last words");
}

TEST(VoiceTranscriptTest, OnlyASureFinalIsActedOnAndItOutweighsUnsureOnes) {
    const std::vector<JumpTarget> index{target("Build Log"), target("Downloads")};
    // The general engine is surer of a text that finds a target; the phrase engine is sure
    // enough of its own, which wins.
    VoiceUtterance u;
    u.finals = {{"en-US", {"go to the downloads", 0.85}},
                {"en-US/grammar", {"go to downloads", 0.55}}};
    EXPECT_GT(transcriptQuality("go to the downloads", 0.85, index, {}),
              transcriptQuality("go to downloads", 0.55, index, {}));
    EXPECT_EQ(pickBestTranscript(u, index, {}), "go to downloads");
    EXPECT_TRUE(trustworthy(u, "go to downloads"));
    EXPECT_FALSE(trustworthy(u, "go to the downloads"));
    EXPECT_FALSE(trustworthy(u, "open downloads"));  // no final said it

    struct Case {
        const char* engine;
        double confidence;
        bool sure;
    };
    for (const Case& c : {Case{"en-US/grammar", 0.2, true}, Case{"en-US/grammar", 0.13, false},
                          Case{"en-US/grammar", 0.0, false}, Case{"en-US", 0.9, true},
                          Case{"en-US", 0.85, false}}) {
        VoiceUtterance one;
        one.finals = {{c.engine, {"desktop two", c.confidence}}};
        EXPECT_EQ(trustworthy(one, "desktop two"), c.sure) << c.engine << ' ' << c.confidence;
    }
    // Desktops and going back name no target but are understood commands all the same.
    EXPECT_NEAR(transcriptQuality("desktop two", 0.5, index, {}), 6.2, 1e-9);
    EXPECT_NEAR(transcriptQuality("go back", 0.5, index, {}), 6.2, 1e-9);
}

// The phrase engine finds the nearest name whatever was said; the general engine hears
// anything. Where the general engine is sure of words that hold no word like the name's, the
// phrase engine's name is refused, however sure it is; an unsure general engine, or words that
// sound like the name's, leave it standing.
TEST(VoiceTranscriptTest, APhraseNameTheGeneralEngineSurelyHeardOtherwiseIsRefused) {
    struct Case {
        const char* command;
        const char* general;
        double generalConfidence;
        bool refused;
    };
    for (const Case& c : {
             Case{"desktop four", "desktop folder", 0.71, true},
             Case{"open scratch", "open spreadsheet", 0.74, true},
             Case{"switch to blender", "switch to banana", 0.76, true},
             Case{"launch task", "launch photoshop", 0.62, true},
             Case{"open steam", "oh and even", 0.64, true},
             Case{"open scratch", "open spreadsheet", 0.45, false},  // not sure of its words
             Case{"open x term", "open xterm", 0.9, false},
             Case{"u x term", "you ex term", 0.9, false},
             Case{"go to downloads", "go to down loads", 0.8, false},
             Case{"close travel plans", "close the travel plan", 0.7, false},
             Case{"go back", "go back", 0.9, false},
             Case{"switch to desktop two", "switch to desktop to", 0.86, false},
             Case{"go to workspace four", "go to work space for", 0.98, false},
             Case{"switch to desktop two", "switch to a desktop eight", 0.59, true},
             // A desktop's number must be heard, however unsure the general engine is.
             Case{"switch to desktop three", "switch to a desktop date", 0.33, true},
             Case{"workspace three", "with the seat", 0.32, true},
             Case{"desktop three", "at op three", 0.23, false},
             Case{"go to workspace four", "delta where it's just for", 0.2, false},
             Case{"open firefox", "", 0.0, false},  // no general final
         }) {
        VoiceUtterance u;
        u.finals = {{"en-US/grammar", {c.command, 0.9}}};
        if (*c.general) u.finals["en-US"] = {c.general, c.generalConfidence};
        EXPECT_EQ(heardOtherwise(u, c.command), c.refused) << c.command << " / " << c.general;
        EXPECT_EQ(trustworthy(u, c.command), !c.refused) << c.command << " / " << c.general;
    }
    EXPECT_EQ(nameWordsOf("Take me to the Travel Plans window"), (QStringList{"travel", "plans"}));
}

// With each word's posterior, the general engine opposes a name only by a word that stands for a
// name, that it is sure of and that sounds like none of the name's: the little words a voice
// unlike the acoustic model's is heard as ("oh", "the") say nothing of the name. A name the phrase
// engine is unsure of must be heard by the general engine as a word like it.
TEST(VoiceTranscriptTest, EachWordsPosteriorDecidesWhetherTheGeneralEngineHeardOtherwise) {
    struct Case {
        const char* command;
        std::vector<double> phraseWords;
        const char* general;
        std::vector<double> generalWords;
        bool otherwise;  // heardOtherwise
        bool trusted;
    };
    for (const Case& c : {
             Case{"show me audacity",
                  {1, 1, 1},
                  "show me the recipes",
                  {.15, .29, .91, .95},
                  true,
                  false},
             Case{"open calendar",
                  {1, .81},
                  "but then holiday photos",
                  {.46, .83, 1, .79},
                  true,
                  false},
             // Said alike in part: the name, misheard.
             Case{"launch audacity", {1, 1}, "on capacity", {.28, 1}, false, true},
             // Few letters shared, but said alike.
             Case{"launch audacity", {.99, 1}, "lots on saturday", {.21, .68, .99}, false, true},
             // "f" heard as "th", the sounds most alike.
             Case{"firefox", {1}, "by your thoughts", {.04, .02, .68}, false, true},
             Case{"bring up server console window",
                  {1, 1, 1, .83, 1},
                  "bring up the center console window",
                  {.82, .61, .91, .76, .82, .64},
                  false,
                  true},
             // Like a word of the command besides the name: the command heard.
             Case{"bring up server console window",
                  {.75, .93, 1, .72, 1},
                  "do not deserve it does a widow",
                  {.04, .28, .43, .32, .25, .64, .72},
                  false,
                  true},
             // Sure of a word said where the lead-in was, by the share of syllables before
             // it: the lead-in misheard, not the name.
             Case{"take me to inkscape",
                  {.93, 1, .99, .9},
                  "take legal you ask the",
                  {.06, .87, .22, 0, .99},
                  false,
                  true},
             Case{"minimize quarterly report",
                  {.94, 1, .6},
                  "we might think what we all are",
                  {.98, .97, .09, .15, 0, .04, .02},
                  false,
                  true},
             // A name heard as two words, one of them sure: alike once joined.
             Case{"open firefox", {.53, 1}, "opened fire thought", {.13, .61, .63}, false, true},
             // Not where the other word is a name's word already: nothing like "budget".
             Case{"weekly budget", {1, 1}, "weekly monthly", {.94, .9}, true, false},
             // Sure of little words only, though their mean is high.
             Case{"open python", {.98, .99}, "oh my", {.89, .32}, false, true},
             Case{"open inbox", {.99, .99}, "oh the", {.96, .96}, false, true},
             Case{"open the thunderbird",
                  {.9, .9, .9},
                  "oh that sounds absurd",
                  {.3, .5, .5, .4},
                  false,
                  true},  // not sure enough of "sounds"
             // Unsure of the name, which nothing else heard.
             Case{"open steam", {.1, .1}, "oh the", {.87, .86}, false, false},
             Case{"open geany", {.94, .37}, "oh and the", {.6, .15, .18}, false, false},
             // Unsure of the name, which the general engine heard too.
             Case{"open thunderbird", {.9, .3}, "open thunder bird", {.9, .8, .8}, false, true},
             // Each unsure word must be heard: "vim" was not.
             Case{"open vim meeting minutes",
                  {.96, .01, 0, 1},
                  "opens the meeting minutes",
                  {.07, .51, .98, 1},
                  false,
                  false},
             // The lead-in's posterior is not the name's.
             Case{"go to downloads", {1, .38, 1}, "go to the", {1, .9, .9}, false, true},
         }) {
        VoiceUtterance u;
        const double phraseMean = std::accumulate(c.phraseWords.begin(), c.phraseWords.end(), 0.0) /
                                  double(c.phraseWords.size());
        u.finals = {{"en-US/grammar", {c.command, phraseMean, c.phraseWords}},
                    {"en-US", {c.general, 0.9, c.generalWords}}};
        EXPECT_EQ(heardOtherwise(u, c.command), c.otherwise) << c.command << " / " << c.general;
        EXPECT_EQ(trustworthy(u, c.command), c.trusted) << c.command << " / " << c.general;
    }
    // A desktop's number the phrase engine is sure of needs no general engine to hear it.
    for (const double number : {0.99, 0.9}) {
        VoiceUtterance u;
        u.finals = {{"en-US/grammar", {"go to workspace four", 0.9, {.9, .9, .9, number}}},
                    {"en-US", {"go to work the explorer", 0.4, {.25, .59, .84, .03, .03}}}};
        EXPECT_EQ(trustworthy(u, "go to workspace four"), number > 0.98) << number;
    }
    // Unless the general engine surely heard the desktop's word run on where the number was.
    for (const auto& [general, words, trusted] :
         {std::tuple{"open the spaceship", std::vector<double>{.55, .8, .85}, false},
          std::tuple{"open the space to", std::vector<double>{.55, .8, .85, .9}, true}}) {
        VoiceUtterance u;
        u.finals = {{"en-US/grammar", {"open space two", 1, {1, 1, 1}}},
                    {"en-US", {general, 0.7, words}}};
        EXPECT_EQ(trustworthy(u, "open space two"), trusted) << general;
    }
    // Without a general final, an unsure name stands on nothing; a sure one stands.
    VoiceUtterance alone;
    alone.finals = {{"en-US/grammar", {"open steam", 0.5, {0.9, 0.1}}}};
    EXPECT_FALSE(trustworthy(alone, "open steam"));
    alone.finals = {{"en-US/grammar", {"open steam", 0.9, {0.9, 0.9}}}};
    EXPECT_TRUE(trustworthy(alone, "open steam"));
}

// A name's word the phrase engine is unsure of stands, though the general engine heard nothing
// like it, where a later word of the name is sure and no other of the session's names holds it:
// the phrase model reaches that word only through the name. A later word other names share, or
// one that is not sure, vouches for nothing: "editor" of a "text editor" forced on "tax return".
TEST(VoiceTranscriptTest, ASureLaterWordOfOneNameAloneVouchesForItsUnsureWords) {
    const QStringList session{"open",          "close",        "Lecture Slides", "Firefox",
                              "Scratch Notes", "Budget Notes", "Text Editor",    "Photo Editor"};
    struct Case {
        const char* command;
        std::vector<double> phraseWords;
        QStringList names;
        bool trusted;
    };
    for (const Case& c : {
             Case{"open lecture slides", {.96, .18, 1}, session, true},
             Case{"open lecture slides", {.96, .18, 1}, {}, false},  // names unknown
             Case{"open lecture slides", {.96, .18, .85}, session, false},
             Case{"open lecture slides",
                  {.96, .18, 1},
                  session + QStringList{"Holiday Slides"},
                  false},
             // The sure word is earlier than the unsure one.
             Case{"open lecture slides", {.96, 1, .18}, session, false},
             Case{"switch to scratch notes", {.86, .82, .35, .99}, session, false},
             Case{"open text editor", {.9, .12, 1}, session, false},
             // The sure word's one name is not the command's.
             Case{"open vim lecture slides", {.96, .01, .9, 1}, session, false},
         }) {
        VoiceUtterance u;
        u.finals = {{"en-US/grammar", {c.command, 0.7, c.phraseWords}},
                    {"en-US", {"oh and that tricks like this", 0.3, {.9, .92, 0, 0, .07, .02}}}};
        EXPECT_EQ(trustworthy(u, c.command, c.names), c.trusted)
            << c.command << " / " << qPrintable(c.names.join(", "));
    }
}

// The phrase engine is given whole names, yet it was heard putting words of two names one after
// the other, sure of each: such a command names nothing, whatever title is nearest it.
TEST(VoiceTranscriptTest, APhraseNameMadeOfTwoNamesIsRefused) {
    const QStringList session{
        "Mozilla Firefox",   "Konsole",           "Server Console", "Packing List.txt",
        "Release Checklist", "Open Office Notes", "Top 10 Tools",   "Home",
        "desktop two"};
    struct Case {
        const char* command;
        bool trusted;
    };
    for (const Case& c : {
             Case{"bring up mozilla konsole window", false},
             Case{"show me packing release", false},
             Case{"bring up mozilla firefox window", true},
             Case{"open firefox", true},  // a name's last words
             Case{"open mozilla", true},  // and its first, which other rules weigh
             Case{"switch to open office notes", true},
             Case{"open home folder", true},
             Case{"open top tools", true},  // as the phrase engine reads a name: no digits
             Case{"go back", true},
             Case{"switch to desktop two", true},
         }) {
        VoiceUtterance u;
        u.finals = {{"en-US/grammar", {c.command, 0.9, {}}}, {"en-US", {c.command, 0.3, {}}}};
        EXPECT_EQ(trustworthy(u, c.command, session), c.trusted) << c.command;
        EXPECT_TRUE(trustworthy(u, c.command)) << c.command << ": no names given";
    }
}

TEST(VoiceTranscriptTest, ALongerNameHeardOnlyAsTheShorterOneIsRefused) {
    const QStringList session{"Settings",      "Print Settings", "Notes",
                              "Scratch Notes", "Report",         "Quarterly Report"};
    struct Case {
        const char* command;
        const char* general;
        std::vector<double> posteriors;
        QStringList names;
        bool trusted;
    };
    for (const Case& c : {
             Case{"open print settings", "goldman settings", {0.29, 0.65}, session, false},
             Case{"print settings", "built in settings", {0.0, 0.77, 1.0}, session, false},
             // The added word heard at all, or the shorter name not surely.
             Case{"open print settings", "open prince settings", {0.9, 0.1, 0.9}, session, true},
             Case{"open print settings", "goldman settings", {0.29, 0.5}, session, true},
             // The lead-in heard as itself, then speech where the added words were: said.
             Case{"minimize quarterly report",
                  "minimize the larger the report",
                  {0.85, 0.37, 0.24, 0.9, 0.82},
                  session,
                  true},
             Case{"open print settings", "open settings", {0.9, 0.9}, session, false},
             Case{"switch to scratch notes",
                  "switch to scratch months",
                  {0.7, 0.8, 0.98, 0.55},
                  session,
                  true},
             // No shorter name in the session, or the shorter name itself said.
             Case{
                 "open print settings", "goldman settings", {0.29, 0.65}, {"Print Settings"}, true},
             Case{"open settings", "goldman settings", {0.29, 0.65}, session, true},
         }) {
        VoiceUtterance u;
        u.finals = {{"en-US/grammar", {c.command, 0.95, {}}},
                    {"en-US", {c.general, 0.5, c.posteriors}}};
        EXPECT_EQ(trustworthy(u, c.command, c.names), c.trusted) << c.command << " / " << c.general;
    }
}

TEST(VoiceTranscriptTest, ANameIsRefusedWhereTheGeneralEngineHeardAnotherWholeName) {
    const QStringList session{"Krita", "Scratch Notes", "Notes"};
    struct Case {
        const char* command;
        const char* general;
        QStringList names;
        bool trusted;
    };
    for (const Case& c : {
             Case{"close krita", "plus scratch notes", session, false},
             Case{"close krita", "plus scratch", session, true},  // part of it
             Case{"close krita", "plus notes", session, true},    // a name of one word
             Case{"close krita", "close great a scratch notes", session, true},  // like "krita"
             Case{"close scratch notes", "plus scratch notes", session, true},
             Case{"close krita", "plus scratch notes", {"Krita"}, true},
         }) {
        VoiceUtterance u;
        u.finals = {{"en-US/grammar", {c.command, 0.95, {}}}, {"en-US", {c.general, 0.28, {}}}};
        EXPECT_EQ(trustworthy(u, c.command, c.names), c.trusted) << c.command << " / " << c.general;
    }
}

// Where both engines are sure, the phrase engine's command, in the session's own words, is
// picked unless the general engine heard other words where its name was: the general engine's
// text loses the verb or splits the name, and then finds a picker or nothing.
TEST(VoiceTranscriptTest, BothEnginesSureThePhraseEnginesCommandIsPicked) {
    const std::vector<JumpTarget> index{target("Travel Plans", JumpTarget::Kind::window),
                                        target("Firefox"), target("Mozilla Firefox"),
                                        target("Weather")};
    struct Case {
        const char* command;
        std::vector<double> phraseWords;
        const char* general;
        std::vector<double> generalWords;
        const char* picked;
    };
    for (const Case& c : {
             Case{"close travel plans",
                  {.76, 1, 1},
                  "plus travel plans",
                  {.92, 1, 1},
                  "close travel plans"},
             Case{"firefox", {1}, "fire fox", {.99, .98}, "firefox"},
             Case{"go to workspace four",
                  {1, .91, 1, 1},
                  "go to work space for",
                  {1, .91, .9, 1, .98},
                  "go to workspace four"},
             // The general engine surely heard a word unlike the name's: its text stands.
             Case{"open weather",
                  {1, .85},
                  "open the weather forecast",
                  {.95, .95, .95, .95},
                  "open the weather forecast"},
         }) {
        const auto mean = [](const std::vector<double>& words) {
            return std::accumulate(words.begin(), words.end(), 0.0) / double(words.size());
        };
        VoiceUtterance u;
        u.finals = {{"en-US/grammar", {c.command, mean(c.phraseWords), c.phraseWords}},
                    {"en-US", {c.general, mean(c.generalWords), c.generalWords}}};
        EXPECT_EQ(pickBestTranscript(u, index, {}), QString(c.picked)) << c.command;
    }
}

// A name the phrase engine is unsure of, which the general engine heard word for word (or as
// words like them) and surely, is acted on: each engine alone was unsure, yet they agree.
TEST(VoiceTranscriptTest, ANameBothEnginesHeardAlikeIsActedOn) {
    struct Case {
        const char* general;
        std::vector<double> generalWords;
        bool trusted;
    };
    for (const Case& c : {
             Case{"but then my cover letter", {.44, .15, .93, 1, 1}, true},
             Case{"open my cover letter", {.36, .98, .86, 1}, true},
             Case{"my cover letter", {.9, .3, .9}, false},  // "cover" not surely heard
             Case{"open my cover", {.9, .9, .9}, false},
             // The same word heard a little otherwise ("calculate" for "calculator"), not
             // another one.
             Case{"open my covered letter", {.9, .9, .9, .9}, true},
             Case{"open my coloured letter", {.9, .9, .9, .9}, false},
         }) {
        VoiceUtterance u;
        u.finals = {{"en-US/grammar", {"open my cover letter", 0, {0, 0, 0, 0}}},
                    {"en-US", {c.general, 0.6, c.generalWords}}};
        EXPECT_EQ(trustworthy(u, "open my cover letter"), c.trusted) << c.general;
        if (c.trusted) {
            EXPECT_EQ(pickBestTranscript(u, {}, {}), QString("open my cover letter")) << c.general;
        }
    }
    // Not where the lead-in was lost (a window verb would become a jump), nor for a short word,
    // which may be an everyday one the phrase engine heard in place of a name, nor with a window
    // verb the phrase engine was unsure of and the general engine did not hear.
    struct Unlike {
        const char* command;
        const char* general;
        bool trusted = false;
    };
    for (const Unlike& c :
         {Unlike{"quarterly report", "quarterly report"}, Unlike{"take me to eat", "eat eat"},
          Unlike{"show quit cover letter", "show my cover letter"},
          Unlike{"show quit cover letter", "so quit my cover letter", true}}) {
        VoiceUtterance u;
        const auto count = splitWords(QString(c.command)).size();
        const auto heard = splitWords(QString(c.general)).size();
        u.finals = {{"en-US/grammar", {c.command, 0, std::vector<double>(size_t(count), 0.0)}},
                    {"en-US", {c.general, 0.6, std::vector<double>(size_t(heard), 0.6)}}};
        EXPECT_EQ(trustworthy(u, c.command), c.trusted) << c.command << " / " << c.general;
    }
}

// Where the phrase engine heard a lead-in but named nothing surely, a whole name of the session
// the general engine heard at the end of what it heard stands in its place: the phrase engine's
// verb, the general engine's name. Nothing else changes the phrase engine's final.
TEST(VoiceTranscriptTest, ANameTheGeneralEngineHeardWholeFollowsThePhraseEnginesLeadIn) {
    const QStringList names{"Cover Letter", "Travel Plans", "Vim"};
    struct Case {
        const char* phrase;
        std::vector<double> phraseWords;
        const char* general;
        std::vector<double> generalWords;
        const char* expected;  // the phrase engine's final afterwards
    };
    for (const Case& c : {
             Case{"open my girl yet yet",
                  {0, 0, 0, 0, 0},
                  "built in my cover letter",
                  {.3, .2, .6, .9, .8},
                  "open my cover letter"},
             Case{"take me to much man",
                  {.9, .9, .9, 0, 0},
                  "the league and the travel plans",
                  {.1, .2, .3, .4, .7, .6},
                  "take me to travel plans"},
             // Sure of a name of its own.
             Case{"open travel plans",
                  {1, .9, .9},
                  "open the cover letter",
                  {.9, .9, .9, .9},
                  "open travel plans"},
             // The name not where a command ends, not surely heard, or of a short word.
             Case{"open my girl yet",
                  {0, 0, 0, 0},
                  "cover letter and then",
                  {.9, .9, .9, .9},
                  "open my girl yet"},
             Case{"open my girl yet",
                  {0, 0, 0, 0},
                  "my cover letter",
                  {.9, .3, .9},
                  "open my girl yet"},
             Case{"open the eat", {.9, 0, 0}, "open vim", {.9, .9}, "open the eat"},
             // A window's verb the phrase engine was unsure of stands where the general engine
             // heard it too, or not at all; one it was sure of stands.
             Case{"close my girl yet",
                  {0, 0, 0, 0},
                  "show my cover letter",
                  {1, 1, .9, .9},
                  "close my girl yet"},
             Case{"close my girl yet",
                  {0, 0, 0, 0},
                  "close my cover letter",
                  {.6, 1, .9, .9},
                  "close my cover letter"},
             Case{"close my girl yet",
                  {.8, 0, 0, 0},
                  "show my cover letter",
                  {1, 1, .9, .9},
                  "close my cover letter"},
             // A word of what the phrase engine heard in place of the name is no verb, however
             // like one.
             Case{"open closer yet",
                  {0, 0, 0},
                  "built in my cover letter",
                  {.3, .2, .6, .9, .8},
                  "open cover letter"},
             // No lead-in heard: a window's verb may have been lost.
             Case{"girl yet yet",
                  {0, 0, 0},
                  "built in my cover letter",
                  {.3, .2, .6, .9, .8},
                  "girl yet yet"},
         }) {
        VoiceUtterance u;
        const auto mean = [](const std::vector<double>& words) {
            return std::accumulate(words.begin(), words.end(), 0.0) / double(words.size());
        };
        u.finals = {{"en-US/grammar", {c.phrase, mean(c.phraseWords), c.phraseWords}},
                    {"en-US", {c.general, mean(c.generalWords), c.generalWords}}};
        const VoiceUtterance heard = withNameHeardWhole(u, names);
        EXPECT_EQ(heard.finals.at("en-US/grammar").text, QString(c.expected)) << c.phrase;
        if (QString(c.expected) != c.phrase) {
            EXPECT_EQ(pickBestTranscript(heard, {}, {}), QString(c.expected));
            EXPECT_TRUE(trustworthy(heard, c.expected, names)) << c.expected;
        }
    }
}

// However sure the phrase engine is of a name, a word of it that fits the audio far worse than
// the general engine's path over its frames, where that engine heard a word unlike the name, was
// forced onto other speech. Only the general engine's words mostly within the name's frames
// count, and only words that may name something.
TEST(VoiceTranscriptTest, ANameFittingTheAudioFarWorseThanAnotherWordHeardThereIsRefused) {
    // "open gimp": "open" over frames 10-61, "gimp" over 62-103, fitting `gimpFit` nats a frame
    // against the general engine's words, which fit -50 a frame each.
    const auto utterance = [](double gimpFit, const QString& general,
                              std::vector<SpeechResult::Span> generalSpans) {
        for (SpeechResult::Span& span : generalSpans)
            span.acoustic = -50.0 * (span.to - span.from + 1);
        VoiceUtterance u;
        u.finals["en-US/grammar"] = {"open gimp",
                                     0.95,
                                     {0.95, 0.95},
                                     {{"<s>", 0, 9, -450},
                                      {"open", 10, 61, -50.0 * 52},
                                      {"gimp", 62, 103, (-50.0 + gimpFit) * 42}}};
        const qsizetype words = general.split(' ').size();
        u.finals["en-US"] = {general, 0.3, std::vector<double>(size_t(words), 0.3),
                             std::move(generalSpans)};
        return u;
    };
    struct Case {
        const char* what;
        double gimpFit;
        const char* general;
        std::vector<SpeechResult::Span> spans;
        bool refused;
    };
    const std::vector<SpeechResult::Span> zebra = {{"open", 10, 61}, {"zebra", 62, 112}};
    for (const Case& c : {
             Case{"a name of nothing", -2.0, "open zebra", zebra, true},
             Case{"a name fitting about as well", -1.0, "open zebra", zebra, false},
             Case{"a word like the name",
                  -2.0,
                  "open gimme",
                  {{"open", 10, 61}, {"gimme", 62, 110}},
                  false},
             Case{"a little word",
                  -2.0,
                  "open there",
                  {{"open", 10, 61}, {"there", 62, 110}},
                  false},
             Case{"a word too short to name",
                  -2.0,
                  "open even",
                  {{"open", 10, 61}, {"even", 62, 110}},
                  false},
             // Heard over the lead-in, a few of its frames in the name's.
             Case{"a word mostly elsewhere",
                  -2.0,
                  "goldman it",
                  {{"goldman", 10, 70}, {"it", 71, 110}},
                  false},
             Case{"no frames from the general engine", -2.0, "open zebra", {}, false},
         }) {
        const VoiceUtterance u = utterance(c.gimpFit, c.general, c.spans);
        EXPECT_EQ(fitsWorseThanHeard(u, "open gimp"), c.refused) << c.what;
        EXPECT_EQ(trustworthy(u, "open gimp"), !c.refused) << c.what;
    }
    // A closing "window" forced onto other speech is the name's as much as its words are.
    VoiceUtterance build;
    build.finals["en-US/grammar"] = {
        "build window",
        0.9,
        {0.98, 0.85},
        {{"build", 9, 28, -50.0 * 20}, {"window", 29, 86, -55.0 * 58}}};
    build.finals["en-US"] = {
        "built a jungle",
        0.36,
        {0.37, 0.49, 0.22},
        {{"built", 9, 30, -50.0 * 22}, {"a", 31, 38, -50.0 * 8}, {"jungle", 39, 94, -50.0 * 56}}};
    EXPECT_TRUE(fitsWorseThanHeard(build, "build window"));
    // The fit is per frame of the name's word, the general engine's words counted for the share
    // of their frames within it.
    const VoiceUtterance u = utterance(-2.0, "open zebra", zebra);
    const std::vector<WordFit> fits = wordFits(u.finals.at("en-US/grammar"), u.finals.at("en-US"));
    ASSERT_EQ(fits.size(), 2u);
    EXPECT_EQ(fits[1].word, "gimp");
    EXPECT_NEAR(fits[0].perFrame, 0.0, 1e-9);
    EXPECT_NEAR(fits[1].perFrame, -2.0, 1e-9);
}

// A word the general engine surely heard where the name was speaks against the name only when the
// name fits the audio there worse than that engine's own path: where it fits as well, the word was
// the engine's language's choice. Not for a desktop's number, which must be heard.
TEST(VoiceTranscriptTest, ASureWordHeardWhereTheNameFitsTheAudioAsWellDoesNotRefuseIt) {
    // The general engine's words fit -50 a frame, the name's words -50 + `fit`.
    const auto utterance = [](const QString& command, const QString& general, double fit,
                              bool spans) {
        const QStringList said = command.split(' '), heard = general.split(' ');
        VoiceUtterance u;
        VoiceUtterance::Final& phrase = u.finals["en-US/grammar"];
        phrase = {command, 0.9, std::vector<double>(size_t(said.size()), 0.9), {}};
        VoiceUtterance::Final& other = u.finals["en-US"];
        other = {general, 0.5, std::vector<double>(size_t(heard.size()), 0.8), {}};
        if (!spans) return u;
        // The first word over frames 10-39, each later one over 40 frames, fitting `later` more.
        const auto place = [](const QStringList& words, double later) {
            std::vector<SpeechResult::Span> placed;
            for (qsizetype i = 0; i < words.size(); ++i) {
                const int from = i == 0 ? 10 : 40 * int(i), to = 40 * int(i) + 39;
                placed.push_back(
                    {words[i], from, to, (-50.0 + (i == 0 ? 0 : later)) * (to - from + 1)});
            }
            return placed;
        };
        phrase.spans = place(said, fit);
        other.spans = place(heard, 0.0);
        return u;
    };
    struct Case {
        const char* command;
        const char* general;
        double fit;
        bool spans;
        bool refused;
    };
    for (const Case& c : {
             Case{"close scratch notes", "close the months", 0.2, true, false},
             Case{"close scratch notes", "close the months", 0.0, true, false},
             Case{"close scratch notes", "close the months", -0.5, true, true},
             Case{"close scratch notes", "close the months", 0.2, false, true},
             Case{"switch to desktop two", "switch to desktop eight", 0.5, true, true},
         }) {
        const VoiceUtterance u = utterance(c.command, c.general, c.fit, c.spans);
        EXPECT_EQ(heardOtherwise(u, c.command), c.refused)
            << c.command << " / " << c.general << " / " << c.fit << " / " << c.spans;
    }
}

// The first words of a longer name are what a phrase engine most easily forces on other speech:
// they must be heard by the general engine however unsure that is. A whole name, a name
// shortened to its last word, or no general final leaves it standing.
TEST(VoiceTranscriptTest, PartOfANameMustBeHeardByTheGeneralEngine) {
    struct Case {
        const char* command;
        const char* title;
        const char* general;
        double generalConfidence;
        bool refused;
    };
    for (const Case& c : {
             Case{"take me to weekly", "Weekly Budget", "to eat eat eat do you", 0.26, true},
             Case{"go to weekly", "Weekly Budget", "go to week lee", 0.2, false},
             Case{"weekly budget", "Weekly Budget", "we play", 0.3, false},  // the whole name
             Case{"open scratch", "Scratch Notes", "", 0.0, false},          // no general final
             Case{"open x term", "XTerm", "oh next time", 0.3, false},
             Case{"open terminal", "Fixture Terminal", "but i'm in awe", 0.1, false},
             Case{"open scratch", "Scratch Notes", "open spreadsheet", 0.46, true},
         }) {
        VoiceUtterance u;
        u.finals = {{"en-US/grammar", {c.command, 0.9}}};
        if (*c.general) u.finals["en-US"] = {c.general, c.generalConfidence};
        EXPECT_EQ(partOfNameUnheard(u, c.command, target(c.title)), c.refused)
            << c.command << " / " << c.general;
    }
    // A word its own lattice all but ruled out was not heard.
    for (const double weekly : {0.01, 0.3}) {
        VoiceUtterance u;
        u.finals = {{"en-US/grammar", {"take me to weekly", 0.7, {.7, .9, .5, .6}}},
                    {"en-US", {"the weekly", 0.3, {.57, weekly}}}};
        EXPECT_EQ(partOfNameUnheard(u, "take me to weekly", target("Weekly Budget")), weekly < 0.05)
            << weekly;
    }
}

// What the general engine alone heard, while the phrase engine heard no name, names a target
// only by saying its whole title.
TEST(VoiceTranscriptTest, TheGeneralEngineAloneNamesATargetOnlyByItsWholeTitle) {
    VoiceUtterance u;
    u.finals = {{"en-US", {"take me to the beach", 0.95}},
                {"en-US/grammar", {"take me to the be each", 0.0}}};
    EXPECT_TRUE(generalEngineAlone(u, "take me to the beach"));
    EXPECT_FALSE(generalEngineAlone(u, "take me to the be each"));
    VoiceUtterance general;
    general.finals = {{"en-US", {"open mail", 0.95}}};
    EXPECT_FALSE(generalEngineAlone(general, "open mail"));  // no phrase engine listened
    EXPECT_FALSE(saysWholeTitle("take me to the beach", target("LibreOffice Base")));
    EXPECT_FALSE(saysWholeTitle("open my tax return", target("Task Manager")));
    EXPECT_TRUE(saysWholeTitle("open the Weather forecast", target("Weather")));
    EXPECT_TRUE(saysWholeTitle("switch to travel plans please", target("Travel Plans")));
}

TEST(VoiceTranscriptTest, EarlyDecisionNeedsASurePhraseFinal) {
    struct Case {
        VoiceUtterance utterance;
        bool early;
    };
    const std::map<QString, QString> agreeing{{"en-US", "safari"}, {"en-US/grammar", "safari"}};
    for (const Case& c : {
             Case{{agreeing, {}, {}}, false},
             Case{{agreeing, {{"en-US", {"safari", 0.95}}}, {}}, false},
             Case{{agreeing, {{"en-US/grammar", {"safari", 0.13}}}, {}}, false},
             Case{{agreeing, {{"en-US/grammar", {" ", 0.9}}}, {}}, false},
             Case{{{}, {{"en-US/grammar", {"safari", 0.2}}}, {}}, true},
             // Sure on the whole, unsure of the name: the general engine must be heard first.
             Case{{{}, {{"en-US/grammar", {"open safari", 0.5, {0.9, 0.1}}}}, {}}, false},
             Case{{{}, {{"en-US/grammar", {"open safari", 0.7, {0.9, 0.5}}}}, {}}, true},
             // A desktop's number is never taken without the general engine, however sure...
             Case{{{}, {{"en-US/grammar", {"open space two", 0.99, {1, 1, 1}}}}, {}}, false},
             // ...but what it heard so far may be enough, when it holds the number and nothing
             // that refuses it.
             Case{{{{"en-US", "switch to a desktop to"}},
                   {{"en-US/grammar", {"switch to desktop two", 1, {1, 1, 1, 1}}}},
                   {}},
                  true},
             Case{{{{"en-US", "sweetie the top"}},
                   {{"en-US/grammar", {"switch to desktop two", 1, {1, 1, 1, 1}}}},
                   {}},
                  false},
             Case{{{{"en-US", "open the spaceship"}},
                   {{"en-US/grammar", {"open space two", 0.99, {1, 1, 1}}}},
                   {}},
                  false},
             Case{{{{"en-US", "desktop three"}},
                   {{"en-US/grammar", {"desktop three", 1, {1, 1}}},
                    {"en-US", {"the top three", 0.4}}},
                   {}},
                  false},
         })
        EXPECT_EQ(holdsSureCommand(c.utterance), c.early);
}

TEST(VoiceDecisionTest, BackCommandWords) {
    for (const char* text : {"go back please", "zurück", "back back", "Back", "geh zurueck"})
        EXPECT_EQ(decide(text, {}).kind, Kind::back) << text;
    for (const char* text : {"back to safari", "please", "go"})
        EXPECT_NE(decide(text, {}).kind, Kind::back) << text;
}

TEST(VoiceDecisionTest, AppWindowIntentNeedsARunningAppNamedByALongWord) {
    DecisionInputs inputs;
    inputs.runningApps = [] {
        return std::vector<RunningApp>{app(10, ""), app(11, "Terminal"), app(12, "Safari Browser"),
                                       app(13, "Nextcloud"), app(14, "Weather")};
    };
    const Decision safari = decide("safari window", inputs);
    EXPECT_EQ(safari.kind, Kind::appWindow);
    EXPECT_EQ(safari.app->pid, 12);
    EXPECT_EQ(decide("Fenster terminal", inputs).app->pid, 11);
    EXPECT_EQ(decide("next safari window", inputs).app->pid, 12);
    // Command words are inside other applications' names: "next" in Nextcloud, "the" in Weather.
    for (const char* text : {"window", "window of tv", "slack windows", "next window",
                             "bring up the chat window", "open the window"})
        EXPECT_NE(decide(text, inputs).kind, Kind::appWindow) << text;
}

TEST(VoiceDecisionTest, ThresholdsBetweenJumpPickerAndNoMatch) {
    struct Case {
        std::vector<std::pair<QString, double>> hits;
        Kind expected;
        QStringList targets;
    };
    const Case cases[] = {
        {{}, Kind::noTargets, {}},
        {{{"Alpha", 2.99}}, Kind::belowFloor, {}},
        {{{"Alpha", 3.0}}, Kind::jump, {"Alpha"}},  // the floor itself passes; one hit jumps
        {{{"Alpha", 6.4}, {"Beta", 1.0}}, Kind::picker, {"Alpha", "Beta"}},
        {{{"Alpha", 6.5}, {"Beta", 5.71}}, Kind::jump, {"Alpha"}},            // 5.71 < 0.88 x 6.5
        {{{"Alpha", 6.5}, {"Beta", 5.72}}, Kind::picker, {"Alpha", "Beta"}},  // exactly 0.88x
        {{{"Alpha", 8}, {"Beta", 7.9}, {"Gamma", 7}, {"Delta", 6}},
         Kind::picker,
         {"Alpha", "Beta", "Gamma"}},
    };
    for (const Case& c : cases) {
        std::vector<ScoredTarget> hits;
        for (const auto& [title, score] : c.hits) hits.push_back({target(title), score});
        const Decision d = decide("anything", scripted(hits));
        EXPECT_EQ(d.kind, c.expected) << c.hits.size();
        EXPECT_EQ(titles(d.targets), c.targets);
    }
}

TEST(VoiceDecisionTest, SameTitlesOpenThePickerUnlessOnlyTheRunnerUpShareIt) {
    // Two windows of one title and kind: the picker with just them, however sure the score.
    const Decision twins =
        decide("terminal", scripted({{target("Terminal", JumpTarget::Kind::window, "xterm"), 9},
                                     {target("terminal", JumpTarget::Kind::window, "urxvt"), 9},
                                     {target("Terminal Notes"), 5}}));
    EXPECT_EQ(twins.kind, Kind::picker);
    EXPECT_EQ(titles(twins.targets), QStringList({"Terminal", "terminal"}));

    // Equal titles of different kinds: a sure top jumps even with a close runner-up.
    const Decision kinds = decide(
        "mail", scripted({{target("Mail"), 9}, {target("mail", JumpTarget::Kind::tab), 8.5}}));
    EXPECT_EQ(kinds.kind, Kind::jump);
}

TEST(VoiceDecisionTest, CurrentTargetsAreDroppedOnlyBesideOthers) {
    JumpTarget here = target("Inbox", JumpTarget::Kind::tab, "Chromium");
    here.current = true;
    const auto logged = [] { return testing::debugLogMessages("voice: dropping").size(); };
    const auto before = logged();
    const Decision mixed = decide("inbox", scripted({{here, 9}, {target("Inbox 2"), 7}}));
    EXPECT_EQ(titles(mixed.targets), QStringList({"Inbox 2"}));
    EXPECT_EQ(logged(), before + 1);
    const Decision alone = decide("inbox", scripted({{here, 9}}));
    EXPECT_EQ(titles(alone.targets), QStringList({"Inbox"}));
    EXPECT_EQ(logged(), before + 1);
}

TEST(VoiceDecisionTest, RevealParsesTheRestAndSearchesFilesWhenNothingHasAnAddress) {
    DecisionInputs inputs = scripted({{target("Report Viewer"), 9}});
    QStringList searched;
    inputs.searchFiles = [&](const QString& phrase, int limit) {
        searched << QStringLiteral("%1/%2").arg(phrase).arg(limit);
        return std::vector<JumpTarget>{file("report.pdf"), file("old report.pdf")};
    };
    const Decision d = decide("where is report", inputs);
    EXPECT_TRUE(d.reveal);
    EXPECT_EQ(d.phrase, "report");
    EXPECT_EQ(searched, QStringList({"report/4"}));
    // From files the floor does not apply; a title starting with the phrase jumps.
    EXPECT_EQ(d.kind, Kind::jump);
    EXPECT_EQ(titles(d.targets), QStringList({"report.pdf"}));

    inputs.searchFiles = [](const QString&, int) {
        return std::vector<JumpTarget>{file("budget.ods"), file("report.pdf")};
    };
    EXPECT_EQ(decide("show me report", inputs).kind, Kind::picker);
    // Without the reveal words a hit without an address is taken as it is.
    EXPECT_EQ(titles(decide("report", inputs).targets), QStringList({"Report Viewer"}));
    // Nothing found and nothing ranked: no targets.
    inputs = scripted({});
    inputs.searchFiles = [](const QString&, int) { return std::vector<JumpTarget>{}; };
    EXPECT_EQ(decide("report", inputs).kind, Kind::noTargets);
}

// A file's name the phrase engine was given, said whole, is looked for among the files even
// where a target sounds near enough to be taken; a target bearing that very title still wins.
TEST(VoiceDecisionTest, AFileNameSaidWholeOpensTheFileNotTheNearestTarget) {
    DecisionInputs inputs = scripted({{target("Weekly Budget", JumpTarget::Kind::window), 9}});
    inputs.index = {target("Weekly Budget", JumpTarget::Kind::window)};
    inputs.fileNames = {"Travel Plans 2024", "budget notes"};
    QStringList searched;
    inputs.searchFiles = [&](const QString& phrase, int) {
        searched << phrase;
        return std::vector<JumpTarget>{file("budget_notes.ods")};
    };
    Decision d = decide("open Budget Notes", inputs);
    EXPECT_EQ(searched, QStringList{"budget notes"});
    EXPECT_EQ(d.kind, Kind::jump);
    EXPECT_EQ(titles(d.targets), QStringList{"budget_notes.ods"});

    searched.clear();
    EXPECT_EQ(titles(decide("open weekly budget", inputs).targets), QStringList{"Weekly Budget"});
    inputs.fileNames << "Weekly Budget";
    EXPECT_EQ(titles(decide("open weekly budget", inputs).targets), QStringList{"Weekly Budget"});
    EXPECT_TRUE(searched.isEmpty());
}

TEST(VoiceDecisionTest, ContainerWordRestrictsToTheOwnersTargets) {
    const std::vector<JumpTarget> index{target("Inbox", JumpTarget::Kind::tab, "Firefox"),
                                        target("Inbox", JumpTarget::Kind::tab, "Chromium Web")};
    DecisionInputs inputs;
    inputs.index = index;
    QStringList offered;
    inputs.rank = [&](const QString&, const std::vector<JumpTarget>& candidates, int) {
        offered = QStringList();
        for (const JumpTarget& c : candidates) offered << c.owner;
        return std::vector<ScoredTarget>{};
    };
    decide("inbox in chromium web", inputs);
    EXPECT_EQ(offered, QStringList({"Chromium Web"}));
    EXPECT_EQ(testing::debugLogMessages("voice: container").last(),
              "voice: container 'chromium web' → 1 targets");
    for (const char* text : {"in chromium", "inbox in", "inbox in opera"}) {
        decide(text, inputs);
        EXPECT_EQ(offered.size(), 2) << text;
    }
}

TEST(VoiceDecisionTest, VerbAliasesAndTheTraceLine) {
    DecisionInputs inputs;
    inputs.index = {target("Mail"), target("Safari")};
    inputs.aliases = {{"sfari", "Safari"}};
    const Decision d = decide("close sfari", inputs);
    EXPECT_EQ(d.kind, Kind::jump);
    EXPECT_EQ(d.verb, VoiceCommand::WinVerb::close);
    EXPECT_EQ(titles(d.targets), QStringList({"Safari"}));
    EXPECT_TRUE(testing::debugLogMessages("voice: simple jump")
                    .last()
                    .startsWith("voice: simple jump 'close sfari' verb=close reveal=false → "
                                "Safari (1 hits, top "));
    decide("qqqq", scripted({}));
    EXPECT_EQ(testing::debugLogMessages("voice: simple jump").last(),
              "voice: simple jump 'qqqq' verb=- reveal=false → (none) (0 hits, top -)");
    EXPECT_EQ(verbLabel(VoiceCommand::WinVerb::minimize, "Mail"), "Minimize · Mail");
}

// A title that holds a verb is named whole, with or without a verb of the command before it.
TEST(VoiceDecisionTest, ATitleHoldingAVerbIsNotSplitAtIt) {
    DecisionInputs inputs;
    inputs.index = {target("Open Office Notes", JumpTarget::Kind::window), target("Notes"),
                    target("Mail")};
    struct Case {
        const char* said;
        std::optional<VoiceCommand::WinVerb> verb;
    };
    for (const Case& c : {Case{"switch to open office notes", std::nullopt},
                          Case{"open office notes", std::nullopt},
                          Case{"close open office notes", VoiceCommand::WinVerb::close}}) {
        const Decision d = decide(c.said, inputs);
        EXPECT_EQ(d.kind, Kind::jump) << c.said;
        EXPECT_EQ(titles(d.targets), QStringList{"Open Office Notes"}) << c.said;
        EXPECT_EQ(d.verb, c.verb) << c.said;
    }
}

TEST(VoiceBackTest, ChoosesTheFirstLiveSwitchableApplication) {
    const RunningApp files = app(3, "Files", "pcmanfm");
    const RunningApp term = app(4, "Terminal");
    const RunningApp gone = app(5, "Gone");
    const RunningApp front = app(6, "Editor");
    auto terminated = [&](const RunningApp& a) { return a.pid == gone.pid; };
    auto switchable = [](std::optional<bool> filesShown) {
        return [filesShown](const RunningApp& a) {
            return isSwitchableApp(a, [filesShown](const RunningApp&) { return filesShown; });
        };
    };
    EXPECT_EQ(chooseBackApp(gone, {files, term}, front, terminated, switchable(false))->pid, 4);
    EXPECT_EQ(chooseBackApp(gone, {files, term}, front, terminated, switchable(true))->pid, 3);
    // An unreadable window list counts as hidden; with nothing else the first entry is taken.
    EXPECT_EQ(chooseBackApp(files, {front}, front, terminated, switchable(std::nullopt))->pid, 3);
    // Without a front application every live entry stays.
    EXPECT_EQ(
        chooseBackApp(std::nullopt, {front}, std::nullopt, terminated, switchable(false))->pid, 6);
    EXPECT_FALSE(chooseBackApp(front, {gone}, front, terminated, switchable(true)));
}

}  // namespace
}  // namespace skimbolt
