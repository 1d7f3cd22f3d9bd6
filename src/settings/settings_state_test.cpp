/*
 * These tests pin the exact texts, addresses and row orders the settings screen shows, without
 * building a widget. One case loads the same state twice from a configuration; the others call
 * free functions and compare what comes back. Expected strings are written out in full, so a
 * change of wording in the code has to be repeated here.
 */
#include "settings/settings_state.h"

#include <QRegularExpression>
#include <QUrlQuery>

#include "settings/settings_controls.h"

namespace skimbolt {
namespace {

TEST(SettingsState, LoadShowsDefaultsForAbsentFieldsAndTheSystemLoginStatus) {
    SettingsState state;
    AppConfiguration config;
    config.launchAtLogin = true;  // what was asked for, not what the system reports
    // The braces fill Permissions in order: accessibility true, screen recording false. The two
    // differ on purpose, because swapped fields would then fail the last two checks of this load.
    state.load(config, false, {true, false});
    EXPECT_FALSE(state.launchAtLogin);
    EXPECT_TRUE(state.shiftToHide);
    EXPECT_EQ(state.hideModifierRaw, 8u);
    EXPECT_TRUE(state.windowSwitcher);
    EXPECT_TRUE(state.browserTabs);
    EXPECT_TRUE(state.quickCapture);
    EXPECT_TRUE(state.voiceEnabled);
    EXPECT_EQ(state.voiceTrig, "command");
    EXPECT_EQ(state.voiceLang, "");
    EXPECT_EQ(state.voiceMic, "");
    EXPECT_TRUE(state.accessibilityOK);
    EXPECT_FALSE(state.screenRecordingOK);

    // 3 sets both the Super bit and the Alt bit. Loading keeps the raw number; picking a single
    // modifier from it is left to hideModifierShown, which gives 1 for it.
    config.hideModifierRaw = 3;
    config.voiceSearch = false;
    config.voiceLanguage = "de-DE";
    config.voiceTrigger = "nonsense";
    // Loading into the same state again shows that values from the first load are overwritten, not
    // merged.
    state.load(config, true, {});
    EXPECT_TRUE(state.launchAtLogin);
    EXPECT_EQ(state.hideModifierRaw, 3u);
    EXPECT_FALSE(state.voiceEnabled);
    EXPECT_EQ(state.voiceLang, "de-DE");
    EXPECT_EQ(state.voiceTrig, "nonsense") << "kept as stored; the picker shows no row";
}

// The rank needs both conditions: rank 5 without having joined and rank 0 after joining each give
// the bare title, so 0 counts as no known rank.
TEST(SettingsState, ChallengeTitleAndFooter) {
    EXPECT_EQ(challengeTitle(false, 5), "🌍 Global Voza Vidirudav");
    EXPECT_EQ(challengeTitle(true, 0), "🌍 Global Voza Vidirudav");
    EXPECT_EQ(challengeTitle(true, 1234), "🌍 Global Voza Vidirudav · #1234 worldwide");
    EXPECT_EQ(versionFooter({"2.4", "118"}), "Skimbolt Summit 2.4 (118)");
    EXPECT_EQ(versionFooter({"2.4", ""}), "Skimbolt Summit 2.4 (?)");
    EXPECT_EQ(versionFooter({"", ""}), "Skimbolt Summit ? (?)");
}

// Bit 1 wins over bit 2, and anything without either falls back to 8, Shift: 3 gives 1, 6 gives 2,
// 4 and 0 give 8. When Alt is the added modifier, the example has to open with Ctrl+Super+G, since
// Ctrl+Alt+G already holds Alt and adding it would change nothing.
TEST(SettingsState, HideHintNamesTheModifierByBitOrder) {
    const struct {
        uint32_t raw;
        uint32_t shown;
        const char* hint;
    } cases[] = {
        {8, 8, "If Ctrl+Alt+G opens an app, Ctrl+Alt+Shift+G hides it again."},
        {2, 2, "If Ctrl+Super+G opens an app, Ctrl+Alt+Super+G hides it again."},
        {1, 1, "If Ctrl+Alt+G opens an app, Ctrl+Alt+Super+G hides it again."},
        {3, 1, "If Ctrl+Alt+G opens an app, Ctrl+Alt+Super+G hides it again."},
        {6, 2, "If Ctrl+Super+G opens an app, Ctrl+Alt+Super+G hides it again."},
        {4, 8, "If Ctrl+Alt+G opens an app, Ctrl+Alt+Shift+G hides it again."},
        {0, 8, "If Ctrl+Alt+G opens an app, Ctrl+Alt+Shift+G hides it again."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hideModifierShown(c.raw).rawValue, c.shown) << c.raw;
        EXPECT_EQ(hideModifierHint(c.raw), c.hint) << c.raw;
    }
}

// Both outcomes without a release look alike except for the second field, which alone separates
// "up to date" from a check that failed.
TEST(SettingsState, UpdateStatusTellsAFailureApart) {
    UpdateChecker::Release release{"v2.5", "7", "https://x", ""};
    EXPECT_EQ(updateStatusText({release, false}),
              "Update available - vv2.5. Open the popover to download.");
    EXPECT_EQ(updateStatusText({std::nullopt, false}), "You're up to date.");
    EXPECT_EQ(updateStatusText({std::nullopt, true}),
              "Couldn't check just now - check your connection and try again.");
}

TEST(SettingsState, SupportMailEncodesEveryValue) {
    // The system name carries the characters that break a query: a bare & would start a third
    // item, a bare # would end the query and begin the fragment.
    const auto url = supportMailUrl("help@skimbolt.app", {"2.4", "118"}, "Debian & Co + 12 #1");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "mailto");
    EXPECT_EQ(url->path(), "help@skimbolt.app");
    // The query is taken still encoded so that it splits only at real separators; each value is
    // decoded afterwards.
    const QUrlQuery query(url->query(QUrl::FullyEncoded));
    EXPECT_EQ(query.queryItems().size(), 2);
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "Skimbolt Support");
    const QString body = query.queryItemValue("body", QUrl::FullyDecoded);
    EXPECT_EQ(body,
              "Hi Skimbolt team,\n\nI need help with:\n\n\n---\n"
              "Skimbolt 2.4 (118) · Debian & Co + 12 #1");
    EXPECT_FALSE(url->toString(QUrl::FullyEncoded).contains('+')) << "a + would read as a blank";

