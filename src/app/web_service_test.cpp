/*
 * Checks the text encoding, the choice of base address and a round trip to a fake server. The base
 * address cases work through the environment variable, which baseAddress() reads on each call, so
 * no object has to be rebuilt between them; the fixture puts the variable back afterwards. The
 * round trip uses the process-wide WebService::shared().
 */
#include "app/web_service.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "support/fake_service.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

using testing::FakeService;

TEST(FormFieldTest, EncodesEverythingButLettersMarksDigitsAndFourMarks) {
    const struct {
        QString value;
        QString encoded;
    } cases[] = {
        {"a+b", "a%2Bb"},
        {"x&y=z", "x%26y%3Dz"},
        {"two words", "two%20words"},
        {"line\nbreak", "line%0Abreak"},
        {"caf\u00e9", "caf\u00e9"},  // a non-ASCII letter stays
        {"u\u0308", "u\u0308"},      // a combining mark stays
        {"\u0663", "\u0663"},        // an Arabic-Indic digit stays
        {"-._~", "-._~"},
        {"50%/?#", "50%25%2F%3F%23"},
        {"\U0001F600", "%F0%9F%98%80"},  // a symbol: its four UTF-8 bytes
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percentEncodeFormText(c.value), c.encoded) << c.value.toStdString();
        EXPECT_EQ(formField("k", c.value), "k=" + c.encoded);
    }
    EXPECT_EQ(formField("a b", "c"), "a%20b=c");
    // A repeated name stays a pair of its own, in its place, and an empty value keeps its "=".
    EXPECT_EQ(formText({{"a", "1"}, {"b", "x+y"}, {"a", ""}}), "a=1&b=x%2By&a=");
}

class BaseAddressTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("SKIMBOLT_SERVICE_BASE")) saved_ = old;
    }
    void TearDown() override {
        // SetUp leaves saved_ without a value when the variable was unset. That state is restored
        // by unsetting it, which differs from a variable set to an empty text.
        if (saved_)
            setenv("SKIMBOLT_SERVICE_BASE", saved_->c_str(), 1);
        else
            unsetenv("SKIMBOLT_SERVICE_BASE");
    }
    std::optional<std::string> saved_;
    testing::TempHome home_;  // refused addresses are logged
};

TEST_F(BaseAddressTest, HttpsOrLoopbackOnly) {
    const struct {
        const char* setting;
        std::optional<QString> base;
    } cases[] = {
        {"https://service.example/api/", QString("https://service.example/api")},
        {"https://service.example", QString("https://service.example")},
        {"http://127.0.0.1:8080", QString("http://127.0.0.1:8080")},
        {"http://127.8.9.10", QString("http://127.8.9.10")},
        {"http://localhost:9", QString("http://localhost:9")},
        {"http://[::1]:9", QString("http://[::1]:9")},
        {"http://service.example", std::nullopt},
        {"http://10.0.0.1", std::nullopt},
        {"ftp://service.example", std::nullopt},
        {"file:///tmp/x", std::nullopt},
        {"https://service.example/?x=1", std::nullopt},
        {"not an address", std::nullopt},
    };
    for (const auto& c : cases) {
        setenv("SKIMBOLT_SERVICE_BASE", c.setting, 1);
        const auto base = WebService::baseAddress();
        // Stops the test on a mismatch, so *c.base below is read only when it has a value.
        ASSERT_EQ(base.has_value(), c.base.has_value()) << c.setting;
        if (base) {
            EXPECT_EQ(base->toString(), *c.base) << c.setting;
        }
    }
}

TEST_F(BaseAddressTest, BuildSettingWhenTheEnvironmentIsSilent) {
    unsetenv("SKIMBOLT_SERVICE_BASE");
    const auto base = WebService::baseAddress();
    ASSERT_TRUE(base);
    EXPECT_EQ(base->scheme(), "https");
    // Compared with the base's own path, so the check holds whatever path the build setting
    // carries.
    EXPECT_EQ(WebService::address("/version.php")->path(), base->path() + "/version.php");
}

TEST_F(BaseAddressTest, NoAddressWithoutABase) {
    setenv("SKIMBOLT_SERVICE_BASE", "http://service.example", 1);
    EXPECT_FALSE(WebService::address("/share.php"));
}

// What the service decodes is exactly what was meant, in order, through the real network.
TEST(WebServiceTest, QueryAndFormValuesArriveIntact) {
    testing::TempHome home;
    FakeService service;
    ASSERT_TRUE(service.isRunning());
    // Mixes what form decoders treat specially ("+", "&", "=", "%", a space) with a line break, a
    // letter that stays as it is and a symbol of two UTF-16 units.
    const QString tricky = "a+b & c=d caf\u00e9 100% \n\U0001F600";
    const auto url = WebService::address("/echo.php", {{"first", tricky}, {"second", "x"}});
    ASSERT_TRUE(url);
    WebService::shared().getAndForget(QNetworkRequest(*url));
    QNetworkReply* post = WebService::shared().postForm(*WebService::address("/form.php"),
                                                        {{"reason", tricky}, {"stack", "+"}},
                                                        std::chrono::seconds(5));
    QObject::connect(post, &QNetworkReply::finished, post, &QObject::deleteLater);

    const auto requests = service.waitForRequests(2);
    ASSERT_EQ(requests.size(), 2u);
    // Either request may arrive first: the GET can be held until the proxy is known, while the
    // POST goes out at once.
    for (const auto& request : requests) {
        if (request.method == "GET") {
            EXPECT_EQ(request.path, "/echo.php");
            EXPECT_EQ(request.queryItems,
                      (std::vector<FakeService::Pair>{{"first", tricky}, {"second", "x"}}));
            // Decoding alone could not tell "%20" from "+" for a space, so the raw text is checked
            // too: "a+b & c=d" must travel in this form.
            EXPECT_TRUE(request.rawQuery.startsWith("first=a%2Bb%20%26%20c%3Dd"))
                << request.rawQuery.toStdString();
        } else {
            EXPECT_EQ(request.method, "POST");
            EXPECT_EQ(request.header("content-type"), "application/x-www-form-urlencoded");
            EXPECT_EQ(request.form,
                      (std::vector<FakeService::Pair>{{"reason", tricky}, {"stack", "+"}}));
        }
    }
}

}  // namespace
}  // namespace skimbolt
