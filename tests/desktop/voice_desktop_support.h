#pragma once

// Pieces shared by the programs that speak to the real program's voice session.

#include <QString>

#include "desktop/desktop_support.h"

namespace skimbolt::testing {

// A private PulseAudio server whose null sink "mic" (16 kHz mono), remapped into the ordinary
// source "virtmic", is the default microphone: what is played into "mic" is heard. Its socket
// and state go to `runtime`, and this process's environment points at them, so every program
// started from now on uses it. False when it did not start.
bool startPrivateSoundServer(Program& pulse, const QString& runtime);

// Whether the voice pill is on screen.
bool voicePillVisible();

}  // namespace skimbolt::testing
