#pragma once

#include <QByteArray>
#include <array>
#include <random>

namespace skimbolt {

// A sound server that suppresses noise mutes the microphone between words: its hiss comes with
// the words and exact silence around them. After such silence the decoders' speech detection
// took the next hiss for speech, heard the words after it and was sure of none of them. Where
// exact silence cuts such a hiss off, this fills it with a hiss as loud as the microphone's
// quietest recent moments, as a telephone line's comfort noise does. Audio with no exact
// silence, or with silence after speech alone, passes unchanged.
class ComfortNoise {
public:
    // 16-bit mono samples at 16 kHz, in the order they were heard.
    QByteArray filled(const QByteArray& samples);

private:
    // The loudness of the last 5 s of audio that was not exact silence, 50 ms at a time: long
    // enough that the quietest of them is the hiss's own loudness, not a chance dip in it.
    static constexpr int kFrame = 800;
    static constexpr int kKept = 100;

    double floor() const;

    int zeroRun_ = 0;  // samples of exact silence in a row
    double frameSquares_ = 0;
    int frameSamples_ = 0;
    int frameZeros_ = 0;
    std::array<float, kKept> loudness_{};
    int kept_ = 0;
    int quietFrames_ = 0;  // of those, the last ones in a row as quiet as the quietest
    int next_ = 0;
    std::minstd_rand random_;
    std::normal_distribution<double> unit_;
};

}  // namespace skimbolt
