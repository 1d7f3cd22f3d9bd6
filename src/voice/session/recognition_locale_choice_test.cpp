/*
 * Runs chooseLocale() over a table of hand-made environments, so the results depend on no
 * installed models or system settings. Each case pins down which step of the choice must give the
 * answer.
 */
#include "voice/session/recognition_locale_choice.h"

#include <gtest/gtest.h>

#include "core/app_configuration.h"

namespace skimbolt {
namespace {

TEST(RecognitionLocaleChoice, FollowsSettingThenRegionPreferencesTableAndSmallestVariant) {
    struct Case {
        const char* name;
        std::optional<QString> voiceLanguage;
        LocaleEnvironment env;
        QString expected;
    };
    // The order matters: "de-CH" comes before "de-AT", so taking the first German entry instead of
    // the smallest would fail the broken "de-DE" case.
    const QStringList german = {"de-CH", "de-DE", "de-AT", "en-US", "en-GB"};
    // In the en_DE case "en-DE" matches nothing and "de-DE" is of another language, so the table
    // decides; the smallest English variant would have been "en-GB".
    const std::vector<Case> cases = {
        {"setting wins even when broken",
         QString("de-CH"),
         {german, {"de-CH"}, "en", "US", {}},
         "de-CH"},
        {"empty setting is absent", QString(""), {german, {}, "de", "DE", {}}, "de-DE"},
        {"exact region", std::nullopt, {german, {}, "de", "DE", {}}, "de-DE"},
        {"en_DE falls to the table's en-US",
         std::nullopt,
         {german, {}, "en", "DE", {"en-DE", "de-DE"}},
         "en-US"},
        {"preferred language before the table",
         std::nullopt,
         {german, {}, "en", "", {"de-DE", "en-GB"}},
         "en-GB"},
        {"broken de-DE gives the smallest de variant",
         std::nullopt,
         {german, {"de-DE"}, "de", "DE", {}},
         "de-AT"},
        {"no language counts as en", std::nullopt, {{"en-US"}, {}, "", "", {}}, "en-US"},
        {"underscores compare equal",
         std::nullopt,
         {{"pt_BR", "pt-PT"}, {}, "pt", "", {}},
         "pt_BR"},
        {"unmatched language", std::nullopt, {{"en-US"}, {}, "fi", "FI", {"fi"}}, "en-US"},
        {"nothing installed", std::nullopt, {{}, {}, "de", "DE", {}}, "en-US"},
    };
    for (const Case& c : cases) {
        AppConfiguration config;
        config.voiceLanguage = c.voiceLanguage;
        EXPECT_EQ(chooseLocale(config, c.env), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace skimbolt
