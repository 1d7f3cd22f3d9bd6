#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "platform/clock.h"

namespace skimbolt {

// Notices a copy of the program that runs from a place where granted permissions do not last
// and offers to move it. On Linux the two places (a mounted disk image, a translocated copy)
// never occur, so the check stays silent there; the move itself is kept safe for any path.
class InstallLocation {
public:
    enum class Misplacement { none, diskImage, translocated };

    static inline const QString kDestination = QStringLiteral("/Applications/Skimbolt.app");
    static inline const QString kCopyTool = QStringLiteral("/bin/cp");
    static constexpr std::chrono::milliseconds kQuitDelay{600};

    static inline const QString kMessage = QStringLiteral("Move Skimbolt to Applications");
    static inline const QString kDiskImageText = QStringLiteral(
        "Skimbolt is running from the downloaded disk image. macOS forgets permissions granted "
        "from here - move it to Applications and start it there.");
    static inline const QString kTranslocatedText = QStringLiteral(
        "Skimbolt is running from a temporary macOS location, so permissions you grant won't "
        "stick. Moving it to Applications fixes this for good.");
    static inline const QString kMoveButton = QStringLiteral("Move to Applications & Relaunch");
    static inline const QString kLaterButton = QStringLiteral("Later");

    // Case-sensitive: "/Volumes/" at the start wins over "/AppTranslocation/" anywhere.
    static Misplacement misplacement(const QString& programPath);

    struct RunResult {
        std::optional<int> exitStatus;  // nothing when the program could not be started
        QString error;
    };
    // Runs a program with an argument vector (never a shell) and waits for it.
    using Runner = std::function<RunResult(const QString& program, const QStringList& arguments)>;
    // Shows the alert (message, information, buttons); true for the first button.
    using Prompt = std::function<bool(const QString& message, const QString& information,
                                      const QStringList& buttons)>;
    using Starter = std::function<bool(const QString& program)>;

    struct Services {
        Runner run;
        Prompt ask;
        Starter start;
        std::function<void()> quit;
    };

    InstallLocation(QString programPath, QString destination, Services services, Clock& clock);

    // The whole check of the launch: returns once the alert is dismissed and any copy ended.
    void checkInstallLocation();
    // Copies the program beside the destination under a temporary name, then puts it in place
    // of the old copy; the old copy is touched only after the copy succeeded. On success the
    // copy is started and the program quits 0.6 s later. False when the program stays put.
    bool moveToApplicationsAndRelaunch();

    // The real runner, prompt and starter.
    static Services systemServices();

private:
    QString programPath_;
    QString destination_;
    Services services_;
    Clock& clock_;
    std::unique_ptr<Timer> quitTimer_;
};

}  // namespace skimbolt
