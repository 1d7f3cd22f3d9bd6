#pragma once

#include <QString>
#include <optional>

namespace skimbolt {

// The modifier key whose double tap toggles the voice session.
enum class VoiceTrigger { command, option, shift, off };

QString rawValue(VoiceTrigger trigger);
// "command", "option", "shift" or "off"; any other text gives nothing (callers use command).
std::optional<VoiceTrigger> voiceTriggerFromRaw(const QString& raw);

}  // namespace skimbolt
