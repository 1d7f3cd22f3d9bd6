#include "platform/linux/speech/qt_audio_capture.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <cstring>

namespace skimbolt {
namespace qt_audio_capture_test {

TEST(QtAudioCapture, ConvertsOtherFormatsToSixteenKilohertzMono) {
    // 48 kHz stereo float: left 0.5, right -0.25 → mono 0.125 at a third of the frames.
    QByteArray data;
    for (int i = 0; i < 480; ++i)
        for (float v : {0.5f, -0.25f}) data.append(reinterpret_cast<const char*>(&v), 4);
    const QByteArray out =
        QtAudioCapture::toSpeechFormat(data, 2, 48000, QtAudioCapture::SampleKind::float32);
    ASSERT_EQ(out.size(), 160 * 2);
    int16_t first;
    std::memcpy(&first, out.constData(), 2);
    EXPECT_EQ(first, 4096);
    // Full scale is clamped, never wrapped round.
    float loud = 1.5f;
    QByteArray one(reinterpret_cast<const char*>(&loud), 4);
    const QByteArray clipped =
        QtAudioCapture::toSpeechFormat(one, 1, 16000, QtAudioCapture::SampleKind::float32);
    int16_t value;
    std::memcpy(&value, clipped.constData(), 2);
    EXPECT_EQ(value, 32767);
}

}  // namespace qt_audio_capture_test
}  // namespace skimbolt
