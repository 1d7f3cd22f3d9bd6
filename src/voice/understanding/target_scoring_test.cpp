#include "voice/understanding/target_scoring.h"

#include <gtest/gtest.h>

namespace skimbolt {
namespace {

using Kind = JumpTarget::Kind;

JumpTarget target(const char* title, Kind kind, const char* owner = "", bool hot = false,
                  const char* subtitle = "") {
    JumpTarget t;
    t.title = QString::fromUtf8(title);
    t.kind = kind;
    t.owner = QString::fromUtf8(owner);
    t.subtitle = QString::fromUtf8(subtitle);
    t.hot = hot;
    return t;
}

QStringList titles(const std::vector<ScoredTarget>& ranked) {
    QStringList out;
    for (const auto& r : ranked) out << r.target.title + QLatin1Char('/') + kindName(r.target.kind);
    return out;
}

double scoreOf(const char* phrase, const JumpTarget& t) {
    const auto ranked = rankTargetsWithScores(QString::fromUtf8(phrase), {t}, 5);
    return ranked.empty() ? 0.0 : ranked.front().score;
}

class TargetScoringTest : public ::testing::Test {
protected:
    ~TargetScoringTest() override { setUsageMap({}); }
};

TEST_F(TargetScoringTest, WordPointsAndBonuses) {
    struct Case {
        const char* phrase;
        JumpTarget target;
        double expected;  // 0: left out
    };
    const Case cases[] = {
        // title prefix 6, coverage 4, 0.02 per title character
        {"chrome", target("Chrome Notes", Kind::window), 6 + 4 - 0.24},
        {"jump to chrome", target("Chrome Notes", Kind::window), 6 + 4 - 0.24},
        // a later word's prefix 5; inside a word 2; the subtitle 2
        {"notes", target("My Notes", Kind::window), 5 + 4 - 0.16},
        {"notes", target("Keynotes", Kind::window), 2 + 4 - 0.16},
        {"board", target("Plan", Kind::tab, "", false, "board.example"), 2 + 4 - 0.08},
        // the owner counts for words of four or more letters only
        {"chromium", target("Inbox", Kind::tab, "Chromium"), 2.5 + 4 - 0.1},
        {"foo", target("Inbox", Kind::tab, "Foo"), 0},
        // a hot target gets 1; an application 1.2; any target named exactly 2.5 more
        {"notes", target("Notes", Kind::window, "", true), 6 + 4 + 1 + 2.5 - 0.1},
        {"travel plans", target("Travel Plans", Kind::window), 6 + 5 + 4 + 2.5 - 0.24},
        {"notes", target("Notes", Kind::app), 6 + 4 + 1.2 + 2.5 - 0.1},
        // fuzzy 2.5 x similarity, where no sound key matches
        {"chromx", target("Chrome", Kind::window), 2.5 * (1 - 1.0 / 6) + 4 - 0.12},
        // an equal sound key: 3 for a window, the application floor for an application
        {"maier", target("Meier", Kind::window), 3 + 4 - 0.1},
        // only an application is named exactly by a name said nearly so
        {"notez", target("Notes", Kind::window), 3 + 4 - 0.1},
        {"notez", target("Notes", Kind::app), 4.0 + 4 + 1.2 + 2.5 - 0.1},
        {"filip", target("Philip", Kind::app), 4.0 + 4 + 1.2 - 0.12},
        // a longer title that only shares the phrase's Soundex key is not named exactly
        {"documents", target("Document Viewer", Kind::app), 4.0 + 4 + 1.2 - 0.3},
        // a title without letters or numbers never matches by sound or spelling
        {"dash", target("---", Kind::window), 0},
        // only filler words
        {"please", target("Please", Kind::window), 0},
        {"bitte hmm", target("Hmm", Kind::window), 0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(scoreOf(c.phrase, c.target), c.expected, 1e-9)
            << c.phrase << " / " << c.target.title.toStdString();
}

TEST_F(TargetScoringTest, UsageBonusLowersTheFuzzyThresholdAndIsCapped) {
    const JumpTarget zeta = target("Zeta", Kind::window);
    setUsageMap({{"zeta", 7}});
    EXPECT_NEAR(scoreOf("zeta", zeta), 6 + 4 + 2.4 + 2.5 - 0.08, 1e-9);
    setUsageMap({{"zeta", 8}});
    EXPECT_NEAR(scoreOf("zeta", zeta), 6 + 4 + 2.5 + 2.5 - 0.08, 1e-9);
    // "telegxxx" is 0.625 like "telegram" and shares no sound key with it.
    const JumpTarget telegram = target("Telegram", Kind::window);
    setUsageMap({});
    EXPECT_EQ(scoreOf("telegxxx", telegram), 0.0);
    setUsageMap({{"telegram", 3}});
    EXPECT_NEAR(scoreOf("telegxxx", telegram), 2.5 * 0.625 + 4 + 0.8 * 2 - 0.16, 1e-9);
}

TEST_F(TargetScoringTest, ContainerPhraseNarrowsToTheOwner) {
    const std::vector<JumpTarget> withSafari = {target("Notes", Kind::app),
                                                target("Notes", Kind::tab, "Safari")};
    EXPECT_EQ(titles(rankTargetsWithScores("notes in safari", withSafari, 5)),
              QStringList{"Notes/tab"});
    // No Safari target: every candidate stays and "safari" is an ordinary word.
    const std::vector<JumpTarget> without = {target("Notes", Kind::app),
                                             target("Safari Notes", Kind::window, "Editor")};
    const auto ranked = rankTargetsWithScores("notes in safari", without, 5);
    ASSERT_EQ(ranked.size(), 2u);
    EXPECT_EQ(ranked[0].target.title, "Safari Notes");
    // "in" first or last: no container rule.
    const std::vector<JumpTarget> chrome = {target("Chrome", Kind::app),
                                            target("Docs", Kind::tab, "Chrome")};
    EXPECT_EQ(titles(rankTargetsWithScores("in chrome", chrome, 5)).value(0), "Chrome/app");
    EXPECT_EQ(titles(rankTargetsWithScores("chrome in", chrome, 5)).value(0), "Chrome/app");
}

TEST_F(TargetScoringTest, KindWordsFilterAndStayWhenAlone) {
    const std::vector<JumpTarget> targets = {
        target("GitHub", Kind::window), target("GitHub", Kind::tab, "Chromium"),
        target("Tab Groups", Kind::tab, "Chromium"), target("Tab Mix", Kind::app)};
    EXPECT_EQ(titles(rankTargetsWithScores("open tab github", targets, 5)),
              QStringList{"GitHub/tab"});
    EXPECT_EQ(titles(rankTargetsWithScores("open tab", targets, 5)), QStringList{"Tab Groups/tab"});
    // A kind with no target of its own keeps every candidate.
    EXPECT_EQ(rankTargetsWithScores("github folder", targets, 5).size(), 2u);
    EXPECT_EQ(titles(rankTargetsWithScores("tab mix app", targets, 5)), QStringList{"Tab Mix/app"});
}

TEST_F(TargetScoringTest, TiesKeepIndexOrderAndLimitCuts) {
    const std::vector<JumpTarget> targets = {target("Alpha", Kind::window, "One"),
                                             target("Alpha", Kind::window, "Two"),
                                             target("Alpha", Kind::window, "Three")};
    const auto ranked = rankTargetsWithScores("alpha", targets, 2);
    ASSERT_EQ(ranked.size(), 2u);
    EXPECT_EQ(ranked[0].target.owner, "One");
    EXPECT_EQ(ranked[1].target.owner, "Two");
    EXPECT_TRUE(rankTargetsWithScores("alpha", targets, 0).empty());
    EXPECT_TRUE(rankTargetsWithScores("", targets, 3).empty());
    EXPECT_EQ(rankTargets("alpha", targets, 3).size(), 3u);
}

TEST_F(TargetScoringTest, PreparedKeysScoreLikeFreshOnes) {
    std::vector<JumpTarget> targets = {target("Crème Brûlée Recipes", Kind::tab, "Chromium"),
                                       target("Spotify", Kind::app)};
    const auto fresh = rankTargetsWithScores("spotfy recipes", targets, 5);
    prepareForScoring(targets);
    const auto cached = rankTargetsWithScores("spotfy recipes", targets, 5);
    ASSERT_EQ(fresh.size(), cached.size());
    for (size_t i = 0; i < fresh.size(); ++i) EXPECT_DOUBLE_EQ(fresh[i].score, cached[i].score);
}

TEST(WordSplitTest, Splits) {
    EXPECT_EQ(splitWords("R2-D2, über_alles!"), (QStringList{"R2", "D2", "über", "alles"}));
    EXPECT_EQ(splitLetterRuns("R2-D2"), (QStringList{"R", "D"}));
    EXPECT_TRUE(containsAllWords({}, "x"));
    EXPECT_FALSE(containsAllWords({"a", "z"}, "abc"));
    EXPECT_EQ(commandFillerWords().size(), 120);
    EXPECT_EQ(kindPredicates().size(), 36);
}

}  // namespace
}  // namespace skimbolt
