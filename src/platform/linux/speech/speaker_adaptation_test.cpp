/*
 * Checks the reading of model settings, the transform format, the conversion of mixture weights
 * and the use of kept transforms, each on small files made in temporary folders. No test calls
 * heard(), so sphinxtrain's tools need not be installed. Expected bytes and places are worked out
 * by hand or computed again here, to hold the file layouts fixed.
 */
#include "platform/linux/speech/speaker_adaptation.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>

namespace skimbolt {
namespace {

// The file is closed when this returns, so the settings are on disk before a test reads them. A
// failed ASSERT leaves only this helper, not the test that called it.
void writeParams(const QTemporaryDir& dir, const QByteArray& text) {
    QFile file(dir.filePath("feat.params"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

TEST(SpeakerAdaptation, TheFeatureStreamsAreReadFromTheModelsSettings) {
    struct Case {
        const char* params;
        std::vector<int> widths;
    };
    // The third case has a stream in two pieces, 4 + 9 = 13 wide. Of the empty ones, "0-12/13-25"
    // covers 26 figures of 39, and "x-25" does not begin with a number.
    const Case cases[] = {
        {"-feat 1s_c_d_dd\n-svspec 0-12/13-25/26-38\n-model ptm\n", {13, 13, 13}},
        {"-feat 1s_c_d_dd\n", {39}},
        {"-feat 1s_c_d_dd\n-svspec 0-3,4-12/13-38\n", {13, 26}},
        // Kinds a transform of this shape does not fit: left unmoved.
        {"-feat 1s_c_d_dd\n-lda feature_transform\n", {}},
        {"-feat s2_4x\n", {}},
        {"", {}},
        {"-feat 1s_c_d_dd\n-svspec 0-12/13-25\n", {}},
        {"-feat 1s_c_d_dd\n-svspec 0-12/x-25/26-38\n", {}},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so that no settings are left over from the one before.
        QTemporaryDir dir;
        writeParams(dir, c.params);
        EXPECT_EQ(featureStreams(dir.path()), c.widths) << c.params;
    }
}

TEST(SpeakerAdaptation, OnlyAWholeTransformForTheModelsStreamsIsTaken) {
    const std::vector<int> widths{2, 2};
    const QByteArray identity = identityTransform(widths);
    EXPECT_TRUE(validTransform(identity, widths));
    EXPECT_TRUE(validTransform(identityTransform({39}), {39}));
    struct Case {
        const char* what;
        QByteArray text;
    };
    // Each text breaks one rule of validTransform(). Cutting 4 bytes takes the last figure, and
    // the widths 3 and 1 add up to 4 just as 2 and 2 do, so only comparing stream by stream tells
    // them apart. "nan" is read as a number and is turned down for not being finite.
    const Case broken[] = {
        {"cut short", identity.chopped(4)},
        {"another model's streams", identityTransform({3, 1})},
        {"two classes", "2" + identity.mid(1)},
        {"a figure that is none", QByteArray(identity).replace("0 0 \n1 1", "0 nan \n1 1")},
        {"a variance scaled to nothing", QByteArray(identity).replace("0 0 \n1 1", "0 0 \n0 1")},
        {"more after it", identity + "7\n"},
        {"empty", ""},
    };
    for (const Case& c : broken) EXPECT_FALSE(validTransform(c.text, widths)) << c.what;
}

// A sendump of `features` streams, `codewords` codewords and `senones` senones whose bytes run
// 0, 1, 2 … in the file's order (stream, codeword, senone).
QByteArray sendump(quint32 features, quint32 codewords, quint32 senones) {
    QByteArray data;
    const auto number = [&](quint32 value) { data.append(reinterpret_cast<char*>(&value), 4); };
    const auto line = [&](const QByteArray& text) {
        // The length counts the zero byte added after the text, as the reader takes one byte off
        // each line.
        number(quint32(text.size() + 1));
        data += text + '\0';
    };
    line("BEGIN FILE FORMAT DESCRIPTION");
    line("cluster_count 0");
    line("feature_count " + QByteArray::number(features));
    // A length of zero ends the header; the two counts after it have no length before them.
    number(0);
    number(codewords);
    number(senones);
    // Values repeat from 0 to 6, which keeps the weights far enough from 0 to compare: byte 6 is
    // still about 0.54.
    for (quint32 i = 0; i < features * codewords * senones; ++i) data += char(i % 7);
    return data;
}

TEST(SpeakerAdaptation, MixtureWeightsAreWrittenFromTheCompressedOnesAsTheToolsReadThem) {
    QTemporaryDir dir;
    QFile in(dir.filePath("sendump"));
    ASSERT_TRUE(in.open(QIODevice::WriteOnly));
    // Three different sizes, so that a mix-up of stream, codeword and senone shows in the counts
    // or in a weight's place.
    in.write(sendump(3, 2, 5));
    in.close();
    QString error;
    ASSERT_TRUE(writeMixtureWeights(in.fileName(), dir.filePath("out"), &error))
        << error.toStdString();
    QFile out(dir.filePath("out"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QByteArray text = out.readAll();
    const qsizetype end = text.indexOf("endhdr\n");
    ASSERT_GT(end, 0);
    EXPECT_TRUE(text.startsWith("s3\n"));
    EXPECT_TRUE(text.left(end).contains("chksum0 yes"));
    const qsizetype body = end + 7;
    EXPECT_EQ(body % 4, 0) << "the figures start on a four-byte boundary";
    std::vector<quint32> words(size_t(text.size() - body) / 4);
    std::memcpy(words.data(), text.constData() + body, words.size() * 4);
    // The order mark, the four counts, 3 × 2 × 5 = 30 weights and the checksum.
    ASSERT_EQ(words.size(), 1u + 4u + 30u + 1u);
    EXPECT_EQ(words[0], 0x11223344u);
    EXPECT_EQ((std::vector<quint32>{words[1], words[2], words[3], words[4]}),
              (std::vector<quint32>{5, 3, 2, 30}));
    // Senone 4 of stream 1, codeword 0: the byte at (1 × 2 + 0) × 5 + 4 = 14.
    float weight = 0;
    // Five words come before the weights, and the weight's place among them is (4 × 3 + 1) × 2 + 0
    // = 26, so word 31 is read.
    std::memcpy(&weight, &words[5 + (4 * 3 + 1) * 2 + 0], 4);
    // 1024 is the default shift of 10, as the header made here names none. The byte is 14 % 7 = 0,
    // so the weight is 1.
    EXPECT_NEAR(weight, std::pow(1.0001, -double(14 % 7) * 1024), 1e-6);
    quint32 checksum = 0;
    // Starts after the order mark and stops before the stored sum, the same words the writer adds
    // up.
    for (size_t i = 1; i + 1 < words.size(); ++i)
        checksum = ((checksum << 20) | (checksum >> 12)) + words[i];
    EXPECT_EQ(words.back(), checksum);

    QFile cut(dir.filePath("cut"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // Three bytes fewer leave 27 weights where the counts promise 30. The sizes are compared
    // before anything is written, so no output file appears.
    cut.write(sendump(3, 2, 5).chopped(3));
    cut.close();
    EXPECT_FALSE(writeMixtureWeights(cut.fileName(), dir.filePath("cut-out"), &error));
    EXPECT_TRUE(error.contains("broken")) << error.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("cut-out")));
}

TEST(SpeakerAdaptation, AKeptTransformIsUsedOnlyWhenWholeAndForItsOwnWarp) {
    QTemporaryDir model, folder;
    writeParams(model, "-feat 1s_c_d_dd\n-svspec 0-12/13-25/26-38\n");
    // The names must have the two decimals transform() looks for, or the files would count as
    // never made.
    const auto put = [&](const char* name, const QByteArray& text) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    put("transform-1.00", identityTransform({13, 13, 13}));
    // Ten bytes less take the last four variance scales, so the third stream ends after 9 of its
    // 13.
    put("transform-1.20", identityTransform({13, 13, 13}).chopped(10));
    SpeakerAdaptation adaptation(folder.path());
    EXPECT_EQ(adaptation.transform(model.path(), 1.0).file, folder.filePath("transform-1.00"));
    EXPECT_TRUE(adaptation.transform(model.path(), 1.2).file.isEmpty()) << "a broken one";
    EXPECT_TRUE(adaptation.transform(model.path(), 1.1).file.isEmpty()) << "none made";
    // Nothing was lost: the broken file stays for the next estimate to replace.
    EXPECT_TRUE(QFile::exists(folder.filePath("transform-1.20")));
    // Written into the same folder from the model's settings, and read back here because only its
    // path is returned.
    const QString identity = adaptation.identity(model.path());
    QFile file(identity);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(validTransform(file.readAll(), {13, 13, 13}));
}

}  // namespace
}  // namespace skimbolt
