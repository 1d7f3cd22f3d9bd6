/*
 * Checks how folder names become locale identifiers, which folders of a temporary model root are
 * listed, and what display names locales get. The scan runs on a folder built here, so installed
 * models have no influence.
 */
#include "platform/linux/pocketsphinx_locales.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/locale_names.h"

namespace skimbolt {
namespace {

TEST(PocketsphinxLocales, FolderNamesBecomeLocaleIdentifiers) {
    const struct {
        const char* folder;
        // The cases cover a change of letter case, a bare language, an underscore, a numeric
        // region, and names that are too long, too short or empty.
        const char* identifier;
    } cases[] = {{"en-us", "en-US"},
                 {"de", "de"},
                 {"pt_br", "pt-BR"},
                 {"es-419", "es-419"},
                 {"cmusphinx-voxforge", ""},
                 {"x", ""},
                 {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(PocketsphinxLocales::identifierForFolder(c.folder), c.identifier) << c.folder;
}

TEST(PocketsphinxLocales, ListsOnlyFoldersThatHoldAModel) {
    QTemporaryDir root;
    // The file goes one level below the locale folder, so the model is found only if the scan
    // looks into sub-folders.
    ASSERT_TRUE(QDir(root.path()).mkpath("en-us/en-us"));
    QFile model(root.path() + "/en-us/en-us/mdef");
    ASSERT_TRUE(model.open(QIODevice::WriteOnly));
    model.write("x");
    model.close();
    ASSERT_TRUE(QDir(root.path()).mkpath("fr-fr"));        // empty: no model
    ASSERT_TRUE(QDir(root.path()).mkpath("not a model"));  // no locale name
    const auto locales = PocketsphinxLocales(root.path()).supportedLocales();
    ASSERT_EQ(locales.size(), 1u);
    EXPECT_EQ(locales[0].identifier, "en-US");
    // The path is that of the outer folder, not of the inner one that holds the file.
    EXPECT_EQ(locales[0].modelFolder, root.path() + "/en-us");
    EXPECT_TRUE(PocketsphinxLocales(root.path() + "/missing").supportedLocales().empty());
}

TEST(LocaleNames, NamesComeFromTheLocaleDataOrNothing) {
    // Only the start is compared, which leaves the wording of the region open.
    EXPECT_TRUE(localeDisplayName("en-US").startsWith("English"))
        << localeDisplayName("en-US").toStdString();
    EXPECT_TRUE(localeDisplayName("de_DE").startsWith("German"));
    EXPECT_EQ(localeDisplayName(""), "");
    EXPECT_EQ(localeDisplayName("qq-ZZ"), "") << localeDisplayName("qq-ZZ").toStdString();
}

}  // namespace
}  // namespace skimbolt
