/*
 * Answers voice requests with nothing but debug log lines, and holds the process-wide slot through
 * which another voice service can take over. Callers go through VoiceService::shared(), which
 * reads the slot afresh each time, so an install or uninstall takes effect at the next call.
 */
#include "core/logging_voice_controller.h"

#include <atomic>

#include "core/debug_log.h"
#include "core/installed_service.h"
#include "core/storage_service.h"

namespace skimbolt {

LoggingVoiceController::LoggingVoiceController(StorageService& storage) : storage_(storage) {}

void LoggingVoiceController::toggle() {
    if (!storage_.load().voiceSearchOn()) {
        debugLog(QStringLiteral("voice: toggle ignored (voice search is off)"));
        return;
    }
    debugLog(QStringLiteral("voice: toggle (no voice session in this build)"));
}

void LoggingVoiceController::armGesture(VoiceTrigger trigger) {
    trigger_ = trigger;
    debugLog(QStringLiteral("voice: double-tap trigger set to %1 (no monitor in this build)")
                 .arg(rawValue(trigger)));
}

VoiceService& VoiceService::shared() {
    static LoggingVoiceController logging(StorageService::shared());
    VoiceService* voice = installedService<VoiceService>().load();
    return voice ? *voice : logging;
}

// The slot keeps a bare pointer: the installer must keep the object alive until null or another
// one is stored.
void VoiceService::setShared(VoiceService* voice) {
    installedService<VoiceService>().store(voice);
}

}  // namespace skimbolt
