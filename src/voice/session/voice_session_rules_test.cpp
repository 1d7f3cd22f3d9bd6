/*
 * Checks the session rules, and the parts of VoiceModel that pick content and hold choices, mostly
 * through tables of inputs and expected results. The rule tests call free functions without any
 * set-up, while the model test changes one VoiceModel step by step, so its order matters. A
 * failing table row prints its input, which identifies the row.
 */
#include "voice/session/voice_session_rules.h"

#include <gtest/gtest.h>

#include "voice/session/voice_model.h"

namespace skimbolt {
namespace {

using namespace VoiceSessionRules;

TEST(VoiceSessionRules, SilenceIntervalFollowsTheLastWord) {
    // "open the" and "open mail" both have two words, so only the last word separates 1.6 from
    // 0.7. "go to 3" shows that a number does not count as the last word, and "Öffne" that
    // lower-casing covers umlauts.
    const std::vector<std::pair<QString, double>> cases = {
        {"open the", 1.6}, {"open mail", 0.7}, {"open mail now", 1.2},
        {"go to 3", 1.6},  {"", 0.7},          {"Öffne", 1.6},
    };
    for (const auto& [text, seconds] : cases)
        EXPECT_DOUBLE_EQ(silenceInterval(text), seconds) << text.toStdString();
}

TEST(VoiceSessionRules, AliasesReplaceWholeWordsOnlyAndTakeCanonicalTextLiterally) {
    const std::vector<VocabAlias> aliases = {{"chrom", "Chrome"}, {"", "ignored"}};
    EXPECT_EQ(applyAliases("open Chrom", aliases), "open Chrome");
    // A letter follows the first "chrom" and a digit the second, so neither is a whole word.
    EXPECT_EQ(applyAliases("open chromium and chrom2", aliases), "open chromium and chrom2");
    EXPECT_EQ(applyAliases("chrom, chrom", aliases), "Chrome, Chrome");
    // "\\1$0" would be special in a regular expression replacement; here it must come out
    // unchanged.
    EXPECT_EQ(applyAliases("a.b x", {{"a.b", "\\1$0"}}), "\\1$0 x");
    // Each alias works on the output of the ones before it.
    EXPECT_EQ(applyAliases("note", {{"note", "notes app"}, {"notes app", "Notes"}}), "Notes");
}

TEST(VoiceSessionRules, PillIsClampedAndPlacedOnTheScreenUnderTheMouse) {
    EXPECT_EQ(pillWidth(100), 160);
    EXPECT_EQ(pillWidth(1000), 720);
    EXPECT_EQ(pillWidth(300), 300);
    // The first screen loses 40 pixels at its bottom, the second 30 at its top, so using frame
    // instead of usable would change the first result's y.
    const std::vector<ScreenArea> screens = {
        {QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)},
        {QRect(1920, 0, 1280, 1024), QRect(1920, 30, 1280, 994)},
    };
    // The cursor is on the second screen: x is 1920 + (1280 - 200) / 2 = 2460 and y is 892.
    EXPECT_EQ(pillFrame({200, 44}, screens, {2000, 500}),
              QRect(1920 + 540, 30 + 994 - 88 - 44, 200, 44));
    // No screen holds this point, so the first one is used.
    EXPECT_EQ(pillFrame({200, 44}, screens, {-50, -50}), QRect(860, 1040 - 88 - 44, 200, 44));
    EXPECT_EQ(pillFrame({200, 44}, {}, {0, 0}), std::nullopt);
}

TEST(VoiceSessionRules, KeysAreRoutedByModeAndSwallowedExceptWhileListening) {
    struct Case {
        KeyMode mode;
        uint16_t key;
        QString character;
        KeyRoute expected;
    };
    // Keys are given as raw codes. The row with 52 and "\r" in fixing mode shows that confirming
    // depends on the code and not on the character, and the row with 22 that a sixth digit picks
    // nothing.
    const std::vector<Case> cases = {
        {KeyMode::listening, 53, "", {KeyAction::cancel, true}},
        {KeyMode::listening, 36, "", {KeyAction::finalize, true}},
        {KeyMode::listening, 76, "", {KeyAction::finalize, true}},
        {KeyMode::listening, 52, "", {KeyAction::none, false}},
        {KeyMode::listening, 0, "a", {KeyAction::none, false}},
        {KeyMode::choosing, 52, "", {KeyAction::none, true}},
        {KeyMode::choosing, 18, "1", {KeyAction::pickChoice, true, 0}},
        {KeyMode::choosing, 23, "5", {KeyAction::pickChoice, true, 4}},
        {KeyMode::choosing, 22, "6", {KeyAction::none, true}},
        {KeyMode::choosing, 125, "", {KeyAction::highlightNext, true}},
        {KeyMode::choosing, 126, "", {KeyAction::highlightPrevious, true}},
        {KeyMode::confirming, 52, "", {KeyAction::none, true}},
        {KeyMode::confirming, 76, "", {KeyAction::confirmMove, true}},
        {KeyMode::fixing, 52, "\r", {KeyAction::none, true}},
        {KeyMode::fixing, 9, "v", {KeyAction::typeFixCharacter, true, -1, "v"}},
        {KeyMode::fixing, 124, "", {KeyAction::none, true}},
        {KeyMode::fixing, 51, "\x7f", {KeyAction::deleteFixCharacter, true}},
        {KeyMode::fixing, 36, "\r", {KeyAction::commitFix, true}},
        {KeyMode::none, 53, "", {KeyAction::none, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(routeKey(c.mode, c.key, c.character), c.expected)
            << int(c.mode) << " key " << c.key;
}

TEST(VoiceModel, ContentFollowsStateAndChipsTolerateShortListsAndBadIndexes) {
    using S = VoiceModel::State;
    using C = VoiceModel::Content;
    // The flag says whether the transcript is empty. It switches the content for idle and
    // listening; the other states are listed with one value each.
    const std::vector<std::tuple<S, bool, C>> cases = {
        {S::idle, true, C::waveform},      {S::idle, false, C::transcript},
        {S::listening, true, C::waveform}, {S::listening, false, C::transcript},
        {S::jumping, true, C::jumpRow},    {S::noMatch, true, C::message},
        {S::denied, false, C::message},    {S::micError, true, C::message},
        {S::choosing, true, C::choiceRow}, {S::confirming, true, C::moveRow},
        {S::correcting, true, C::fixRow},
    };
    for (const auto& [state, empty, content] : cases)
        EXPECT_EQ(VoiceModel::contentFor(state, empty), content) << int(state);
    VoiceModel model;
    // Three choices but one subtitle: the choices without one must read as empty.
    model.setChoices({"Mail", "Notes", "Safari"}, {"Site"});
    EXPECT_EQ(model.subtitleOfChoice(0), "Site");
    EXPECT_EQ(model.subtitleOfChoice(2), "");
    model.setChoiceIndex(1);
    EXPECT_EQ(model.highlightedChoice(), 1);
    // With three choices, 3 is one past the end. It clears the highlight instead of leaving it on
    // 1.
    model.setChoiceIndex(3);
    EXPECT_EQ(model.highlightedChoice(), -1);
    model.setChoiceIndex(-1);
    EXPECT_EQ(model.highlightedChoice(), -1);
}

}  // namespace
}  // namespace skimbolt
