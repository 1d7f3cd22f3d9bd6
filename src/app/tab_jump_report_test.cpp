/*
 * Sends outcomes through the overload with explicit services and inspects what reaches a fake
 * server. Conditions are changed one at a time between sends, so each silent call has a single
 * reason. A second test checks the address of the previews page.
 */
#include "app/tab_jump_report.h"

#include <gtest/gtest.h>

#include "app/previews_url.h"
#include "app/web_service.h"
#include "core/storage_service.h"
#include "platform/linux/ini_user_defaults.h"
#include "support/fake_service.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

using testing::FakeService;
using Pairs = std::vector<FakeService::Pair>;

class TabJumpReportTest : public testing::TempHomeTest {
protected:
    void send(const QString& outcome, const QString& browser) {
        sendTabJumpOutcome(outcome, browser, storage, defaults, web);
    }
    // Members are constructed in this order and destroyed in reverse, so the fake server is there
    // before the client and outlives it.
    FakeService service;
    StorageService storage{home.configHome() + "/Skimbolt"};
    IniUserDefaults defaults;
    WebService web;
};

TEST_F(TabJumpReportTest, OneGetPerJumpOnlyWithCrashReportsOnAndAnInstallId) {
    send("found", "com.google.Chrome");  // no install identifier yet
    defaults.setString("sk.install.id", "");
    send("found", "com.google.Chrome");
    defaults.setString("sk.install.id", "ID 1+2");
    AppConfiguration config;
    config.crashReports = false;
    storage.save(config);
    send("found", "com.google.Chrome");

    config.crashReports = std::nullopt;  // absent counts as on
    storage.save(config);
    send("reopened", "com.brave.Browser");
    const auto requests = service.waitForRequests(1);
    // Also covers the silent sends above: had one gone out, the first request would carry "found"
    // instead of "reopened".
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/tabjump.php");
    EXPECT_EQ(requests[0].queryItems,
              (Pairs{{"o", "reopened"}, {"id", "ID 1+2"}, {"b", "com.brave.Browser"}}));
    // The raw form matters for the plus sign, which many servers read as a space unless it is
    // escaped.
    EXPECT_EQ(requests[0].rawQuery, "o=reopened&id=ID%201%2B2&b=com.brave.Browser");
}

TEST_F(TabJumpReportTest, PreviewsPageIsOnTheService) {
    const auto url = previewsURL();
    ASSERT_TRUE(url);
    EXPECT_TRUE(url->toString().endsWith("/previews.html"));
    EXPECT_EQ(url->scheme(), WebService::baseAddress()->scheme());
}

}  // namespace
}  // namespace skimbolt
