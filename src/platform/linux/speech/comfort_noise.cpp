#include "platform/linux/speech/comfort_noise.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace skimbolt {

namespace {
// Silence shorter than this is left alone: a synthetic voice's own pauses between sounds.
constexpr int kLongestKeptRun = 160;  // 10 ms
// A frame with more exact silence than this is part of the silence, not of the hiss.
constexpr int kMostZerosInHiss = 80;
// Quietest moments louder than this (50 dB below full scale) are speech, not a microphone's
// hiss: the silence is then left as it is.
constexpr double kLoudestHiss = 104.0;
// The silence cut a hiss off when the last 150 ms before it were this close to the quietest
// (6 dB); after speech, or a synthetic voice's quiet ending, it is the voice's own, or a stream
// that stopped.
constexpr double kHissSpread = 2.0;
constexpr int kLeastHissFrames = 3;
}  // namespace

double ComfortNoise::floor() const {
    if (kept_ == 0) return 0;
    return *std::min_element(loudness_.begin(), loudness_.begin() + kept_);
}

QByteArray ComfortNoise::filled(const QByteArray& samples) {
    QByteArray heard = samples;
    const qsizetype count = heard.size() / qsizetype(sizeof(qint16));
    double level = -1;  // the hiss to fill with, measured when a run first needs it
    for (qsizetype i = 0; i < count; ++i) {
        qint16 sample;
        std::memcpy(&sample, heard.constData() + i * 2, sizeof sample);
        if (sample == 0) {
            ++frameZeros_;
            if (++zeroRun_ > kLongestKeptRun) {
                if (level < 0) level = quietFrames_ >= kLeastHissFrames ? floor() : 0;
                if (level > 0 && level <= kLoudestHiss) {
                    const auto noise = qint16(std::lround(level * unit_(random_)));
                    std::memcpy(heard.data() + i * 2, &noise, sizeof noise);
                }
            }
        } else {
            zeroRun_ = 0;
        }
        frameSquares_ += double(sample) * double(sample);
        if (++frameSamples_ < kFrame) continue;
        if (frameZeros_ <= kMostZerosInHiss) {
            const double loudness = std::sqrt(frameSquares_ / kFrame);
            loudness_[size_t(next_)] = float(loudness);
            next_ = (next_ + 1) % kKept;
            kept_ = std::min(kept_ + 1, kKept);
            quietFrames_ = loudness <= floor() * kHissSpread ? quietFrames_ + 1 : 0;
            level = -1;
        }
        frameSquares_ = 0;
        frameSamples_ = 0;
        frameZeros_ = 0;
    }
    return heard;
}

}  // namespace skimbolt
