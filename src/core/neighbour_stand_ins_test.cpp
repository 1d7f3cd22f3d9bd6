// The window switcher and voice session while none is installed.
#include <gtest/gtest.h>

#include "core/app_theme.h"
#include "core/jump_recorder.h"
#include "core/storage_service.h"
#include "core/voice_service.h"
#include "support/debug_log_lines.h"
#include "support/qt_print.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

class CountingJumps : public JumpRecorder {
public:
    void recordKeyboardJump(const QString& name) override { log << "jump " + name; }
    void markUsed(const QString& feature) override { log << "used " + feature; }
    QStringList log;
};

class NeighbourStandInsTest : public testing::TempHomeTest {};

TEST_F(NeighbourStandInsTest, VoiceToggleAndTriggerReachOnlyTheInstalledSession) {
    struct Recording final : VoiceService {
        void toggle() override { log << "toggle"; }
        void armGesture(VoiceTrigger t) override { log << "arm " + rawValue(t); }
        QStringList log;
    } voice;
    // With nothing installed this toggle goes to the logging controller, as does the one after the
    // uninstall. Of three toggles the recorder must therefore see only the middle one.
    VoiceService::shared().toggle();
    VoiceService::setShared(&voice);
    VoiceService::shared().toggle();
    VoiceService::shared().armGesture(VoiceTrigger::shift);
    // The recorder lives on this test's stack, so the slot has to be emptied before the test ends,
    // or later calls would reach a destroyed object.
    VoiceService::setShared(nullptr);
    VoiceService::shared().toggle();
    EXPECT_EQ(voice.log, (QStringList{"toggle", "arm shift"}));
}

TEST_F(NeighbourStandInsTest, TriggerNames) {
    EXPECT_EQ(voiceTriggerFromRaw("command"), VoiceTrigger::command);
    EXPECT_EQ(voiceTriggerFromRaw("off"), VoiceTrigger::off);
    // Names match by exact case, and empty text gives no trigger at all, which is different from
    // the trigger named off.
    EXPECT_FALSE(voiceTriggerFromRaw("Command"));
    EXPECT_FALSE(voiceTriggerFromRaw(""));
    // Each trigger must survive the way to text and back.
    for (const auto t :
         {VoiceTrigger::command, VoiceTrigger::option, VoiceTrigger::shift, VoiceTrigger::off})
        EXPECT_EQ(voiceTriggerFromRaw(rawValue(t)), t);
    EXPECT_FALSE(appThemeFromRaw("Brand"));
    EXPECT_EQ(appThemeFromRaw("light"), AppTheme::light);
}

}  // namespace
}  // namespace skimbolt
