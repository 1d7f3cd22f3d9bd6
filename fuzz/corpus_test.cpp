// Every input kept under fuzz/corpus (the fuzzers' seeds and every crash they ever found) goes
// through its reader in every test run, so a crash once found stays a test.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "readers.h"
#include "support/temp_home.h"

namespace skimbolt::fuzz {
namespace {

TEST(FuzzCorpusTest, EveryKeptInputIsReadWithoutFault) {
    testing::TempHome home;  // the debug log goes there
    const struct {
        const char* folder;
        void (*read)(const uint8_t*, size_t);
    } readers[] = {{"configuration", readConfiguration},
                   {"statistics", readStatistics},
                   {"import", readImport},
                   {"devtools", readDevToolsReplies}};
    for (const auto& reader : readers) {
        const QDir folder(qEnvironmentVariable("SKIMBOLT_SOURCE_DIR") + "/fuzz/corpus/" +
                          reader.folder);
        const QStringList names = folder.entryList(QDir::Files);
        EXPECT_FALSE(names.isEmpty()) << reader.folder;
        for (const QString& name : names) {
            QFile file(folder.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
            const QByteArray input = file.readAll();
            SCOPED_TRACE(std::string(reader.folder) + "/" + name.toStdString());
            reader.read(reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size()));
        }
    }
}

}  // namespace
}  // namespace skimbolt::fuzz
