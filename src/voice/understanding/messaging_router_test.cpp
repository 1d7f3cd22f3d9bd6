#include "voice/understanding/messaging_router.h"

#include <gtest/gtest.h>

#include "support/debug_log_lines.h"
#include "support/fake_clock.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

// Flattens a route to "application / contact / message" so that a table row can state it as one
// string. "nil" marks a missing message and "none" a missing route.
QString routeOf(const char* utterance) {
    const auto parsed = VoiceCommand::parse(QString::fromUtf8(utterance));
    const auto route = MessagingRouter::route(parsed.target, parsed.steps);
    if (!route) return "none";
    return route->app.display + " / " + route->contact + " / " + route->message.value_or("nil");
}

TEST(MessagingRouteTest, RoutesTheSpokenSentences) {
    struct Case {
        const char* utterance;
        const char* route;
    };
    // The rows cover German and English wording, fillers around the name, and sentences that must
    // not route. Contacts come out in lower case while messages keep their capitals. The four-name
    // row loses "sophie" to the three-word limit of cleanContactName.
    const Case cases[] = {
        {"whatsapp paul texten hey ich bin gleich da", "WhatsApp / paul / hey ich bin gleich da"},
        {"whatsapp Paul text hey I am on my way", "WhatsApp / paul / hey I am on my way"},
        {"whatsapp paul als kontakt texten hey ich bin gleich da",
         "WhatsApp / paul / hey ich bin gleich da"},
        {"go to whatsapp to paul please write hallo", "WhatsApp / paul / hallo"},
        {"go to whatsapp and go to paul", "WhatsApp / paul / nil"},
        {"whatsapp go to Paul and write Hi Paul wie geht es dir",
         "WhatsApp / paul / Hi Paul wie geht es dir"},
        {"go to imessage go to Mama and write bin gleich da", "Messages / mama / bin gleich da"},
        {"slack go to Anna", "Slack / anna / nil"},
        {"telegram go to Tom", "Telegram / tom / nil"},
        {"teams go to Lisa", "Teams / lisa / nil"},
        {"open whatsapp", "none"},
        {"go to chrome and search cats", "none"},
        {"whats app anna maria lena sophie", "WhatsApp / anna maria lena / nil"},
        {"send whatsapp", "none"},
    };
    for (const auto& c : cases) EXPECT_EQ(routeOf(c.utterance), c.route) << c.utterance;
    // Here the name is not at the start of the target, so only the looser matching pass finds it,
    // and the find step supplies the contact. The same words without that step give "none" in the
    // table above.
    const auto found = MessagingRouter::route("send whatsapp", {VoiceCommand::Step::find("paul")});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->app.display, "WhatsApp");
    EXPECT_EQ(found->contact, "paul");
}

TEST(MessagingRouteTest, DeepLinkEncodesPhoneAndMessageStrictly) {
    EXPECT_EQ(MessagingRouter::phoneDeepLink("whatsapp", "4915112345", QStringLiteral("bin da"))
                  .toString(QUrl::FullyEncoded),
              "whatsapp://send?phone=4915112345&text=bin%20da");
    // Reserved characters in both values must come out escaped: "+" as %2B, "&" as %26 and "=" as
    // %3D. The "ü" becomes its two UTF-8 bytes.
    EXPECT_EQ(MessagingRouter::phoneDeepLink("whatsapp", "+49 151&x=1", QStringLiteral("a&b=c+d ü"))
                  .toString(QUrl::FullyEncoded),
              "whatsapp://send?phone=%2B49%20151%26x%3D1&text=a%26b%3Dc%2Bd%20%C3%BC");
    // The optional holds an empty string here, not nullopt; the text parameter must be left out
    // all the same.
    EXPECT_EQ(MessagingRouter::phoneDeepLink("whatsapp", "1", QString()).toString(),
              "whatsapp://send?phone=1");
}

// Holds the scripted desktop: handlers maps a scheme to the id that opens it, running lists live
// applications, and installed lists what can be launched. All start empty, so a test fills in only
// what it needs.
class OpenRouteTest : public testing::TempHomeTest {
protected:
    OpenRouteTest() : router(services()) {}

