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

// Every audio device that records, in the order the sound system lists them (Qt Multimedia).
std::vector<AudioInputInfo> listAudioInputs();
// Runs `job` on the thread microphone listings run on, one after another. The thread lasts the
// program's life: the sound system's client is made on the thread that lists first and hears of
// device changes there.
void onAudioListThread(std::function<void()> job);
// Calls `changed` on the main thread each time a recording device comes or goes, until
// `context` is destroyed.
void watchAudioInputs(QObject* context, std::function<void()> changed);

}  // namespace skimbolt
