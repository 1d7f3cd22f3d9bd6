/*
 * Builds a model folder piece by piece in a temporary directory and checks that it counts as
 * loadable once the acoustic files and a dictionary are there, and no longer when one of them is
 * emptied.
 */
#include "platform/linux/system_permission_probes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace skimbolt {
namespace {

void write(const QString& path, const QByteArray& bytes) {
    // QFile does not create missing parent folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(SpeechModelTest, AModelLoadsOnlyWithItsAcousticFilesAndADictionary) {
    QTemporaryDir root;
    const QString model = root.filePath("en-us");
    EXPECT_FALSE(speechModelLoads(model)) << "missing folder";

    for (const char* name : {"mdef", "means", "variances", "transition_matrices"})
        write(model + "/en-us/" + name, "x");
    EXPECT_FALSE(speechModelLoads(model)) << "no dictionary";

    // One level above the acoustic files: the two need not share a folder.
    write(model + "/cmudict-en-us.dict", "hello HH AH L OW\n");
    EXPECT_TRUE(speechModelLoads(model));

    write(model + "/en-us/means", "");
    EXPECT_FALSE(speechModelLoads(model)) << "an empty acoustic file";
}

}  // namespace
}  // namespace skimbolt
