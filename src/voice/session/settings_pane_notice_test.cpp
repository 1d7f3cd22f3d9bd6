#include "voice/session/settings_pane_notice.h"

#include <gtest/gtest.h>

#include "support/debug_log_lines.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

using testing::debugLogMessages;

TEST(SettingsPaneNotice, SaysWhatToDoOncePerPaneInTheLogAndAtTheTray) {
    testing::TempHome home;
    SettingsPaneNotice notice;
    // Without a tray only the log tells, and that counts as telling.
    notice.tell("Microphone");
    QStringList shown;
    notice.setTrayMessage(
        [&](const QString& title, const QString& body) { shown << title + ": " + body; });
    notice.tell("Microphone");
    notice.tell("Speech Recognition");
    notice.tell("Speech Recognition");

    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("Speech model missing: "));
    EXPECT_TRUE(shown[0].contains("sudo apt install pocketsphinx-en-us")) << shown[0].toStdString();
    const QStringList logged = debugLogMessages("voice: no ");
    ASSERT_EQ(logged.size(), 2) << logged.join('\n').toStdString();
    EXPECT_TRUE(logged[0].startsWith("voice: no Microphone settings pane on this desktop - "));
    EXPECT_TRUE(logged[0].contains("needs a microphone"));
    EXPECT_TRUE(logged[1].contains("pocketsphinx-en-us"));
}

}  // namespace
}  // namespace skimbolt