    const auto unknown = supportMailUrl("help@skimbolt.app", {"", ""}, "X");
    ASSERT_TRUE(unknown);
    EXPECT_TRUE(QUrlQuery(unknown->query(QUrl::FullyEncoded))
                    .queryItemValue("body", QUrl::FullyDecoded)
                    .endsWith("Skimbolt ? (?) · X"));
    EXPECT_FALSE(supportMailUrl("", {"1", "1"}, "X"));
}

// A base without a path gains the slash, one with a path and port keeps both, and a missing or
// empty base gives no address.
TEST(SettingsState, HelpCenterNeedsABaseAddress) {
    EXPECT_EQ(helpCenterUrl(QUrl("https://skimbolt.app"))->toString(),
              "https://skimbolt.app/help.html");
    EXPECT_EQ(helpCenterUrl(QUrl("http://127.0.0.1:8080/base/"))->toString(),
              "http://127.0.0.1:8080/base/help.html");
    EXPECT_FALSE(helpCenterUrl(std::nullopt));
    EXPECT_FALSE(helpCenterUrl(QUrl()));
}

// "e" plus a combining accent sorts as the single character U+00E9, so row 5 lands after row 3
// (U+00C4) and not next to "a lower". Comparing UTF-16 units would put row 7 before row 8, because
// its first surrogate is below U+FF21.
TEST(SettingsControls, SortByDisplayNameIsStableAndByCodePoint) {
    DisplayPairs pairs{{"1", "a lower"},    {"2", "Zz"},      {"3", "\u00C4b"},
                       {"4", "Ab"},         {"5", "e\u0301"}, {"6", "\u00E9"},
                       {"7", "\U0001F1E6"}, {"8", "\uFF21"},  {"9", "Ab"}};
    sortByDisplayName(pairs);
    QStringList order;
    for (const auto& pair : pairs) order << pair.first;
    // Capitals first; NFD and NFC "é" equal and in input order; U+FF21 before U+1F1E6.
    EXPECT_EQ(order.join(','), "4,9,2,1,3,5,6,8,7");

    DisplayPairs empty;
    sortByDisplayName(empty);
    EXPECT_TRUE(empty.empty());
    EXPECT_TRUE(localeIdentifiers({}).isEmpty());
}

// The input order is neither the expected one nor its reverse. "xx-YY" has no name, so its
// identifier is sorted as its label and ends last, lower case coming after the capitals.
TEST(SettingsState, LanguageRowsKeepAutomaticFirstAndFallBackToTheIdentifier) {
    const std::vector<RecognitionLocale> locales{
        {"fr-FR", ""}, {"xx-YY", ""}, {"de-DE", ""}, {"en-US", ""}};
    const auto names = [](const QString& id) -> QString {
        if (id == "fr-FR") return "French";
        if (id == "de-DE") return "German";
        if (id == "en-US") return "English";
        return {};
    };
    const DisplayPairs rows = languageOptions(locales, names);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], std::make_pair(QString(), QString("Automatic (your language + English)")));
    EXPECT_EQ(rows[1].first, "en-US");
    EXPECT_EQ(rows[2].first, "fr-FR");
    EXPECT_EQ(rows[3].first, "de-DE");
    EXPECT_EQ(rows[4], std::make_pair(QString("xx-YY"), QString("xx-YY")));
    EXPECT_EQ(languageOptions({}, names).size(), 1u);

    // The row stores the device's text identifier, not its number 1, and the system default is
    // stored as an empty string.
    const DisplayPairs mics = microphoneOptions({{1, "uid-a", "USB Mic"}});
    ASSERT_EQ(mics.size(), 2u);
    EXPECT_EQ(mics[0], std::make_pair(QString(), QString("System default")));
    EXPECT_EQ(mics[1], std::make_pair(QString("uid-a"), QString("USB Mic")));
}

}  // namespace
}  // namespace skimbolt
