/*
 * Feeds ComfortNoise made-up audio built from hiss, tones and exact zeros. Silence after a steady
 * hiss must be filled at that hiss's level, other audio must come back byte for byte, and the
 * result must not depend on how the stream is cut. The helpers join stretches as sample vectors
 * and convert them to and from the raw bytes that filled takes.
 */
#include "platform/linux/speech/comfort_noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace skimbolt {
namespace {

using Samples = std::vector<qint16>;

// The level is the standard deviation, and so roughly the RMS that ComfortNoise measures. A fixed
// seed repeats the same noise on each run.
Samples hiss(int count, double level, unsigned seed = 1) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, level);
    Samples out(size_t(count), 0);
    for (qint16& s : out) {
        // A microphone's hiss has no long runs of exact silence, but single zeros it has.
        s = qint16(std::lround(noise(random)));
    }
    return out;
}

Samples tone(int count, double amplitude) {
    Samples out(static_cast<size_t>(count));
    // The added 1 keeps the first sample from being zero, so a tone ends a run of silence at once.
    for (int i = 0; i < count; ++i) out[size_t(i)] = qint16(amplitude * std::sin(i * 0.1) + 1);
    return out;
}

Samples operator+(Samples a, const Samples& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

QByteArray bytes(const Samples& s) {
    return QByteArray(reinterpret_cast<const char*>(s.data()), qsizetype(s.size() * 2));
}

Samples samples(const QByteArray& b) {
    Samples out(size_t(b.size() / 2));
    std::memcpy(out.data(), b.constData(), size_t(b.size()));
    return out;
}

double rms(const Samples& s, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(to - from));
}

const Samples kSilence(9600, 0);  // 0.6 s

TEST(ComfortNoise, ExactSilenceAfterAHissIsFilledWithOneAsLoud) {
    // Hiss, a loud stretch of speech, then the microphone muted: filled at the hiss's level,
    // not the speech's, after the first 10 ms; what came before is untouched.
    const Samples before = hiss(16000, 32.8) + tone(8000, 8000) + hiss(4000, 32.8, 2);
    // The closing 4000 samples of hiss make five frames of 800, enough for the three quiet ones
    // needed; the tone before them had reset that count.
    const Samples out = samples(ComfortNoise().filled(bytes(before + kSilence)));
    ASSERT_EQ(out.size(), before.size() + kSilence.size());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), out.begin()));
    // Zeros that happen to end the hiss count towards the run, so filling may start slightly
    // before sample 160; 150 leaves room for that.
    EXPECT_EQ(rms(out, before.size(), before.size() + 150), 0.0);
    const double filled = rms(out, before.size() + 160, out.size());
    EXPECT_NEAR(20 * std::log10(filled / 32.8), 0.0, 1.0) << filled;
}

TEST(ComfortNoise, WhatHasNoHissToImitateIsLeftAsItIs) {
    const struct {
        const char* what;
        Samples audio;
    } cases[] = {
        {"silence from the start", kSilence + kSilence},
        {"only speech louder than any hiss before", tone(16000, 3000) + kSilence},
        {"silence after speech, though a hiss came before",
         hiss(16000, 32.8) + tone(8000, 3000) + kSilence},
        {"silence after a synthetic voice's quiet ending",
         hiss(16000, 32.8) + tone(8000, 3000) + hiss(1600, 32.8) + kSilence},
        {"pauses of a synthetic voice under 10 ms",
         hiss(4000, 32.8) + Samples(150, 0) + tone(1600, 3000) + Samples(160, 0) + hiss(800, 5)},
    };
    // Each case fails a different condition: no frame kept, a floor above the loudest hiss, no
    // quiet frame after the speech, only two of them (1600 samples), and runs of at most 160
    // zeros, where filling starts with the 161st.
    for (const auto& c : cases)
        EXPECT_EQ(ComfortNoise().filled(bytes(c.audio)), bytes(c.audio)) << c.what;
}

TEST(ComfortNoise, TheAudioIsFilledAlikeInWhateverPiecesItArrives) {
    // The first silence is filled from the hiss at 20. The second stays exact, as a hiss at 50 is
    // over twice that floor and never counts as quiet.
    const QByteArray whole = bytes(hiss(8000, 20) + kSilence + hiss(3000, 50) + kSilence);
    const QByteArray once = ComfortNoise().filled(whole);
    ComfortNoise pieces;
    QByteArray joined;
    // 74 bytes are 37 whole samples, which do not divide a frame of 800, so frames and runs of
    // zeros cross the cuts. Both objects start from the same default seed and draw the same noise.
    for (qsizetype at = 0; at < whole.size(); at += 74) joined += pieces.filled(whole.mid(at, 74));
    EXPECT_EQ(joined, once);
    // Without this, the comparison above would also hold if nothing had been filled at all.
    EXPECT_NE(once, whole);
}

}  // namespace
}  // namespace skimbolt
