/*
 * Checks the import from both ends: whole files through read, and single key combinations through
 * sanitized. The file tests write real files under a temporary home and cover the round trip,
 * documents of the wrong kind, the exact size limit, and paths that are not regular files. The key
 * test mixes usable and unusable combinations in one record, then compares the entire result, so
 * an unwanted change elsewhere would show.
 */
#include "popover/import_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>

#include "core/config_codec.h"
#include "core/storage_service.h"
#include "platform/paths.h"
#include "support/shortcut_items.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

using testing::readFile;
using testing::writeFile;
using Flags = KeyCombo::ModifierFlags;

ShortcutItem shortcut(const QString& name, std::optional<KeyCombo> key,
                      std::optional<KeyCombo> hide = std::nullopt) {
    ShortcutItem item = testing::appShortcut(name, key, hide);
    // A fixed time, so the items do not depend on when the test runs.
    item.createdAt = QDateTime::fromSecsSinceEpoch(1780000000, Qt::UTC);
    return item;
}

class ImportFileTest : public testing::TempHomeTest {
protected:
    // The extension is in capitals, so reading must not depend on its letter case.
    QString path = home.path() + "/home/Downloads/Skimbolt-Export-2026-07-24.JSON";
};

TEST_F(ImportFileTest, ReadsAnExportWhole) {
    AppConfiguration config;
    config.shortcuts = {
        shortcut("Files", KeyCombo{3, Flags::control()}),
        shortcut("Mail", KeyCombo{46, Flags::of({Flags::control(), Flags::option()})})};
    config.themeRaw = "dark";
    config.voiceSearch = false;
    writeFile(path, ConfigCodec::encode(config));
    EXPECT_EQ(ImportFile::read(path), config);
}

TEST_F(ImportFileTest, RefusesWhatIsNotAnExport) {
    AppConfiguration config;
    config.shortcuts = {shortcut("Files", std::nullopt)};
    const QByteArray good = ConfigCodec::encode(config);
    // The wrong-type case relies on the encoder's exact spacing around the colon; if that changed,
    // replace would find nothing and the document would stay valid. The last case pads a good
    // document with blanks to 10485761 bytes, one over the limit. JSON allows trailing blanks, so
    // only the size can be the reason for refusal.
    const std::pair<const char*, QByteArray> cases[] = {
        {"not JSON", "hello"},
        {"foreign JSON", R"({"name": "something else", "version": 3})"},
        {"wrong type",
         QByteArray(good).replace("\"launchAtLogin\" : false", "\"launchAtLogin\" : \"no\"")},
        {"empty", ""},
        {"one byte too large", good + QByteArray(ImportFile::kMaxBytes + 1 - good.size(), ' ')},
    };
    for (const auto& [what, bytes] : cases) {
        writeFile(path, bytes);
        QString error;
        EXPECT_FALSE(ImportFile::read(path, &error)) << what;
        EXPECT_FALSE(error.isEmpty()) << what;
    }
    // The same padding, one byte shorter, must be accepted.
    writeFile(path, good + QByteArray(ImportFile::kMaxBytes - good.size(), ' '));
    EXPECT_TRUE(ImportFile::read(path));  // exactly at the limit
    EXPECT_FALSE(ImportFile::read(home.path() + "/missing.json"));
    // A folder or a pipe with the name of an export is refused without waiting for a writer.
    const QString pipe = home.path() + "/Skimbolt-Export-pipe.json";
    // Nobody ever opens this pipe for writing, so an ordinary blocking open would hang the test
    // instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_FALSE(ImportFile::read(pipe));
    EXPECT_FALSE(ImportFile::read(home.path() + "/home"));
}

TEST_F(ImportFileTest, ClearsOnlyTheKeysTheRecorderWouldRefuse) {
    // The first, second and fourth combinations share key 0, so only the modifiers decide between
    // them.
    const KeyCombo bareA{0, Flags()};
    const KeyCombo ctrlA{0, Flags::control()};
    const KeyCombo cmdTab{48, Flags::command()};  // kept by the desktop
    const KeyCombo oddBits{0, Flags(4 | 16)};
    const KeyCombo shiftB{11, Flags::shift()};
    AppConfiguration config;
    // "Bare" should lose its main key and keep its hide key, and "Fine" the reverse, which shows
    // that the two are judged separately.
    config.shortcuts = {shortcut("Bare", bareA, shiftB), shortcut("Fine", ctrlA, cmdTab),
                        shortcut("Odd", oddBits)};
    config.nextWindowCombo = KeyCombo{124, Flags()};
    config.prevWindowCombo = KeyCombo{53, Flags::control()};  // Escape cannot be recorded
    config.voiceCombo = KeyCombo{9, Flags::of({Flags::control(), Flags::option()})};

    const AppConfiguration clean = ImportFile::sanitized(config);
    ASSERT_EQ(clean.shortcuts.size(), 3u);
    EXPECT_EQ(clean.shortcuts[0].keyCombo, std::nullopt);
    EXPECT_EQ(clean.shortcuts[0].hideKeyCombo, shiftB);
    EXPECT_EQ(clean.shortcuts[1].keyCombo, ctrlA);
    EXPECT_EQ(clean.shortcuts[1].hideKeyCombo, std::nullopt);
    EXPECT_EQ(clean.shortcuts[2].keyCombo, std::nullopt);
    EXPECT_EQ(clean.nextWindowCombo, std::nullopt);
    EXPECT_EQ(clean.prevWindowCombo, std::nullopt);
    EXPECT_EQ(clean.voiceCombo, config.voiceCombo);
    // Nothing else is touched.
    AppConfiguration expected = config;
    expected.shortcuts[0].keyCombo.reset();
    expected.shortcuts[1].hideKeyCombo.reset();
    expected.shortcuts[2].keyCombo.reset();
    expected.nextWindowCombo.reset();
    expected.prevWindowCombo.reset();
    EXPECT_EQ(clean, expected);
    EXPECT_TRUE(readFile(Paths::debugLogFile()).contains("import: cleared the key of \"Bare\""));
}

}  // namespace
}  // namespace skimbolt
