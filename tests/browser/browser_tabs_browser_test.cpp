#include "core/browser_tabs.h"
#include "platform/linux/devtools_scripting.h"
#include "support/fake_steady_clock.h"
#include "support/headless_chromium.h"
#include "support/temp_home.h"

#include <QDir>
#include <QThread>

#include <gtest/gtest.h>

namespace skimbolt {
namespace {

using testing::HeadlessChromium;
using testing::PageServer;

TEST(Explore, Listing) {
    if (HeadlessChromium::program().isEmpty()) GTEST_SKIP() << "chromium is not installed";
    testing::TempHome home;
    QDir().mkpath(home.path() + "/pages");
    for (const char* name : {"a", "b", "c"})
        testing::writeFile(home.path() + "/pages/" + name + ".html",
                           QByteArray("<title>Page ") + name + "</title>" + name);
    PageServer pages;
    QString error;
    ASSERT_TRUE(pages.start(home.path() + "/pages", &error)) << error.toStdString();
    HeadlessChromium chromium;
    ASSERT_TRUE(chromium.start(home.configHome() + "/chromium", pages.url("a.html"), &error))
        << error.toStdString();
    chromium.http("PUT", "/json/new?" + pages.url("b.html"));
    chromium.http("PUT", "/json/new?" + pages.url("c.html"));
    QThread::msleep(1500);
    RunningApp app{chromium.pid(), "chromium", "Chromium", {}, {}, {}};
    DevToolsScripting scripting;
    auto listed = scripting.listTabs(app);
    ASSERT_TRUE(listed.ok()) << listed.errorNumber << listed.errorText.toStdString();
    for (auto& t : *listed.value)
        printf("w%d t%d a%d %s %s\n", t.windowIndex, t.tabIndex, t.active, qPrintable(t.title),
               qPrintable(t.url));
    auto r = scripting.activateAt(app, 1, 3);
    printf("activate %d %d %s\n", r.ok(), r.errorNumber, qPrintable(r.errorText));
    listed = scripting.listTabs(app);
    for (auto& t : *listed.value)
        printf("w%d t%d a%d %s %s\n", t.windowIndex, t.tabIndex, t.active, qPrintable(t.title),
               qPrintable(t.url));
}

}  // namespace
}  // namespace skimbolt