    MessagingRouter::Services services() {
        MessagingRouter::Services s;
        s.openURL = [this](const QUrl& url) -> std::optional<QString> {
            // Recorded before the handler is looked up, so an address that nobody opens still
            // appears in calls.
            calls << "open " + url.toString(QUrl::FullyEncoded);
            const auto it = handlers.find(url.scheme());
            if (it == handlers.end()) return std::nullopt;
            return it->second;
        };
        s.runningApp = [this](const QStringList& ids) -> std::optional<RunningApp> {
            for (const RunningApp& app : running)
                if (ids.contains(app.appId)) return app;
            return std::nullopt;
        };
        s.activate = [this](const RunningApp& app) {
            calls << QStringLiteral("activate %1").arg(app.pid);
            return true;
        };
        s.launch = [this](const QString& id) {
            // Only a launch that succeeds is recorded; ids tried in vain leave no trace in calls.
            if (!installed.contains(id)) return false;
            calls << "launch " + id;
            return true;
        };
        s.searchInApp = [this](const QString& query, const std::optional<QString>& message,
                               const IntendedApp& intended) {
            calls << "search " + query + " / " + message.value_or("nil") + " in " +
                         intended.describe();
        };
        s.typeText = [this](const QString& text, const IntendedApp& intended) {
            calls << "type " + text + " in " + intended.describe();
        };
        s.clock = &clock;
        return s;
    }

    const MessagingRouter::App& app(const char* display) {
        for (const auto& a : MessagingRouter::messagingApps())
            if (a.display == display) return a;
        // A misspelt name ends the test here, as there is no table entry to return a reference to.
        throw std::runtime_error("no such app");
    }

    testing::FakeClock clock;
    QStringList calls;
    std::map<QString, QString> handlers;
    std::vector<RunningApp> running;
    QStringList installed;
    // Declared last so that the clock and the lists its services refer to are constructed before
    // it and destroyed after it.
    MessagingRouter router;
};

// The link already carries the message, so a single recorded call is expected: nothing is
// activated or launched once a handler has taken the address.
TEST_F(OpenRouteTest, WhatsAppOpensTheDeepLinkThroughItsHandler) {
    handlers["whatsapp"] = "whatsapp-for-linux";
    router.openMessagingRoute(app("WhatsApp"), {"1", "Paul", "4915112345", std::nullopt},
                              QStringLiteral("bin da"));
    EXPECT_EQ(calls, QStringList{"open whatsapp://send?phone=4915112345&text=bin%20da"});
}

// No handler is registered, so the link fails and the third WhatsApp id, the only one installed,
// is launched.
TEST_F(OpenRouteTest, WithoutHandlerOrPhoneTheApplicationIsLaunchedAndSearched) {
    installed << "whatsapp-for-linux";
    router.openMessagingRoute(app("WhatsApp"), {"1", "Paul", "4915112345", std::nullopt},
                              QStringLiteral("hi"));
    EXPECT_EQ(calls, (QStringList{"open whatsapp://send?phone=4915112345&text=hi",
                                  "launch whatsapp-for-linux"}));
    // Stops one millisecond short of the 1300 ms launch delay, then crosses it, which pins the
    // delay exactly.
    clock.advance(std::chrono::milliseconds(1299));
    EXPECT_EQ(calls.size(), 2);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(calls.last(),
              "search Paul / hi in net.whatsapp.WhatsApp, WhatsApp, whatsapp-for-linux");
}

// Telegram is opened by search, so no phone is needed. The search is aimed at pid 31, taken from
// the running application, and is due 450 ms after the activation.
TEST_F(OpenRouteTest, RunningApplicationIsActivatedThenSearched) {
    RunningApp telegram;
    telegram.pid = 31;
    telegram.appId = "org.telegram.desktop";
    running.push_back(telegram);
    router.openMessagingRoute(app("Telegram"), {"2", "Tom", std::nullopt, std::nullopt},
                              std::nullopt);
    clock.advance(std::chrono::milliseconds(450));
    EXPECT_EQ(calls, (QStringList{"activate 31", "search Tom / nil in 31"}));
}

TEST_F(OpenRouteTest, MessagesTypesAfterTheAddressOpensAndStopsWithoutAnyApplication) {
    // The handler is not one of the table's ids, which shows that typing follows whichever
    // application took the address. With no phone given, the email serves as the handle.
    handlers["imessage"] = "some-messenger";
    router.openMessagingRoute(app("Messages"), {"3", "Mama", std::nullopt, "mama@example.org"},
                              QStringLiteral("bin gleich da"));
    clock.advance(std::chrono::milliseconds(1400));
    EXPECT_EQ(calls, (QStringList{"open imessage://mama@example.org",
                                  "type bin gleich da in some-messenger"}));

    // Second half: no handler and nothing installed. Advancing 5000 ms passes all the delays, so
    // the single recorded call shows that no search or typing was left pending.
    calls.clear();
    handlers.clear();
    router.openMessagingRoute(app("Messages"), {"3", "Mama", std::nullopt, "mama@example.org"},
                              QStringLiteral("hi"));
    clock.advance(std::chrono::milliseconds(5000));
    EXPECT_EQ(calls, QStringList{"open imessage://mama@example.org"});
    EXPECT_EQ(testing::debugLogMessages("messaging: none of"),
              QStringList{"messaging: none of 'com.apple.MobileSMS' is installed, nothing "
                          "searched"});
}

}  // namespace
}  // namespace skimbolt
