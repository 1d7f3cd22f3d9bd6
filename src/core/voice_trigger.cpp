/*
 * Turns the trigger into its stored text and back, with rawValue() as the single table. The
 * reverse look-up compares exactly, case included, and tries only the triggers in its list, so a
 * new one must join both.
 */
#include "core/voice_trigger.h"

namespace skimbolt {

QString rawValue(VoiceTrigger trigger) {
    switch (trigger) {
        case VoiceTrigger::command:
            return QStringLiteral("command");
        case VoiceTrigger::option:
            return QStringLiteral("option");
        case VoiceTrigger::shift:
            return QStringLiteral("shift");
        case VoiceTrigger::off:
            return QStringLiteral("off");
    }
    return QStringLiteral("command");
}

std::optional<VoiceTrigger> voiceTriggerFromRaw(const QString& raw) {
    for (const auto trigger :
         {VoiceTrigger::command, VoiceTrigger::option, VoiceTrigger::shift, VoiceTrigger::off})
        if (rawValue(trigger) == raw) return trigger;
    return std::nullopt;
}

}  // namespace skimbolt
