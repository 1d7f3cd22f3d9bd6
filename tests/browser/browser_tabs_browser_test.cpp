/*
 * Drives BrowserTabs and DevToolsScripting against a real headless Chromium with three local pages
 * open. The fixture serves the pages, starts the browser and waits until all three titles have
 * loaded; a test then lists, activates or opens tabs. The result is read back over separate
 * DevTools sessions, so the browser itself says which tabs exist and which is visible. Fakes
 * record alerts and requests to bring a window forward, and a fake clock ages the last listing
 * without waiting.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <nlohmann/json.hpp>
#include <set>

#include "core/browser_tabs.h"
#include "platform/linux/devtools_scripting.h"
#include "platform/linux/devtools_session.h"
#include "support/debug_log_lines.h"
#include "support/fake_browser_scripting.h"
#include "support/fake_clock.h"
#include "support/headless_chromium.h"
#include "support/missing_program.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// The quotes and the backslash have to come through the DevTools JSON and the log line unchanged.
const QString kGammaTitle = QStringLiteral("Gamma \"quoted\" \\ page");

// Polls every 100 ms for up to 30 s. The deadline is looked at only after a failed check, so a
// slow condition can run past it. The loop processes no Qt events, so a condition that depends on
// this thread's event queue would not turn true.
bool waitUntil(const std::function<bool()>& condition) {
    QDeadlineTimer deadline(30000);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(100);
    }
    return true;
}

// A real chromium with three tabs on pages from a loopback web server.
class BrowserTabsWithChromiumTest : public testing::TempHomeTest {
protected:
    void SetUp() override {
        if (testing::HeadlessChromium::program().isEmpty())
            SKIMBOLT_SKIP_FOR_MISSING("chromium is not installed (scripts/deps installs it)");
        const QString folder = home.path() + "/pages";
        testing::writeFile(folder + "/alpha.html", "<title>Alpha page</title>Alpha");
        testing::writeFile(folder + "/beta.html", "<title>Beta page</title>Beta");
        testing::writeFile(folder + "/gamma.html", "<title>" + kGammaTitle.toUtf8() + "</title>");
        QString error;
        ASSERT_TRUE(pages.start(folder, &error)) << error.toStdString();
        ASSERT_TRUE(
            chromium.start(home.configHome() + "/chromium", pages.url("alpha.html"), &error))
            << error.toStdString();
        // Beta, opened last, is the tab shown.
        ASSERT_TRUE(chromium.http("PUT", "/json/new?" + pages.url("gamma.html")));
        ASSERT_TRUE(chromium.http("PUT", "/json/new?" + pages.url("beta.html")));
        // A tab exists before its page has loaded, so the titles are awaited, not the count. The
        // sets must be equal: an extra page or a missing title keeps the wait going.
        ASSERT_TRUE(waitUntil([this] {
            return titles() == std::set<QString>{"Alpha page", "Beta page", kGammaTitle};
        })) << "the three pages did not load: "
            << loadedTitles().toStdString();
        app = RunningApp{chromium.pid(), "chromium", "Chromium"};
    }

    // The page targets as the browser describes them: id → (title, address).
    std::map<QString, std::pair<QString, QString>> pageTargets() const {
        std::map<QString, std::pair<QString, QString>> found;
        DevToolsSession session({"127.0.0.1", chromium.port(), {}}, 10s);
        // Failure and a browser without pages both give an empty map. Callers that poll therefore
        // wait for a state they can name, such as one page left, not for emptiness.
        if (!session.open().ok()) return found;
        std::optional<Json> reply;
        session.send("Target.getTargets", Json::object(), [&](const Json& r) { reply = r; });
        session.wait([&] { return reply.has_value(); });
        const Json* result = reply ? devToolsResult(*reply) : nullptr;
        if (!result || !result->contains("targetInfos")) return found;
        for (const Json& target : (*result)["targetInfos"]) {
            // Targets also include things such as workers and frames, which are not tabs.
            if (target.value("type", "") != "page") continue;
            found[QString::fromStdString(target.value("targetId", ""))] = {
                QString::fromStdString(target.value("title", "")),
                QString::fromStdString(target.value("url", ""))};
        }
        return found;
    }

    QString loadedTitles() const {
        const std::set<QString> found = titles();
        return QStringList(found.begin(), found.end()).join(" | ");
    }

    std::set<QString> titles() const {
        std::set<QString> found;
        for (const auto& [id, page] : pageTargets()) found.insert(page.first);
        return found;
    }

    // The address must match to the character, query included. The result is empty when no page
    // has it or the browser did not answer.
    QString idOf(const QString& url) const {
        for (const auto& [id, page] : pageTargets())
            if (page.second == url) return id;
        return {};
    }

    // Asks the page itself whether it is the one shown in its window.
    QString visibilityOf(const QString& url) const {
        DevToolsSession session({"127.0.0.1", chromium.port(), {}}, 10s);
        if (!session.open().ok()) return "unreachable";
        QString state;
        // Attaching yields a session id, and the expression is then sent with that id so that it
        // runs in the page. With flatten, both use the same connection. The second request is sent
        // from the first one's callback, since the id is not known earlier.
        session.send(
            "Target.attachToTarget", {{"targetId", idOf(url).toStdString()}, {"flatten", true}},
            [&](const Json& reply) {
                const Json* result = devToolsResult(reply);
                const auto id = result ? jsonString(*result, "sessionId") : std::nullopt;
                if (!id) {
                    // Each branch leaves some text in state, because the wait below watches for it
                    // to be no longer empty.
                    state = "detached";
                    return;
                }
                session.send(
                    "Runtime.evaluate",
                    {{"expression", "document.visibilityState"}, {"returnByValue", true}},
                    [&](const Json& evaluated) {
                        const Json* value = devToolsResult(evaluated);
                        state = value ? jsonString((*value)["result"], "value").value_or("none")
                                      : "error";
                    },
                    *id);
            });
        session.wait([&] { return !state.isEmpty(); });
        return state;
    }

    // Declared before chromium, so the browser object is destroyed first and its page server after
    // it.
    testing::PageServer pages;
    testing::HeadlessChromium chromium;
    RunningApp app;
    std::shared_ptr<testing::FakeAlertPresenter> alerts =
        std::make_shared<testing::FakeAlertPresenter>();
    std::shared_ptr<testing::FakeAppActivator> activator =
        std::make_shared<testing::FakeAppActivator>();
    std::shared_ptr<DevToolsScripting> scripting = std::make_shared<DevToolsScripting>();
    testing::FakeClock clock;
    // Has to stay below the members it is built from, and clock, passed by address, has to outlive
    // it.
    BrowserTabs browserTabs{{scripting, nullptr, nullptr, alerts, activator, &clock}};
};

TEST_F(BrowserTabsWithChromiumTest, ListsEveryTabWithItsPlaceTitleAndAddress) {
    const std::vector<BrowserTab> tabs = browserTabs.tabs(app, true);
    ASSERT_EQ(tabs.size(), 3u);
    std::set<std::pair<QString, QString>> listed;
    int active = 0;
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        EXPECT_EQ(tabs[i].windowIndex, 1);
        EXPECT_EQ(tabs[i].tabIndex, int(i) + 1);
        listed.insert({tabs[i].title, tabs[i].url});
        active += tabs[i].active;
    }
    EXPECT_EQ(listed,
              (std::set<std::pair<QString, QString>>{{"Alpha page", pages.url("alpha.html")},
                                                     {"Beta page", pages.url("beta.html")},
                                                     {kGammaTitle, pages.url("gamma.html")}}));
    EXPECT_EQ(active, 1);
    EXPECT_EQ(testing::debugLogMessages("browsertabs:"),
              QStringList{"browsertabs: chromium → 3 tab(s)"});
}

TEST_F(BrowserTabsWithChromiumTest, ActivateBringsTheChosenTabForward) {
    const std::vector<BrowserTab> tabs = browserTabs.tabs(app, true);
    ASSERT_EQ(tabs.size(), 3u);
    const auto gamma = std::find_if(tabs.begin(), tabs.end(),
                                    [](const BrowserTab& t) { return t.title == kGammaTitle; });
    ASSERT_NE(gamma, tabs.end());
    // Were gamma shown already, activating it would prove nothing. The tab found here is also the
    // one that must turn hidden.
    const auto shown = std::find_if(tabs.begin(), tabs.end(),
                                    [&](const BrowserTab& t) { return t.active && t != *gamma; });
    ASSERT_NE(shown, tabs.end()) << "gamma should not be the shown tab before";

    browserTabs.activate(*gamma, app);
    EXPECT_EQ(visibilityOf(gamma->url), "visible");
    EXPECT_EQ(visibilityOf(shown->url), "hidden");
    EXPECT_EQ(testing::debugLogMessages("browsertabs: activate"),
              QStringList{"browsertabs: activate '" + kGammaTitle + "' → OK"});
    EXPECT_EQ(activator->brought.size(), 1u);
    // The window to bring forward: the browser says where the tab's window is.
    ASSERT_TRUE(activator->shown.at(0));
    EXPECT_EQ(activator->shown[0]->title, kGammaTitle);
    EXPECT_FALSE(activator->shown[0]->windowBounds.isEmpty());

    // By place alone: the third tab of a fresh listing.
    const std::vector<BrowserTab> fresh = browserTabs.tabs(app, true);
    ASSERT_EQ(fresh.size(), 3u);
    // Title and address are empty, so only window 1, tab 3 can pick the tab; tabIndex counts from
    // 1, hence fresh[2]. The listing is taken anew because the first activation may have changed
    // it.
    browserTabs.activate(BrowserTab{1, 3, "", false, ""}, app);
    EXPECT_EQ(visibilityOf(fresh[2].url), "visible");
    EXPECT_EQ(testing::debugLogMessages("browsertabs: activate").value(1),
              "browsertabs: activate '' → OK");
}

TEST_F(BrowserTabsWithChromiumTest, AStoppedBrowserTakesTheNotRunningRoad) {
    chromium.stop();
    EXPECT_TRUE(browserTabs.tabs(app, true).empty());
    browserTabs.activate(BrowserTab{1, 1, "Alpha page", true, pages.url("alpha.html")}, app);
    // Delivers what is still posted to this thread, so the check that no alert was shown does not
    // pass merely because one is pending.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(testing::debugLogMessages("browsertabs: enumerate failed"),
              QStringList{"browsertabs: enumerate failed for chromium (err -600)"});
    EXPECT_EQ(testing::debugLogMessages("browsertabs: activate"),
              QStringList{"browsertabs: activate 'Alpha page' → FAIL"});
    EXPECT_TRUE(alerts->shown.empty());
}

TEST_F(BrowserTabsWithChromiumTest, AShrunkListingIsReadAgainAndTheCompleteOneUsed) {
    ASSERT_EQ(browserTabs.tabs(app, true).size(), 3u);
    for (const QString& page : {QStringLiteral("beta.html"), QStringLiteral("gamma.html")})
        ASSERT_TRUE(chromium.http("GET", "/json/close/" + idOf(pages.url(page))));
    // The tabs may still be closing when the requests return, and the next listing has to find
    // just one.
    ASSERT_TRUE(waitUntil([this] { return pageTargets().size() == 1; }));

    // Falling from 3 tabs to 1 within 5 s counts as a truncated read. The retry gives 1 as well,
    // so the last complete list of 3 is returned, although two of its tabs are closed.
    clock.advance(5s);
    EXPECT_EQ(browserTabs.tabs(app, true).size(), 3u);
    EXPECT_EQ(testing::debugLogMessages("browsertabs: chromium → 1 tab(s) but").value(0),
              "browsertabs: chromium → 1 tab(s) but 3 a moment ago — truncated read, retrying");
    EXPECT_EQ(testing::debugLogMessages("browsertabs: retry"),
              QStringList{"browsertabs: retry still short (1) — using last complete list (3)"});

    // 5 s and 21 s make 26 s since the complete listing, by which time it no longer outweighs a
    // shorter one, and the single tab is believed.
    clock.advance(21s);
    const std::vector<BrowserTab> later = browserTabs.tabs(app, true);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].title, "Alpha page");
}

TEST_F(BrowserTabsWithChromiumTest, OpensAnAddressInANewTab) {
    // The query sets the address apart from the beta tab already open; without it idOf would find
    // that one at once.
    const QString address = pages.url("beta.html") + "?second";
    const auto opened = scripting->openInNewTab(app, address);
    ASSERT_TRUE(opened.ok()) << opened.errorText.toStdString();
    EXPECT_TRUE(waitUntil([&] { return !idOf(address).isEmpty(); }));
}

TEST_F(BrowserTabsWithChromiumTest, ABrowserThatNamesNoPortIsNotReached) {
    // Started with port 0, the browser names its port only in its profile's file: without it,
    // nothing says where it listens. Seen as Google Chrome, whose default profile has none.
    ASSERT_TRUE(QFile::remove(home.configHome() + "/chromium/DevToolsActivePort"));
    // The same live process under other names: the log uses the second value, the alert the third.
    // Since it runs, the error is -1743 and not the -600 of a stopped browser.
    const RunningApp chrome{chromium.pid(), "google-chrome", "Google Chrome"};
    EXPECT_TRUE(browserTabs.tabs(chrome, true).empty());
    EXPECT_TRUE(browserTabs.tabs(chrome, true).empty());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(testing::debugLogMessages("browsertabs: enumerate failed").value(0),
              "browsertabs: enumerate failed for google-chrome (err -1743)");
    // Two failed reads, one alert: the second failure must not ask again.
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].messageText, "Let Skimbolt switch Google Chrome tabs");
}

}  // namespace
}  // namespace skimbolt
