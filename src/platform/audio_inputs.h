#pragma once

#include <QString>
#include <functional>
#include <vector>

class QObject;

namespace skimbolt {

// One audio device as the desktop's sound system lists it.
struct AudioInputInfo {
    QString uid;            // persistent identifier
    QString name;           // display name
    int inputChannels = 0;  // the most input channels it offers, 0 for none

    bool operator==(const AudioInputInfo&) const = default;
};

// A listing of the recording devices, and whether the sound server answered at all.
struct AudioInputListing {
    std::vector<AudioInputInfo> inputs;
    bool soundServerRunning = true;
};

// Every audio device that records, in the order the sound system (PulseAudio) lists them;
// monitors of outputs are not microphones and are left out.
std::vector<AudioInputInfo> listAudioInputs();
// The same with whether the sound server answered: no microphone and no sound server are told
// apart. Waits for the sound server: never on the main thread.
AudioInputListing audioInputListing();
// Runs `job` on the thread microphone listings run on, one after another. The thread lasts the
// program's life.
void onAudioListThread(std::function<void()> job);
// Calls `changed` on the main thread each time a recording device comes or goes, until
// `context` is destroyed.
void watchAudioInputs(QObject* context, std::function<void()> changed);

}  // namespace skimbolt
