/*
 * Drives the three outcome rows through a real VoiceModel, with no pill or session around them.
 * Each test fills the model, builds the row on it and compares size hints, hit areas and callback
 * results as the model changes. Clicks go in as widget events at points computed from the row's
 * own geometry, so the hit testing is exercised too. Widths are mostly compared with each other,
 * since text width depends on the installed font. Each test also renders its row to an image and
 * looks for drawn pixels.
 */
#include "voice/session/voice_outcome_rows.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "support/widget_events.h"
#include "ui/theme.h"
#include "voice/session/voice_model.h"

namespace skimbolt {
namespace {

// The row on the pill's background, as the user sees it; saved when a folder is given.
QImage shot(QWidget& row, AppTheme mode, const char* name) {
    // The correction test never sizes its row itself, so the row gets its natural size here.
    row.resize(row.sizeHint());
    // The extra 16 by 14 pixels leave a margin of 8 at each side and 7 above and below, matching
    // the render offset.
    QImage image(row.size() + QSize(16, 14), QImage::Format_ARGB32_Premultiplied);
    image.fill(Theme(mode).background);
    QPainter painter(&image);
    row.render(&painter, QPoint(8, 7));
    painter.end();
    // Without the variable no file is written. The theme number in the file name keeps the images
    // of one loop apart.
    if (const char* dir = std::getenv("SKIMBOLT_VOICE_PNG_DIR"))
        image.save(QStringLiteral("%1/%2-%3.png").arg(dir, name).arg(int(mode)));
    return image;
}

// Stops at the first pixel that differs from the background. It tells that something is visible,
// not that it is the right text.
bool hasInk(const QImage& image, const QColor& background) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != background) return true;
    return false;
}

TEST(VoiceOutcomeRowsTest, ChipsAreNumberedHighlightedAndReportTheirIndex) {
    for (AppTheme mode : {AppTheme::light, AppTheme::dark, AppTheme::brand}) {
        VoiceModel model;
        model.setTheme(mode);
        model.setPrompt("Say 1-2");
        // Equal titles leave the subtitle as the difference between the two chips' widths.
        model.setChoices({"Terminal", "Terminal"}, {"xterm"});
        model.setChoiceIndex(1);
        QList<int> chosen;
        VoiceChoiceRow row(model, [&](int n) { chosen << n; });
        row.resize(row.sizeHint());
        const std::vector<QRectF> chips = row.chipRects();
        // An assertion rather than an expectation, because the lines below index both chips.
        ASSERT_EQ(chips.size(), 2u);
        EXPECT_LT(chips[0].right(), chips[1].left());
        // The first chip has a subtitle, the second (beyond the subtitles) none.
        EXPECT_GT(chips[0].width(), chips[1].width());
        // The second chip is clicked first, so a row that merely counted clicks would report 0, 1
        // and fail.
        testing::click(&row, chips[1].center());
        testing::click(&row, chips[0].center());
        testing::click(&row, QPointF(2, row.height() / 2.0));  // the prompt
        EXPECT_EQ(chosen, QList<int>({1, 0}));
        EXPECT_TRUE(hasInk(shot(row, mode, "choices"), Theme(mode).background));

        // A third option widens the row; an index outside the choices highlights none.
        const int twoWide = row.sizeHint().width();
        model.setChoices({"Terminal", "Terminal", "Notes"}, {});
        model.setChoiceIndex(7);
        EXPECT_GT(row.sizeHint().width(), twoWide);
        EXPECT_EQ(model.highlightedChoice(), -1);
    }
}

TEST(VoiceOutcomeRowsTest, FixButtonOnlyWhileOfferedAndCallsOncePerClick) {
    for (AppTheme mode : {AppTheme::light, AppTheme::dark, AppTheme::brand}) {
        VoiceModel model;
        model.setTheme(mode);
        model.setState(VoiceModel::State::jumping);
        model.setResultTitle("Safari");
        int fixes = 0;
        VoiceJumpRow row(model, [&] { ++fixes; });
        row.resize(row.sizeHint());
        EXPECT_TRUE(row.fixButtonRect().isEmpty());
        testing::click(&row, QPointF(row.width() - 8, row.height() / 2.0));
        EXPECT_EQ(fixes, 0);
        const int plainWidth = row.sizeHint().width();

        model.setCanFix(true);
        row.resize(row.sizeHint());
        // The button adds 27 pixels: a gap of 5 and its side of 22.
        EXPECT_EQ(row.sizeHint().width(), plainWidth + 5 + VoiceJumpRow::kFixSide);
        const QRect fix = row.fixButtonRect();
        EXPECT_EQ(fix.size(), QSize(VoiceJumpRow::kFixSide, VoiceJumpRow::kFixSide));
        testing::click(&row, fix.center());
        testing::click(&row, QPointF(6, row.height() / 2.0));  // the arrow
        EXPECT_EQ(fixes, 1);
        EXPECT_TRUE(hasInk(shot(row, mode, "jump-fix"), Theme(mode).background));

        // A long title stops at the row's limit.
        model.setResultTitle(QString(300, QChar('w')));
        // The Fix button is still offered here, so the limit of 380 includes it.
        EXPECT_EQ(row.sizeHint().width(), VoiceJumpRow::kMaxWidth);
    }
}

TEST(VoiceOutcomeRowsTest, CorrectionRowShowsTypingAndItsMatch) {
    VoiceModel model;
    model.setPrompt("Heard “sfari” · type the target");
    VoiceCorrectionRow row(model);
    const int waiting = row.sizeHint().width();  // "…"
    model.setText("saf");
    const int typed = row.sizeHint().width();
    model.setResultTitle("Safari");
    EXPECT_GT(row.sizeHint().width(), typed);
    // Only a difference is expected, as the font decides which of the two is wider.
    EXPECT_NE(waiting, typed);
    EXPECT_TRUE(
        hasInk(shot(row, AppTheme::brand, "correction"), Theme(AppTheme::brand).background));
}

}  // namespace
}  // namespace skimbolt
