#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/audio_inputs.h"

namespace skimbolt {

// The microphones the voice session can record from, and the one a stored identifier names.
namespace AudioInputDevices {

struct Device {
    uint32_t id = 0;  // identity for lists, derived from the uid
    QString uid;      // the value stored as the configuration's voiceInputDeviceUID
    QString name;

    bool operator==(const Device&) const = default;
};

// Devices with at least one input channel, a uid and a name, in the sound system's order.
std::vector<Device> inputDevices();
// The first input device whose uid is exactly `uid`.
std::optional<Device> device(const QString& uid);
// inputDevices() asked on a thread of its own (the first listing loads the voice module and
// starts the sound system's client), answered later on the main thread.
void inputDevicesLater(std::function<void(std::vector<Device>)> answer);

// The devices present, and whether the sound server answered: a session tells "no microphone"
// from "no sound server".
struct Listing {
    std::vector<Device> devices;
    bool soundServerRunning = true;
};
// A fresh listing asked on the audio-list thread (a sound server that restarted is found
// again), answered later on the main thread.
void listingLater(std::function<void(Listing)> answer);

// The devices a raw listing yields.
std::vector<Device> devicesFrom(const std::vector<AudioInputInfo>& listing);
// Replaces the sound system's listing (tests); an empty function restores it.
void setSource(std::function<std::vector<AudioInputInfo>()> source);

}  // namespace AudioInputDevices

size_t qHash(const AudioInputDevices::Device& device, size_t seed = 0);

}  // namespace skimbolt
