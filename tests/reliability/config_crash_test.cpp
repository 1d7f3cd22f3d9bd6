// The configuration file survives its writer being killed at any moment: it always holds the
// old or the new content, whole, and no temporary file stays behind. SKIMBOLT_CRASH_ROUNDS sets
// the number of kills (100 by default).
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <chrono>
#include <random>
#include <thread>

#include "core/config_codec.h"
#include "core/storage_service.h"
#include "reliability/crash_configs.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

TEST(ConfigCrashTest, AKilledSaveLeavesTheOldOrTheNewFileAndNothingElse) {
    testing::TempHome home;
    const QString folder = home.configHome() + "/Skimbolt";
    const QByteArray first = ConfigCodec::encode(testing::crashConfiguration(false));
    const QByteArray second = ConfigCodec::encode(testing::crashConfiguration(true));
    ASSERT_TRUE(StorageService(folder).save(testing::crashConfiguration(false)));

    const int rounds = qEnvironmentVariableIsSet("SKIMBOLT_CRASH_ROUNDS")
                           ? qEnvironmentVariableIntValue("SKIMBOLT_CRASH_ROUNDS")
                           : 100;
    std::mt19937 random(std::random_device{}());
    int sawFirst = 0;
    for (int round = 0; round < rounds; ++round) {
        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.start(QStringLiteral(SKIMBOLT_CONFIG_WRITER), {folder});
        ASSERT_TRUE(writer.waitForReadyRead(30000)) << "round " << round;
        const long long saveMicros = std::max(1LL, writer.readLine().trimmed().toLongLong());
        // The kill's moment, somewhere within the next two saves.
        const auto delay = std::chrono::microseconds(
            std::uniform_int_distribution<long long>(0, 2 * saveMicros)(random));
        std::this_thread::sleep_for(delay);
        ::kill(pid_t(writer.processId()), SIGKILL);
        ASSERT_TRUE(writer.waitForFinished(30000));
        ASSERT_EQ(writer.exitStatus(), QProcess::CrashExit) << "round " << round;

        QFile file(folder + "/config.json");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "round " << round;
        const QByteArray bytes = file.readAll();
        ASSERT_TRUE(bytes == first || bytes == second)
            << "round " << round << ": " << bytes.size() << " bytes";
        QString error;
        ASSERT_TRUE(ConfigCodec::decode(bytes, &error)) << error.toStdString();
        // The next start tidies what the kill interrupted.
        StorageService(folder).load();
        const QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden |
                                                        QDir::System | QDir::NoDotAndDotDot);
        ASSERT_EQ(left, QStringList{"config.json"}) << "round " << round;
        if (bytes == first) ++sawFirst;
    }
    // Both contents were seen, so the kills did land at different moments.
    if (rounds >= 50) {
        EXPECT_GT(sawFirst, 0);
        EXPECT_LT(sawFirst, rounds);
    }
}

}  // namespace
}  // namespace skimbolt
