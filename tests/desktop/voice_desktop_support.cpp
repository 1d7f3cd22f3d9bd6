/*
 * Brings up a PulseAudio daemon in stages, where each stage needs the one before: environment,
 * daemon, answering socket, remapped source, default source. The first stage to fail gives false.
 * The pill is found by an exact title match among the visible windows.
 */
#include "desktop/voice_desktop_support.h"

#include <QDir>

namespace skimbolt::testing {

bool startPrivateSoundServer(Program& pulse, const QString& runtime) {
    QDir().mkpath(runtime);
    qputenv("PULSE_RUNTIME_PATH", runtime.toUtf8());
    qputenv("PULSE_STATE_PATH", runtime.toUtf8());
    qputenv("PULSE_SERVER", ("unix:" + runtime + "/native").toUtf8());
    pulse.process.setProcessChannelMode(QProcess::MergedChannels);
    if (!pulse.start("pulseaudio",
                     {"-n", "--daemonize=no", "--exit-idle-time=-1", "-L",
                      "module-native-protocol-unix socket=" + runtime + "/native auth-anonymous=1",
                      "-L", "module-null-sink sink_name=mic rate=16000 channels=1"}))
        return false;
    // A launched daemon may not accept clients yet. The pactl commands below need its socket, so
    // `pactl info` is repeated until it exits with 0.
    if (!waitUntil([] {
            int code = -1;
            runTool("pactl", {"info"}, &code);
            return code == 0;
        }))
        return false;
    runTool("pactl",
            {"load-module", "module-remap-source", "master=mic.monitor", "source_name=virtmic"});
    int code = -1;
    runTool("pactl", {"set-default-source", "virtmic"}, &code);
    return code == 0;
}

bool voicePillVisible() {
    return !searchWindows({"--onlyvisible", "--name", "^Skimbolt voice$"}).trimmed().isEmpty();
}

}  // namespace skimbolt::testing
