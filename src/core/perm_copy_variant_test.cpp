/*
 * Runs the choice against a file-backed settings store in a temporary home. The draw is random, so
 * the tests accept either letter and then compare later reads with the first.
 */
#include "core/perm_copy_variant.h"

#include <gtest/gtest.h>

#include "platform/linux/ini_user_defaults.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

class PermCopyVariantTest : public testing::TempHomeTest {};

TEST_F(PermCopyVariantTest, StoredVariantIsKept) {
    IniUserDefaults defaults;
    // Both letters are tried, because code that ignored the stored value and returned a fixed
    // letter would still pass with one of them.
    for (const char* stored : {"a", "b"}) {
        defaults.setString("sk.permCopyVariant", stored);
        EXPECT_EQ(permCopyVariant(defaults), stored);
    }
}

TEST_F(PermCopyVariantTest, MissingOrOtherTextIsDrawnOnceAndStored) {
    IniUserDefaults defaults;
    const QString first = permCopyVariant(defaults);
    EXPECT_TRUE(first == "a" || first == "b");
    EXPECT_EQ(defaults.string("sk.permCopyVariant"), first);
    EXPECT_EQ(permCopyVariant(defaults), first);
    EXPECT_EQ(permCopyVariant(*std::make_unique<IniUserDefaults>()), first);  // from the file

    defaults.setString("sk.permCopyVariant", "c");
    const QString redrawn = permCopyVariant(defaults);
    EXPECT_TRUE(redrawn == "a" || redrawn == "b");
    EXPECT_EQ(defaults.string("sk.permCopyVariant"), redrawn);
}

}  // namespace
}  // namespace skimbolt
