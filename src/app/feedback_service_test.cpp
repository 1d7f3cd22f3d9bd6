/*
 * Sends feedback to a local fake service and checks the request received, the result given to the
 * completion and the log lines. Most tests set the service's reply for a path, call sendAndWait(),
 * which runs the event loop until the completion comes, and then look at the recorded requests.
 * The category names are tested on their own, without a service.
 */
#include "app/feedback_service.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "support/debug_log_lines.h"
#include "support/fake_service.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

using testing::FakeService;
using Category = FeedbackService::Category;

FakeService::Reply status(int code, QByteArray body = {}) {
    FakeService::Reply reply;
    reply.status = code;
    reply.body = std::move(body);
    return reply;
}

class FeedbackServiceTest : public testing::TempHomeTest {
protected:
    // Sends and waits for the completion; its value, or nothing when it never came.
    std::optional<bool> sendAndWait(const QString& message, Category category,
                                    const QString& email) {
        int calls = 0;
        std::optional<bool> result;
        FeedbackService::send(message, category, email, [&](bool ok) {
            ++calls;
            result = ok;
        });
        // The completion is always handed over later, never from inside send().
        EXPECT_EQ(calls, 0);
        // The reply and the completion both arrive through this thread's event loop, so it has to
        // run while waiting. If the wait ends without a call, the count below fails and the result
        // stays empty.
        testing::processEventsUntil([&] { return calls > 0; });
        EXPECT_EQ(calls, 1);
        return result;
    }

    FakeService service;
};

// The index ties each text to its category, so a changed order in allCategories fails too. Unknown
// texts include a different case and a leading space: nothing is trimmed or folded.
TEST(FeedbackCategoryTest, RawValuesRoundTripAndUnknownTextsGiveNothing) {
    const QStringList raws{"bug", "feature", "marketing", "other"};
    ASSERT_EQ(FeedbackService::allCategories.size(), size_t(raws.size()));
    for (size_t i = 0; i < FeedbackService::allCategories.size(); ++i) {
        const Category category = FeedbackService::allCategories[i];
        EXPECT_EQ(FeedbackService::rawValue(category), raws[qsizetype(i)]);
        EXPECT_EQ(FeedbackService::categoryFromRawValue(raws[qsizetype(i)]), category);
    }
    for (const char* other : {"Bug", "", "praise", " bug"})
        EXPECT_EQ(FeedbackService::categoryFromRawValue(other), std::nullopt) << other;
}

TEST_F(FeedbackServiceTest, PostsTheFiveFieldsSoEveryCharacterArrivesIntact) {
    service.setReply("/feedback.php", status(200));
    // "&", "=" and "+" would split or change the form; 👍🏽 is two scalars but one character.
    const QString message = QString::fromUtf8("a&b=c+d é\nnext 👍🏽");
    EXPECT_EQ(sendAndWait(message, Category::feature, ""), true);

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/feedback.php");
    EXPECT_EQ(request.header("content-type"), "application/x-www-form-urlencoded");
    std::map<QString, QString> form(request.form.begin(), request.form.end());
    // The map would hide a field sent twice, so the number of fields is checked on the list
    // itself.
    EXPECT_EQ(request.form.size(), 5u);
    EXPECT_EQ(form, (std::map<QString, QString>{{"message", message},
                                                {"category", "feature"},
                                                {"email", ""},
                                                {"share", "0"},
                                                {"source", "app-summit"}}));
    const QString body = QString::fromUtf8(request.body);
    // The raw body shows the escaping itself: a space is %20 rather than "+", and the line feed is
    // %0A. "é" travels as plain UTF-8, while the two emoji scalars become four escaped bytes each.
    EXPECT_TRUE(body.contains("a%26b%3Dc%2Bd%20é%0Anext%20%F0%9F%91%8D%F0%9F%8F%BD"))
        << body.toStdString();
    // An empty email is sent as an empty field, not left out; the two forms allow for it in the
    // middle or at the end of the body.
    EXPECT_TRUE(body.contains("email=&") || body.endsWith("email=")) << body.toStdString();

    const QStringList log = testing::debugLogLines();
    // "a&b=c+d" is 7 characters, the space, "é" and the line feed make 10, "next" and a space 15,
    // and the emoji 16. Counted in UTF-16 units it would be 19.
    EXPECT_TRUE(log.contains("feedback: sending (feature, 16 chars)"))
        << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains("feedback: reply status=200 err=nil → OK"));
}

TEST_F(FeedbackServiceTest, OnlyStatusesFrom200To399CountAsArrived) {
    const struct {
        int code;
        bool ok;
    } cases[] = {{200, true}, {204, true}, {399, true}, {400, false}, {404, false}, {500, false}};
    // 399 and 400 lie on either side of the upper limit. One fake service serves all the cases, so
    // each is checked against the last log line.
    for (const auto& c : cases) {
        service.setReply("/feedback.php", status(c.code));
        EXPECT_EQ(sendAndWait("hi", Category::bug, "me@example.org"), c.ok) << c.code;
        const QString expected = QStringLiteral("feedback: reply status=%1 err=nil → %2")
                                     .arg(c.code)
                                     .arg(c.ok ? "OK" : "FAIL");
        EXPECT_EQ(testing::debugLogLines().last().toStdString(), expected.toStdString());
    }
}

TEST_F(FeedbackServiceTest, ARedirectIsNotFollowedSoTheMessageIsNeverTurnedIntoAGet) {
    FakeService::Reply moved = status(302);
    moved.headers["Location"] = service.base() + "/elsewhere.php";
    service.setReply("/feedback.php", moved);
    // The target exists and would answer 200, so following the redirect would also give true; only
    // the single recorded request tells the two apart.
    service.setReply("/elsewhere.php", status(200));
    EXPECT_EQ(sendAndWait("hi", Category::other, ""), true);
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/feedback.php");
    EXPECT_EQ(testing::debugLogLines().last().toStdString(),
              "feedback: reply status=302 err=nil → OK");
}

TEST_F(FeedbackServiceTest, AConnectionClosedWithoutAnswerFailsWithTheErrorText) {
    FakeService::Reply dropped;
    dropped.mode = FakeService::Reply::Mode::Drop;
    service.setReply("/feedback.php", dropped);
    EXPECT_EQ(sendAndWait("hi", Category::bug, ""), false);
    // The error text comes from the network library, so the test pins just what surrounds it:
    // status 0, some text other than "nil", and FAIL.
    const QString line = testing::debugLogLines().last();
    EXPECT_TRUE(line.startsWith("feedback: reply status=0 err=")) << line.toStdString();
    EXPECT_FALSE(line.contains("err=nil")) << line.toStdString();
    EXPECT_TRUE(line.endsWith(" → FAIL")) << line.toStdString();
}

TEST_F(FeedbackServiceTest, WithoutAUsableAddressItFailsQuietlyAndSendsNothing) {
    setenv("SKIMBOLT_SERVICE_BASE", "http://service.example", 1);  // plain http off loopback
    // The address is refused before anything is logged or posted, yet the failure still arrives
    // through the completion after send() has returned, as sendAndWait() checks.
    EXPECT_EQ(sendAndWait("hi", Category::bug, ""), false);
    EXPECT_TRUE(service.requests().empty());
    for (const QString& line : testing::debugLogLines())
        EXPECT_FALSE(line.startsWith("feedback:")) << line.toStdString();
}

}  // namespace
}  // namespace skimbolt
