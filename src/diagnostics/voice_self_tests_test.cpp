/*
 * Runs the voice self-tests on their built-in samples and compares the text they leave in the
 * debug log with exact expected lines. The tests return nothing to check, so the fixture reads the
 * log file back, strips what precedes the known tags and hands over the messages in file order.
 * Assertions then pick messages by position, which means that adding, dropping or reordering a
 * sample shifts the indexes and totals here.
 */
#include "diagnostics/voice_self_tests.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QThreadPool>
#include <QUrl>
#include <string>
#include <string_view>

#include "platform/paths.h"
#include "support/temp_home.h"

namespace skimbolt::selftest {
namespace {

using Step = VoiceCommand::Step;

class VoiceSelfTestsTest : public testing::TempHomeTest {
protected:
    // The messages of the debug log, without their time stamps, in order.
    std::vector<std::string> lines() const {
        // A log line yields at most one entry, and a line with none of the tags is left out of the
        // counts. The search is case-sensitive, so "voice: " does not match inside "VOICESIM:
        // start".
        std::vector<std::string> out;
        const QString text = QString::fromUtf8(testing::readFile(Paths::debugLogFile()));
        for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            for (const char* tag : {"voice: ", "VOICESIM", "CMDPARSE", "MSGROUTE", "LLM"}) {
                const qsizetype at = line.indexOf(QLatin1String(tag));
                if (at >= 0) {
                    out.push_back(line.mid(at).toStdString());
                    break;
                }
            }
        }
        return out;
    }
};

// A web address prints as its host alone, while a mailto address has no host and prints whole. A
// search prints @google without a template and @site with one, whatever site the template names.
TEST(DescribeTestStep, EachStepKindHasItsText) {
    const struct {
        Step step;
        const char* text;
    } cases[] = {
        {Step::openSite(QUrl("https://www.youtube.com/watch")), "open(www.youtube.com)"},
        {Step::openSite(QUrl("mailto:a@b")), "open(mailto:a@b)"},
        {Step::searchFor("cats", std::nullopt), "search(cats @google)"},
        {Step::searchFor("cats", QString("https://www.amazon.com/s?k=%q")), "search(cats @site)"},
        {Step::find("Paul"), "find(Paul)"},
        {Step::window(VoiceCommand::WinVerb::minimize), "window(minimize)"},
        {Step::dictate("bis später"), "dictate(bis später)"},
        {Step::moveFile("rechnung.pdf", "downloads", "Rechnungen"),
         "move(rechnung.pdf from downloads to Rechnungen)"},
    };
    // The expected text is decoded as UTF-8 because "später" is not plain ASCII.
    for (const auto& c : cases) EXPECT_EQ(describeTestStep(c.step), QString::fromUtf8(c.text));
}

TEST_F(VoiceSelfTestsTest, VoiceSimulationLogsTwoLinesPerPhraseAndCountsTheWholeIndex) {
    int builds = 0;
    const IndexBuilder index = [&] {
        ++builds;
        std::vector<JumpTarget> targets(3);
        targets[0].title = "Downloads";
        targets[0].kind = JumpTarget::Kind::folder;
        targets[1].title = "Terminal";
        targets[2].title = "Documents";
        targets[2].kind = JumpTarget::Kind::folder;
        return targets;
    };
    runVoiceSimTest(index);
    // The builder counts its own calls, so an index cached between phrases would show up as fewer
    // than six.
    EXPECT_EQ(builds, 6) << "every phrase gets a fresh index";
    const std::vector<std::string> log = lines();
    // One start line, two lines for each of six phrases and one done line: 1 + 6 * 2 + 1 = 14.
    ASSERT_EQ(log.size(), size_t(14));
    EXPECT_EQ(log.front(), "VOICESIM: start");
    EXPECT_EQ(log[1], "voice: SIMULATE 'downloads' index=3 \u2192 Downloads");
    EXPECT_EQ(log[2], "VOICESIM: 'downloads' \u2192 Downloads");
    // The sixth phrase starts at 1 + 5 * 2 = 11. Its index still reads 3, as the count is of the
    // targets searched and not of the matches.
    EXPECT_EQ(log[11], "voice: SIMULATE 'jump to claude' index=3 \u2192 (no match)");
    EXPECT_EQ(log[12], "VOICESIM: 'jump to claude' \u2192 (no match)");
    EXPECT_EQ(log.back(), "VOICESIM: done");
}

TEST_F(VoiceSelfTestsTest, CommandParseKeepsTheSentenceAsSpokenAndListsTheSteps) {
    runCommandParseTest();
    const std::vector<std::string> log = lines();
    ASSERT_EQ(log.size(), size_t(7));
    EXPECT_EQ(log[0],
              "CMDPARSE 'go to chrome open youtube and search for cats' \u2192 target='chrome' "
              "steps=[open(www.youtube.com), search(cats @site)]");
    // Dictated text keeps its capitals and its comma, and a sentence that names no application
    // leaves the target empty.
    EXPECT_EQ(log[3],
              "CMDPARSE 'schreibe Hallo Paul, bis später' \u2192 target='' steps=[dictate(Hallo "
              "Paul, bis später)]");
    EXPECT_EQ(log[4], "CMDPARSE 'open figma' \u2192 target='figma' steps=[]");
    EXPECT_EQ(log[5], "CMDPARSE 'close chrome' \u2192 target='chrome' steps=[window(close)]");
}

TEST_F(VoiceSelfTestsTest, MessageRoutingLogsEachRouteThenTheContactsStatusOnce) {
    // 5 lies outside the 0 to 3 legend, which shows that the status is printed as passed in and
    // not looked up.
    runMessageRouteTest(5);
    const std::vector<std::string> log = lines();
    ASSERT_EQ(log.size(), size_t(13));
    // The contact comes out in lower case while the message keeps its capital I; a route without a
    // message prints "-" instead.
    EXPECT_EQ(log[1],
              "MSGROUTE 'whatsapp Paul text hey I am on my way' \u2192 WhatsApp contact='paul' "
              "msg=hey I am on my way");
    EXPECT_EQ(log[10], "MSGROUTE 'open whatsapp' \u2192 (no route \u2014 plain jump)");
    EXPECT_EQ(log[4],
              "MSGROUTE 'go to whatsapp and go to paul' \u2192 WhatsApp contact='paul' msg=-");
    EXPECT_EQ(log.back(), "MSGROUTE contacts-auth=5 (0=notDet 1=restr 2=denied 3=auth)");
}

TEST_F(VoiceSelfTestsTest, LanguageModelLinesComeFromTheWorkerAndKeepTheSamples) {
    QThreadPool pool;
    runLanguageModelTest(false, &pool);
    // The lines are written on a pool thread, so the log may be read only after the pool has
    // drained.
    pool.waitForDone();
    const std::vector<std::string> log = lines();
    ASSERT_EQ(log.size(), size_t(11));
    EXPECT_EQ(log[0], "LLMPARSE available=false");
    EXPECT_EQ(log[4], "LLMPARSE 'Downloads Ordner' \u2192 (nil \u2014 model unavailable/error)");
    // Without a model the cleaning step returns the sample as it was, doubled "the" included.
    EXPECT_EQ(log[10],
              "LLMCLEAN 'can you send me the the file when you have time thanks' \u2192 'can you "
              "send me the the file when you have time thanks'");
}

}  // namespace
}  // namespace skimbolt::selftest
