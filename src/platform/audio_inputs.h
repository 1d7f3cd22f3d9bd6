#pragma once

#include <QString>
#include <vector>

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

}  // namespace skimbolt
