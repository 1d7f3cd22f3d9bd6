#include "voice/session/voice_bar.h"

#include <gtest/gtest.h>

#include <QDir>

#include "support/widget_events.h"
#include "voice/session/voice_pill_window.h"

namespace skimbolt {
namespace {

using State = VoiceModel::State;

// Renders every state in every theme for a look (SKIMBOLT_PILL_SHOTS=folder), and checks
// that the controls answer where they are drawn.
TEST(VoiceBar, ControlsAnswerWhereDrawnAndWidthFollowsContent) {
    VoiceModel model;
    int cancels = 0, confirms = 0, fixes = 0;
    std::vector<int> chosen;
    VoiceBar bar(model, {[&] { ++cancels; }, [&] { ++confirms; }, [&] { ++fixes; },
                         [&](int n) { chosen.push_back(n); }});
    const int waveform = bar.fittingWidth();
    model.setState(State::listening);
    model.setText(QString(400, QChar('w')));
    EXPECT_GT(bar.fittingWidth(), waveform);
    EXPECT_LE(bar.fittingWidth(), 500 + 86 + 8 + 1);  // the transcript stops at 500

    model.setState(State::choosing);
    model.setPrompt("Say 1-3");
    model.setChoices({"Mail", "Notes", "Safari"}, {"Site"});
    model.setChoiceIndex(1);
    bar.resize(bar.sizeHint());
    testing::mousePress(&bar, bar.chipRect(2).center());
    testing::mousePress(&bar, bar.cancelRect().center());
    testing::mousePress(&bar, bar.confirmRect().center());
    EXPECT_EQ(chosen, std::vector<int>{2});
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(confirms, 1);

    model.setState(State::jumping);
    model.setResultTitle("Mail");
    EXPECT_TRUE(bar.fixRect().isNull());
    model.setCanFix(true);
    bar.resize(bar.sizeHint());
    ASSERT_FALSE(bar.fixRect().isNull());
    testing::mousePress(&bar, bar.fixRect().center());
    EXPECT_EQ(fixes, 1);
}

TEST(VoiceBar, RendersEveryStateInEveryTheme) {
    const QString folder = qEnvironmentVariable("SKIMBOLT_PILL_SHOTS");
    VoiceModel model;
    VoicePillWindow window(model, {});
    const std::vector<std::tuple<State, QString, QString, bool>> states = {
        {State::listening, "", "", false},
        {State::listening, "open the budget spreadsheet in documents", "", false},
        {State::jumping, "", "Budget 2027.ods", true},
        {State::noMatch, "", "", false},
        {State::denied, "", "", false},
        {State::micError, "", "", false},
        {State::choosing, "", "", false},
        {State::confirming, "Archive", "report.pdf", false},
        {State::correcting, "", "Budget", false},
    };
    for (AppTheme theme : allAppThemes) {
        model.setTheme(theme);
        for (const auto& [state, text, title, canFix] : states) {
            model.setState(state);
            model.setText(text);
            model.setResultTitle(title);
            model.setCanFix(canFix);
            model.setPrompt(state == State::choosing ? "Say 1-3"
                                                     : "Heard “bugdet” · type the target");
            model.setChoices({"Mail", "Notes", "Report"}, {"", "", "Site"});
            window.show();
            const QImage image = window.bar()->grab().toImage();
            EXPECT_EQ(image.height(), 44);
            EXPECT_GE(image.width(), 160);
            EXPECT_LE(image.width(), 720);
            if (!folder.isEmpty())
                image.save(QDir(folder).filePath(QString("pill-%1-%2%3.png")
                                                     .arg(rawValue(theme))
                                                     .arg(int(state))
                                                     .arg(text.isEmpty() ? "" : "-text")));
        }
    }
}

}  // namespace
}  // namespace skimbolt
