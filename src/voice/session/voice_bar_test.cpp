#include "voice/session/voice_bar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include "support/fake_service.h"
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

// Every glide of the pill ends at the width its content needs, even when the state, title or
// choices change after the text that started the glide: the jump row, a correction being
// typed and a picker of three choices each fit, with their last control clear of ✓.
TEST(VoicePillWindow, WidthAnimationEndsAtTheContentsWidth) {
    VoiceModel model;
    VoicePillWindow window(model, {});
    VoiceBar* bar = window.bar();
    // The glide over and the bar laid out in the window's new width.
    auto settle = [&] {
        testing::processEventsUntil(
            [&] { return !window.isGliding() && bar->width() == window.width(); });
    };
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"jump",
         [&] {
             model.setState(State::jumping);
             model.setText("file manager");
             model.setCanFix(true);
             model.setResultTitle("Design Doc - Quarterly Planning.odt");
         }},
        {"correction",
         [&] {
             model.setState(State::correcting);
             model.setPrompt("Heard “design dog” · type the target");
             model.setText("");
             for (const QString typed : {"d", "de", "des", "desi", "design"}) {
                 model.setText(typed);
                 model.setResultTitle(typed == "design" ? "Design Doc - Quarterly Planning.odt"
                                                        : "Dev");
             }
         }},
        {"three choices",
         [&] {
             model.setChoices({"1 File Manager", "2 File Manager", "3 File Manager"},
                              {"Home", "Downloads", "Projects"});
             model.setChoiceIndex(-1);
             model.setPrompt("Say 1-3");
             model.setState(State::choosing);
             model.setText("file manager");
         }},
    };
    for (const auto& [name, change] : cases) {
        model.setState(State::listening);
        model.setText("");
        model.setResultTitle("");
        model.setCanFix(false);
        window.show();
        settle();
        // The last partial starts a glide; the outcome follows before it ends.
        model.setText(name == std::string("correction") ? "design dog" : "file manager");
        change();
        settle();
        const int needed = VoiceSessionRules::pillWidth(bar->fittingWidth());
        EXPECT_GT(needed, 160) << name;
        EXPECT_EQ(window.width(), needed) << name;
        EXPECT_EQ(bar->width(), needed) << name;
        const QRectF last = model.state() == State::choosing  ? bar->chipRect(2)
                            : model.state() == State::jumping ? bar->fixRect()
                                                              : QRectF();
        if (!last.isNull()) {
            EXPECT_LE(last.right(), bar->confirmRect().left()) << name;
        }
        window.hide();
    }
}

// The bar is one painted widget: its only tip belongs to the Fix button's area, and the
// pill, which never becomes active, still shows it.
TEST(VoiceBar, FixTipShowsOnlyOverTheFixButton) {
    VoiceModel model;
    VoicePillWindow window(model, {});
    EXPECT_TRUE(window.testAttribute(Qt::WA_AlwaysShowToolTips));
    VoiceBar* bar = window.bar();
    model.setState(State::jumping);
    model.setResultTitle("Budget 2027.ods");
    window.show();
    const QPointF title(bar->width() / 2.0, bar->height() / 2.0);
    auto tipAt = [&](QPointF at) {
        QHelpEvent help(QEvent::ToolTip, at.toPoint(), bar->mapToGlobal(at.toPoint()));
        QApplication::sendEvent(bar, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // No tip is up yet when these run: a shown tip lingers a moment after it is hidden.
    EXPECT_EQ(tipAt(title), "") << "no Fix button without canFix";
    model.setCanFix(true);
    ASSERT_FALSE(bar->fixRect().isNull());
    EXPECT_EQ(tipAt(bar->cancelRect().center()), "");
    EXPECT_EQ(tipAt(bar->fixRect().topLeft() - QPointF(2, 0)), "");
    EXPECT_EQ(tipAt(bar->fixRect().center()), "Wrong jump? Fix it - Skimbolt remembers.");

    const QString folder = qEnvironmentVariable("SKIMBOLT_PILL_SHOTS");
    if (folder.isEmpty()) return;
    // The pill with its tip below the Fix button, as on the desktop.
    QWidget* tip = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible()) tip = w;
    ASSERT_NE(tip, nullptr);
    const QImage pill = bar->grab().toImage();
    const QImage label = tip->grab().toImage();
    const QPoint tipAtBar = bar->mapFromGlobal(tip->pos());
    QImage shot(std::max(pill.width(), tipAtBar.x() + label.width()) + 8,
                tipAtBar.y() + label.height() + 8, QImage::Format_ARGB32);
    shot.fill(QColor(0x80, 0x80, 0x80));
    QPainter painter(&shot);
    painter.drawImage(0, 0, pill);
    painter.drawImage(tipAtBar, label);
    painter.end();
    shot.save(QDir(folder).filePath("pill-fix-tip.png"));
}

}  // namespace
}  // namespace skimbolt
