/*
 * Runs one table of inputs through both firstCapturable and the AddToSkimbolt slot, so the choice
 * of path and its handing on are checked together. The slot is called directly, and no bus is
 * needed.
 */
#include "app/session_services.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QUrl>

#include "support/temp_home.h"

namespace skimbolt {
namespace {

class SessionServicesTest : public testing::TempHomeTest {};

TEST_F(SessionServicesTest, OnlyTheFirstOfSeveralValidFilesIsHandedOn) {
    const QString a = home.path() + "/a.txt";
    const QString b = home.path() + "/b.txt";
    const QString docs = home.path() + "/Docs";
    testing::writeFile(a, "a");
    testing::writeFile(b, "b");
    QDir().mkpath(docs);
    const struct {
        const char* name;
        QStringList input;
        // Empty means the whole list is refused, even when it starts with a valid file as in "one
        // entry is no file".
        std::optional<QString> first;
    } cases[] = {
        {"three files", {a, b, docs}, a},
        {"a folder first", {docs, a}, docs},
        {"file URLs", {QUrl::fromLocalFile(b).toString(), a}, b},
        {"nothing", {}, std::nullopt},
        {"one entry is no file", {a, "https://example.com/"}, std::nullopt},
        {"a missing file", {home.path() + "/gone.txt"}, std::nullopt},
        {"a relative path", {"a.txt"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(firstCapturable(c.input), c.first);
        std::vector<QString> added;
        SessionServices services([&](const QString& path) { added.push_back(path); });
        services.AddToSkimbolt(c.input);
        EXPECT_EQ(added.size(), c.first ? 1u : 0u);
        // The size check above does not stop the test, so an empty vector must not be indexed
        // here.
        if (c.first && !added.empty()) {
            EXPECT_EQ(added[0], *c.first);
        }
    }
}

}  // namespace
}  // namespace skimbolt
