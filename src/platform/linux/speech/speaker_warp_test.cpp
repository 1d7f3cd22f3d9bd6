#include "platform/linux/speech/speaker_warp.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace skimbolt {
namespace {

TEST(SpeakerWarp, AWarpIsTakenOnlyWhereItMakesTheEngineSurerByTheMargin) {
    struct Case {
        const char* what;
        double current;
        std::map<double, double> confidence;
        double chosen;
    };
    const Case cases[] = {
        {"a high voice", 1.0, {{0.9, 0.57}, {1.0, 0.63}, {1.1, 0.66}, {1.2, 0.69}}, 1.2},
        {"a low voice", 1.0, {{0.9, 0.76}, {1.0, 0.70}, {1.1, 0.71}}, 0.9},
        {"gains within the margin", 1.0, {{0.9, 0.74}, {1.0, 0.70}, {1.1, 0.71}}, 1.0},
        {"back from an earlier warp", 1.2, {{1.0, 0.70}, {1.2, 0.60}}, 1.0},
        {"the warp in use was not heard", 1.15, {{1.0, 0.70}, {1.2, 0.90}}, 1.15},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(SpeakerWarp::choose(c.current, c.confidence), c.chosen) << c.what;
}

// The kept utterances are heard again after the 8th, the 16th, the 24th of a launch: each one once
// while the voice is new, ever more rarely after. Until 24 of them were heard again under every
// warp, none is taken; then all of them count, the first ones too.
TEST(SpeakerWarp, IsChosenFromAllThatWasHeardAgainOnceThereIsEnough) {
    SpeakerWarp warp;
    std::vector<int> due;
    for (int i = 1; i <= 100; ++i)
        if (warp.heard()) due.push_back(i);
    EXPECT_EQ(due, (std::vector<int>{8, 16, 24, 48, 96}));

    const auto round = [&](double low, double high) {
        warp.heardAgain(0.9, low * 8, 8);
        warp.heardAgain(1.0, 0.6 * 8, 8);
        warp.heardAgain(1.1, 0.6 * 8, 8);
        warp.heardAgain(1.2, high * 8, 8);
        return warp.chosen();
    };
    EXPECT_DOUBLE_EQ(round(0.5, 0.9), SpeakerWarp::kNone);
    EXPECT_DOUBLE_EQ(round(0.5, 0.9), SpeakerWarp::kNone);
    EXPECT_DOUBLE_EQ(round(0.9, 0.6), 1.2);  // 0.7 against 0.6, at 0.9 0.63
}

// The last 8 are kept, each at most six seconds.
TEST(RecentUtterances, TheLastAreKept) {
    RecentUtterances recent;
    for (int i = 1; i <= 40; ++i)
        recent.keep(QByteArray(i == 40 ? RecentUtterances::kLongest + 10 : 2 * i, 'x'));
    const std::vector<QByteArray> kept = recent.kept();
    ASSERT_EQ(kept.size(), RecentUtterances::kUtterances);
    EXPECT_EQ(kept.front().size(), 2 * 33);
    EXPECT_EQ(kept.back().size(), RecentUtterances::kLongest);
}

TEST(SpeakerWarp, IsKeptAcrossLaunchesAndABrokenFileCountsAsNone) {
    QTemporaryDir dir;
    const QString file = dir.filePath("state/speaker-warp");
    EXPECT_DOUBLE_EQ(SpeakerWarp(file).get(), SpeakerWarp::kNone);
    SpeakerWarp(file).put(1.1);
    EXPECT_DOUBLE_EQ(SpeakerWarp(file).get(), 1.1);
    for (const char* broken : {"half\n", "", "1.15\n", "-3\n"}) {
        QFile kept(file);
        ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
        kept.write(broken);
        kept.close();
        EXPECT_DOUBLE_EQ(SpeakerWarp(file).get(), SpeakerWarp::kNone) << broken;
    }
}

}  // namespace
}  // namespace skimbolt
