// The entry point of the voice module (see platform/voice_engine.h). Everything else it
// uses of the program resolves against the executable, which exports its symbols.
#include "platform/linux/speech/pocketsphinx_speech.h"
#include "platform/linux/speech/pulse_audio_capture.h"
#include "platform/linux/speech/pulse_audio_inputs.h"
#include "platform/linux/speech/speaker_adaptation.h"
#include "platform/linux/speech/speaker_warp.h"
#include "platform/paths.h"
#include "platform/voice_engine.h"

// C linkage keeps the symbol's name unmangled, so it can be looked up by that plain name, and
// default visibility exports it even when the module is built with hidden symbols.
extern "C" __attribute__((visibility("default"))) const skimbolt::VoiceEngine*
skimbolt_voice_engine() {
    using namespace skimbolt;
    // Built on the first call and shared by every later one; the pointer returned stays good only
    // while the module is loaded.
    static const VoiceEngine engine{
        kVoiceEngineVersion,
        [](Clock& clock) -> std::unique_ptr<SpeechRecognizers> {
            // Each call makes its own warp and adaptation objects, so two sets of recognizers have
            // only the paths under the state folder in common.
            return std::make_unique<PocketsphinxRecognizers>(
                QString(), clock, Paths::stateHome() + QStringLiteral("/Skimbolt-cepstral-mean"),
                std::make_shared<SpeakerWarp>(Paths::stateHome() +
                                              QStringLiteral("/Skimbolt-speaker-warp")),
                std::make_shared<SpeakerAdaptation>(Paths::stateHome() +
                                                    QStringLiteral("/Skimbolt-speaker")));
        },
        []() -> std::unique_ptr<AudioCapture> { return std::make_unique<PulseAudioCapture>(); },
        &pulseAudioInputs,
        &watchPulseAudioInputs,
    };
    return &engine;
}
