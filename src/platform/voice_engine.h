#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "platform/audio_inputs.h"
#include "platform/speech_recognition.h"

class QObject;

namespace skimbolt {

class Clock;

// The speech decoders and the microphone link pocketsphinx, its numeric libraries and
// PulseAudio's client: libraries that cost every start load time and resident memory. They
// live in a module beside the executable, loaded by the first use of voice or of the audio
// inputs. The module's one C entry point returns this table.
struct VoiceEngine {
    int version = 0;
    std::unique_ptr<SpeechRecognizers> (*makeRecognizers)(Clock& clock) = nullptr;
    std::unique_ptr<AudioCapture> (*makeAudioCapture)() = nullptr;
    AudioInputListing (*audioInputs)() = nullptr;
    void (*watchAudioInputs)(QObject* context, std::function<void()> changed) = nullptr;
};

// Raised whenever the table changes shape: a module of another build is refused.
inline constexpr int kVoiceEngineVersion = 2;
inline constexpr char kVoiceEngineEntry[] = "skimbolt_voice_engine";
inline constexpr char kVoiceEngineFileName[] = "libskimbolt_voice_engine.so";

// The module beside the running executable, loaded on the first call (main thread); null when
// it is missing or does not load, with the reason in `error`. Later calls give the same result.
const VoiceEngine* voiceEngine(QString* error = nullptr);

}  // namespace skimbolt
