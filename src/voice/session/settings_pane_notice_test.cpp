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

// A refusal because the program's own voice module did not load is not mended by any package:
// the advice says to reinstall, once, whichever pane the refusal names.
TEST(SettingsPaneNotice, WithoutTheVoiceModuleAdvisesReinstallingOnce) {
    testing::TempHome home;
    SettingsPaneNotice notice([] { return false; });
    QStringList shown;
    notice.setTrayMessage(
        [&](const QString& title, const QString& body) { shown << title + ": " + body; });
    notice.tell("Speech Recognition");
    notice.tell("Speech Recognition");
    notice.tell("Microphone");

    ASSERT_EQ(shown.size(), 1) << shown.join('\n').toStdString();
    EXPECT_TRUE(shown[0].startsWith("Voice search unavailable: ")) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains("Reinstall Skimbolt")) << shown[0].toStdString();
    EXPECT_FALSE(shown[0].contains("pocketsphinx")) << shown[0].toStdString();
    EXPECT_TRUE(debugLogMessages("voice: no ").isEmpty());
    const QStringList logged = debugLogMessages("voice: the voice module is missing - ");
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].contains("Reinstall Skimbolt"));
}

}  // namespace
}  // namespace skimbolt
