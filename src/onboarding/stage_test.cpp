#include "onboarding/stage.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QLabel>
#include <cmath>

#include "onboarding/feature_header.h"
#include "onboarding/gradient_key_cap.h"
#include "support/widget_events.h"
#include "ui/themed_label.h"

namespace skimbolt {
namespace {

// A stage with a header above it, in every theme; with SKIMBOLT_SCREENSHOTS set to a folder
// the pictures are kept there to be looked at.
TEST(StageTest, TheFrameIsASolidBorderAroundATranslucentSurface) {
    const QString folder = qEnvironmentVariable("SKIMBOLT_SCREENSHOTS");
    for (const AppTheme mode : {AppTheme::dark, AppTheme::light, AppTheme::brand}) {
        SCOPED_TRACE(rawValue(mode).toStdString());
        const Theme theme(mode);
        QWidget page;
        setEnvironmentTheme(&page, mode);
        page.setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, theme.background);
        page.setPalette(palette);
        auto* header =
            new FeatureHeader("In. And out again.", std::nullopt, {"In", "out"},
                              "Press the key to jump in,\nadd the hide key to hide.", &page);
        auto* stage = new Stage(QString("Watch"),
                                new GradientKeyCap({"Ctrl", std::nullopt, 34, false, true}), &page);
        header->setGeometry(0, 0, 480, 80);
        stage->setGeometry(24, 100, 432, 140);
        testing::showAt(&page, QSize(480, 260));
        const QImage picture = page.grab().toImage();
        // A solid 1 pt line on the frame's left edge: the same colour all the way down, unlike
        // the surface inside it and the page outside.
        const QRgb line = picture.pixel(24, 130);
        for (int y = 130; y < 210; y += 3) EXPECT_EQ(picture.pixel(24, y), line) << y;
        EXPECT_NE(picture.pixel(28, 170), line);
        EXPECT_NE(picture.pixel(20, 170), line);
        EXPECT_EQ(QColor(picture.pixel(20, 170)), theme.background);
        EXPECT_NE(stage->caption(), nullptr);
        // A content smaller than the frame sits in its middle.
        EXPECT_EQ(stage->content()->geometry().center().x(), stage->rect().center().x());
        if (!folder.isEmpty())
            picture.save(QStringLiteral("%1/blocks-%2.png").arg(folder, rawValue(mode)));
    }
    Stage bare(std::nullopt, new QLabel("x"));
    EXPECT_EQ(bare.caption(), nullptr);
}

// A caption too long for one line wraps with every line centred over the demonstration, as a
// one-line caption is.
TEST(StageTest, AWrappedCaptionIsCentred) {
    QWidget page;
    setEnvironmentTheme(&page, AppTheme::light);
    auto* stage = new Stage(QString("Double-tap Ctrl - bind it. Double-tap again - remove it."),
                            new QLabel, &page);
    stage->caption()->setWordWrap(true);
    stage->setGeometry(0, 0, 300, 120);
    testing::showAt(&page, QSize(300, 120));
    ThemedLabel* caption = stage->caption();
    ASSERT_GT(caption->heightForWidth(caption->width()), caption->sizeHint().height() / 2 * 3)
        << "the caption should wrap at this width";
    const QImage picture = caption->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const qreal ratio = picture.devicePixelRatio();
    // The ink below the first line (clear of its descenders) is the second line's.
    const int below = int(std::ceil(QFontMetricsF(caption->font()).lineSpacing() * ratio)) + 2;
    int left = picture.width(), right = -1;
    for (int y = below; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(picture.pixel(x, y)) > 0) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GE(right, 0);
    EXPECT_NEAR(left, picture.width() - 1 - right, 3 * ratio) << left << ".." << right;
}

}  // namespace
}  // namespace skimbolt
