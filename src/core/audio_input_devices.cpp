/*
 * Turns the raw audio input listing into the devices offered for recording, and answers either on
 * the calling thread or by way of the audio-list thread and then the main thread. A listing comes
 * from the replaceable source when one is set, otherwise from the platform, and devicesFrom
 * filters both kinds alike. The source slot is the one piece of shared state, and it is read and
 * written under a single lock.
 */
#include "core/audio_input_devices.h"

#include <QHashFunctions>
#include <mutex>

#include "platform/main_thread.h"

namespace skimbolt {

namespace AudioInputDevices {

namespace {

std::mutex& sourceLock() {
    static std::mutex lock;
    return lock;
}

std::function<std::vector<AudioInputInfo>()>& sourceSlot() {
    static std::function<std::vector<AudioInputInfo>()> source;
    return source;
}

// FNV-1a over the uid's UTF-8 bytes: the same device keeps its number across listings.
uint32_t idOf(const QString& uid) {
    uint32_t hash = 2166136261u;
    for (const char byte : uid.toUtf8()) {
        // The cast keeps bytes above 127 from being sign-extended where char is signed, which
        // would change the hash.
        hash ^= uint8_t(byte);
        hash *= 16777619u;
    }
    return hash;
}

}  // namespace

std::vector<Device> devicesFrom(const std::vector<AudioInputInfo>& listing) {
    std::vector<Device> devices;
    for (const AudioInputInfo& info : listing) {
        if (info.inputChannels <= 0 || info.uid.isEmpty() || info.name.isEmpty()) continue;
        devices.push_back(Device{idOf(info.uid), info.uid, info.name});
    }
    return devices;
}

std::vector<Device> inputDevices() {
    std::function<std::vector<AudioInputInfo>()> source;
    {
        std::lock_guard guard(sourceLock());
        // The source is copied out and called after the lock is released: a source that itself
        // called setSource would otherwise deadlock.
        source = sourceSlot();
    }
    return devicesFrom(source ? source() : listAudioInputs());
}

std::optional<Device> device(const QString& uid) {
    if (uid.isEmpty()) return std::nullopt;
    for (const Device& candidate : inputDevices())
        if (candidate.uid == uid) return candidate;
    return std::nullopt;
}

void inputDevicesLater(std::function<void(std::vector<Device>)> answer) {
    onAudioListThread([answer = std::move(answer)]() mutable {
        // The capture initialiser lists the devices here, on the audio-list thread; the main
        // thread just delivers them.
        onMain([answer = std::move(answer), devices = inputDevices()]() mutable {
            answer(std::move(devices));
        });
    });
}

void listingLater(std::function<void(Listing)> answer) {
    onAudioListThread([answer = std::move(answer)]() mutable {
        std::function<std::vector<AudioInputInfo>()> source;
        {
            std::lock_guard guard(sourceLock());
            source = sourceSlot();
        }
        Listing listing;
        // A replaced source says nothing about the sound server, so soundServerRunning keeps its
        // default of true.
        if (source) {
            listing.devices = devicesFrom(source());
        } else {
            const AudioInputListing raw = audioInputListing();
            listing = {devicesFrom(raw.inputs), raw.soundServerRunning};
        }
        onMain([answer = std::move(answer), listing = std::move(listing)]() mutable {
            answer(std::move(listing));
        });
    });
}

void setSource(std::function<std::vector<AudioInputInfo>()> source) {
    std::lock_guard guard(sourceLock());
    sourceSlot() = std::move(source);
}

}  // namespace AudioInputDevices

size_t qHash(const AudioInputDevices::Device& device, size_t seed) {
    return qHashMulti(seed, device.id, device.uid, device.name);
}

}  // namespace skimbolt
