/*
 * Checks two ways of getting from text to an existing local file: an item's name joined to its
 * folder, and the first usable entry of a copied file list. Both tests run tables of cases against
 * a small tree of real files, which the fixture makes anew for each test in a temporary directory
 * that is removed afterwards.
 */
#include "platform/accessible_tree.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/selection_copier.h"

namespace skimbolt {
namespace {

class FileNamesTest : public ::testing::Test {
protected:
    // Creating "docs/sub" creates "docs" too. The files stay empty, as the tests need only their
    // existence, and "outside.txt" lies beside "docs" to serve as the target that "../outside.txt"
    // would reach.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath("docs/sub"));
        for (const char* name : {"docs/a b.txt", "docs/sub/inner.txt", "outside.txt"}) {
            QFile f(dir.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }
    // Compares plain paths rather than URLs, and keeps "no file" distinct from an empty path.
    std::optional<QString> local(const std::optional<QUrl>& url) {
        if (!url) return std::nullopt;
        return url->toLocalFile();
    }
    QTemporaryDir dir;
};

TEST_F(FileNamesTest, AnItemNamesAnExistingEntryOfItsFolderOnly) {
    const QString docs = dir.filePath("docs");
    // The absolute name succeeds although it lies outside the folder, while "sub/inner.txt" fails
    // although it exists: a relative name must be a single entry. The last two rows show that an
    // empty or relative folder gives nothing.
    const struct {
        QString folder, name;
        std::optional<QString> file;
    } cases[] = {
        {docs, "a b.txt", docs + "/a b.txt"},
        {docs, "sub", docs + "/sub"},
        {docs, dir.filePath("outside.txt"), dir.filePath("outside.txt")},
        {docs, "missing.txt", std::nullopt},
        {docs, "sub/inner.txt", std::nullopt},
        {docs, "../outside.txt", std::nullopt},
        {docs, "..", std::nullopt},
        {docs, "  ", std::nullopt},
        {"", "a b.txt", std::nullopt},
        {"docs", "a b.txt", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(local(AccessibleTree::fileInFolder(c.folder, c.name)), c.file)
            << c.folder.toStdString() << " + " << c.name.toStdString();
}

TEST_F(FileNamesTest, TheFirstExistingLocalFileOfACopiedList) {
    // Full encoding writes the space in "a b.txt" as %20, so the expected path comes out only if
    // the list's entries are decoded.
    const QString a =
        QUrl::fromLocalFile(dir.filePath("docs/a b.txt")).toString(QUrl::FullyEncoded);
    const QString out =
        QUrl::fromLocalFile(dir.filePath("outside.txt")).toString(QUrl::FullyEncoded);
    // Comments, a leading "copy" line and missing files are passed over. A file URL counts as
    // local with no host or with "localhost", but not with another host.
    const struct {
        QByteArray list;
        std::optional<QString> file;
    } cases[] = {
        {(a + "\r\n" + out + "\r\n").toUtf8(), dir.filePath("docs/a b.txt")},
        {("# comment\r\nfile:///no/such/file\r\n" + out).toUtf8(), dir.filePath("outside.txt")},
        {("copy\n" + a).toUtf8(), dir.filePath("docs/a b.txt")},
        // As GTK hands it over: the C string's NUL at its end.
        {("copy\n" + a).toUtf8() + QByteArray(1, '\0'), dir.filePath("docs/a b.txt")},
        {"https://example.com/x\n", std::nullopt},
        {("file://elsewhere" + dir.filePath("outside.txt")).toUtf8(), std::nullopt},
        {("file://localhost" + dir.filePath("outside.txt")).toUtf8(), dir.filePath("outside.txt")},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(local(SelectionCopier::firstLocalFile(c.list)), c.file) << c.list.toStdString();
}

}  // namespace
}  // namespace skimbolt
