#include "platform/linux/speech/pulse_audio_inputs.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>

#include "support/fake_service.h"
#include "support/missing_program.h"

namespace skimbolt {
namespace pulse_audio_inputs_test {

// `program`'s exit code, what it prints left unread.
int quietly(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForFinished() && process.exitStatus() == QProcess::NormalExit
               ? process.exitCode()
               : -1;
}

// A private sound server of this test's own, at an address only this process is given.
class PrivateSoundServer {
public:
    PrivateSoundServer() {
        socket_ = dir_.filePath("native");
        qputenv("PULSE_RUNTIME_PATH", dir_.path().toUtf8());
        qputenv("PULSE_STATE_PATH", dir_.path().toUtf8());
        qputenv("PULSE_SERVER", ("unix:" + socket_).toUtf8());
    }
    ~PrivateSoundServer() {
        stop();
        for (const char* name : {"PULSE_RUNTIME_PATH", "PULSE_STATE_PATH", "PULSE_SERVER"})
            qunsetenv(name);
    }

    bool start() {
        server_.start("pulseaudio",
                      {"-n", "--daemonize=no", "--exit-idle-time=-1", "-L",
                       "module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1", "-L",
                       "module-null-sink sink_name=out"});
        return server_.waitForStarted() &&
               testing::processEventsUntil([] { return quietly("pactl", {"info"}) == 0; });
    }
    void stop() {
        if (server_.state() == QProcess::NotRunning) return;
        server_.terminate();
        server_.waitForFinished();
    }

private:
    QTemporaryDir dir_;
    QString socket_;
    QProcess server_;
};

// Each listing asks the server afresh: a microphone that came, the server gone, the server back.
// The watch hears of each.
TEST(PulseAudioInputs, ListingAndWatchFollowTheServerAndItsSources) {
    if (QStandardPaths::findExecutable("pulseaudio").isEmpty() ||
        QStandardPaths::findExecutable("pactl").isEmpty())
        SKIMBOLT_SKIP_FOR_MISSING("pulseaudio and pactl are not installed");
    PrivateSoundServer server;
    ASSERT_TRUE(server.start());
    AudioInputListing listing = pulseAudioInputs();
    EXPECT_TRUE(listing.soundServerRunning);
    EXPECT_TRUE(listing.inputs.empty()) << "an output's monitor is no microphone";

    auto context = std::make_unique<QObject>();
    int changes = 0;
    watchPulseAudioInputs(context.get(), [&] { ++changes; });
    // The watch hears a change made once it is connected; one made before may be missed, so
    // microphones come until one is heard of.
    int added = 0;
    ASSERT_TRUE(testing::processEventsUntil([&] {
        quietly("pactl", {"load-module", "module-remap-source", "master=out.monitor",
                          QStringLiteral("source_name=mic%1").arg(added++),
                          "source_properties=device.description=Mic"});
        return testing::processEventsUntil([&] { return changes > 0; },
                                           std::chrono::milliseconds(500));
    }));
    listing = pulseAudioInputs();
    ASSERT_EQ(int(listing.inputs.size()), added);
    EXPECT_EQ(listing.inputs[0].uid, "mic0");
    EXPECT_EQ(listing.inputs[0].name, "Mic");
    EXPECT_GT(listing.inputs[0].inputChannels, 0);

    changes = 0;
    server.stop();
    EXPECT_TRUE(testing::processEventsUntil([&] { return changes > 0; }));
    listing = pulseAudioInputs();
    EXPECT_FALSE(listing.soundServerRunning);
    EXPECT_TRUE(listing.inputs.empty());

    changes = 0;
    ASSERT_TRUE(server.start());
    EXPECT_TRUE(testing::processEventsUntil([&] { return changes > 0; }));
    EXPECT_TRUE(pulseAudioInputs().soundServerRunning);
}

}  // namespace pulse_audio_inputs_test
}  // namespace skimbolt
