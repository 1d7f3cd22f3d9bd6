/*
 * One instance writes text, flags and bytes and a second on the same path reads them back; a value
 * asked for as the wrong type comes back empty or false.
 */
#include "platform/linux/ini_user_defaults.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include "platform/paths.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

class IniUserDefaultsTest : public testing::TempHomeTest {};

TEST_F(IniUserDefaultsTest, ValuesReachTheFileAtOnceAndReadBackTyped) {
    IniUserDefaults writer;
    EXPECT_EQ(writer.fileName(), Paths::defaultsFile());
    // A missing key gives no text and no data, but plain false for a flag, so boolValue cannot
    // tell unset from false.
    EXPECT_FALSE(writer.string("sk.install.id"));
    EXPECT_FALSE(writer.boolValue("sk.stage.first_jump"));
    EXPECT_FALSE(writer.data("sk.challenge.v1"));

    writer.setString("sk.install.id", "0F8E6A9C-1111-4222-8333-444455556666");
    writer.setBool("sk.stage.first_jump", true);
    writer.setBool("sk.stage.onboarded", false);
    // The length keeps the bytes after the brace: 15 of JSON, a zero and 0xff. Without it the
    // literal would end at the zero.
    writer.setData("sk.challenge.v1", QByteArray("{\"joined\":true}\0\xff", 17));
    EXPECT_TRUE(QFileInfo::exists(Paths::defaultsFile()));

    const IniUserDefaults reader;  // a second process would see the same
    EXPECT_EQ(reader.string("sk.install.id"), "0F8E6A9C-1111-4222-8333-444455556666");
    EXPECT_TRUE(reader.boolValue("sk.stage.first_jump"));
    EXPECT_FALSE(reader.boolValue("sk.stage.onboarded"));
    EXPECT_FALSE(reader.boolValue("sk.install.id"));  // text is no truth value
    EXPECT_EQ(reader.data("sk.challenge.v1"), QByteArray("{\"joined\":true}\0\xff", 17));
    EXPECT_FALSE(reader.string("sk.challenge.v1"));

    // The reader was made before this removal and must still notice it: string() syncs before it
    // looks the key up.
    writer.remove("sk.install.id");
    EXPECT_FALSE(reader.string("sk.install.id"));
}

}  // namespace
}  // namespace skimbolt
