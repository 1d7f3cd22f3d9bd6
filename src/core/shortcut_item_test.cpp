/*
 * Checks how a path is classified, what equality and hashing of shortcuts cover, and which names
 * are asked for a tab's icon. Classification runs against real files in a temporary home, since it
 * reads the disk. The icon test replaces the lookup of installed applications with a function that
 * records its questions, so it needs no browser. A last test covers the identity of vocabulary
 * aliases.
 */
#include "core/shortcut_item.h"

#include <gtest/gtest.h>

#include <QDir>

#include "core/theme_icons.h"
#include "core/vocab_alias.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

using skimbolt::testing::TempHomeTest;
using Type = ShortcutItem::TargetType;

class DetectTest : public TempHomeTest {};

// Missing.app and firefox.desktop are never created, which shows that those suffixes decide
// without the disk. Tool.APP and Other.APP differ only in that the first exists as a folder, so
// the upper-case suffix leaves the choice to the disk.
TEST_F(DetectTest, KindOfAPath) {
    const QString root = home.path();
    QDir().mkpath(root + "/Folder");
    QDir().mkpath(root + "/Tool.APP");
    skimbolt::testing::writeFile(root + "/notes.txt", "x");
    const struct {
        QString path;
        Type type;
    } cases[] = {
        {root + "/Missing.app", Type::application},
        {root + "/firefox.desktop", Type::application},
        {root + "/Tool.APP", Type::folder},
        {root + "/Other.APP", Type::file},
        {root + "/Folder", Type::folder},
        {root + "/notes.txt", Type::file},
        {root + "/missing", Type::file},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShortcutItem::detect(c.path), c.type) << c.path.toStdString();
}

TEST(ShortcutItem, EqualityCoversEveryField) {
    ShortcutItem a;
    a.id = QUuid::createUuid();
    a.name = "Notes";
    a.targetPath = "/tmp/notes";
    a.createdAt = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
    ShortcutItem b = a;
    // The copy must be equal before single fields are changed, or the inequalities below would
    // prove nothing. Each later step starts again from `a`, so one field differs at a time.
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.sortOrder = 1;
    EXPECT_NE(a, b);
    b = a;
    b.id = QUuid::createUuid();
    EXPECT_NE(a, b);
    b = a;
    b.bookmarkData = QByteArray();
    EXPECT_NE(a, b) << "empty bytes differ from none";
    b = a;
    // The hide combination is set while the open one stays absent, so a comparison that looked
    // only at keyCombo would fail here.
    b.hideKeyCombo = KeyCombo{1, {}};
    EXPECT_NE(a, b);
}

TEST(ShortcutItem, TargetTypeRawValuesAreExact) {
    EXPECT_EQ(ShortcutItem::targetTypeFromRaw("browserTab"), Type::browserTab);
    // Case counts, and empty text is no kind; neither falls back to a default.
    EXPECT_FALSE(ShortcutItem::targetTypeFromRaw("Folder"));
    EXPECT_FALSE(ShortcutItem::targetTypeFromRaw(""));
}

// A tab's stored browser is a macOS identifier: its icon is found under the desktop's names of
// the same browser, as the opener finds the browser itself.
TEST(ShortcutItem, ATabShowsItsBrowsersIconUnderTheDesktopsName) {
    // Only compared as text; no file needs to exist at this path.
    const QString browserIcon = QStringLiteral("/icons/browser.png");
    IconThemeFinder finder(QStringLiteral("none"), {}, {});
    const struct {
        std::optional<QString> browser;
        QString installed;  // the one desktop id with an icon
        QStringList asked;
        bool browsersIcon;
    } cases[] = {
        {"com.google.Chrome",
         "google-chrome",
         {"com.google.Chrome", "chromium", "chromium-browser", "google-chrome"},
         true},
        {"com.brave.Browser", "brave-browser", {"com.brave.Browser", "brave-browser"}, true},
        {"chromium", "chromium", {"chromium"}, true},
        {"com.microsoft.edgemac",
         "google-chrome",
         {"com.microsoft.edgemac", "microsoft-edge", "microsoft-edge-stable"},
         false},
        {std::nullopt, "google-chrome", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.browser.value_or("none").toStdString());
        ShortcutItem tab;
        tab.targetType = Type::browserTab;
        tab.targetPath = "https://example.com/";
        tab.browserBundleID = c.browser;
        QStringList asked;
        // Answers for one id and notes every question, so the order and the stopping point can
        // both be checked. For com.google.Chrome the hit is the fourth id asked and the search
        // ends there; for com.microsoft.edgemac all three ids miss.
        const QString file = ShortcutItem::iconFile(tab, finder, 32, [&](const QString& id) {
            asked << id;
            return id == c.installed ? browserIcon : QString();
        });
        EXPECT_EQ(asked, c.asked);
        // In the two false cases the result comes from the fallback on the target path, whose
        // value is not checked, only that it is not the browser's picture.
        EXPECT_EQ(file == browserIcon, c.browsersIcon);
    }
}

// "Safari" and "safari" share an id but stay different values, so a change of case alone still
// counts as a change.
TEST(VocabAlias, IdentityIgnoresCaseButEqualityDoesNot) {
    const VocabAlias a{"Safari", "Firefox"};
    const VocabAlias b{"safari", "Firefox"};
    EXPECT_EQ(a.id(), b.id());
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace skimbolt
