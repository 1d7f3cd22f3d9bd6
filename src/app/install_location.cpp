/*
 * Decides from its path whether the program runs from a misplaced copy, asks the user, and moves
 * it. The move goes through a temporary copy in the destination's own folder: copy first, then
 * swap or rename into place, then clean up, start the new copy and quit after a delay. A failure
 * before the new copy is in place returns early with the old one untouched. Running programs,
 * prompting, starting and quitting go through the Services functions, so a caller can replace each
 * of them.
 */
#include "app/install_location.h"

#include <fcntl.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QUuid>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/debug_log.h"

namespace skimbolt {

namespace {

// Swaps two existing paths in one step, so the destination is never missing.
bool exchangePaths(const QString& a, const QString& b) {
#ifdef RENAME_EXCHANGE
    return ::renameat2(AT_FDCWD, QFile::encodeName(a).constData(), AT_FDCWD,
                       QFile::encodeName(b).constData(), RENAME_EXCHANGE) == 0;
#else
    (void)a;
    (void)b;
    // The caller logs the text of errno, so the fallback has to set a reason too.
    errno = ENOSYS;
    return false;
#endif
}

void removePath(const QString& path) {
    const QFileInfo info(path);
    // isDir follows links, so a link to a folder is removed as a link; removing recursively would
    // reach into the folder it points at. A path that does not exist is left as it is.
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

}  // namespace

InstallLocation::Misplacement InstallLocation::misplacement(const QString& programPath) {
    if (programPath.startsWith(QLatin1String("/Volumes/"))) return Misplacement::diskImage;
    if (programPath.contains(QLatin1String("/AppTranslocation/")))
        return Misplacement::translocated;
    return Misplacement::none;
}

// The clock is kept by reference and must outlive this object.
InstallLocation::InstallLocation(QString programPath, QString destination, Services services,
                                 Clock& clock)
    : programPath_(std::move(programPath)),
      destination_(std::move(destination)),
      services_(std::move(services)),
      clock_(clock) {}

void InstallLocation::checkInstallLocation() {
    const Misplacement where = misplacement(programPath_);
    if (where == Misplacement::none) return;
    debugLog("location: misplaced at " + programPath_);
    const QString information =
        where == Misplacement::diskImage ? kDiskImageText : kTranslocatedText;
    if (services_.ask && services_.ask(kMessage, information, {kMoveButton, kLaterButton}))
        moveToApplicationsAndRelaunch();
}

bool InstallLocation::moveToApplicationsAndRelaunch() {
    const QFileInfo destination(destination_);
    // Sharing the destination's folder keeps both paths on one file system, which rename and
    // exchange need. For "/Applications/Skimbolt.app" the name is
    // "/Applications/.Skimbolt.app.moving-" and 12 random hex digits, so two attempts do not
    // collide.
    const QString temporary = destination.absolutePath() + "/." + destination.fileName() +
                              ".moving-" + QUuid::createUuid().toString(QUuid::Id128).left(12);
    // -T makes the temporary path the copy itself and not a folder to copy into; "--" keeps a path
    // that begins with a dash from being read as an option.
    const RunResult result = services_.run(kCopyTool, {"-a", "-T", "--", programPath_, temporary});
    if (!result.exitStatus) {
        debugLog("location: move failed to launch ditto (" + result.error + ")");
        return false;
    }
    if (*result.exitStatus != 0) {
        debugLog(QStringLiteral("location: ditto exited %1").arg(*result.exitStatus));
        removePath(temporary);
        return false;
    }

    // Only now does the old copy go: swapped out in one step when it is a folder, replaced by
    // rename otherwise.
    bool placed = false;
    const QFileInfo old(destination_);
    // rename cannot put a folder over one that has contents, hence the exchange. A file, a link or
    // a missing destination is handled by rename alone.
    if (old.exists() && old.isDir() && !old.isSymLink()) {
        placed = exchangePaths(temporary, destination_);
    } else {
        placed = std::rename(QFile::encodeName(temporary).constData(),
                             QFile::encodeName(destination_).constData()) == 0;
    }
    if (!placed) {
        debugLog("location: move failed to replace " + destination_ + " (" +
                 QString::fromLocal8Bit(std::strerror(errno)) + ")");
        // Comes after the log line, because removing files may change errno.
        removePath(temporary);
        return false;
    }
    removePath(temporary);  // the old copy, when one was swapped out

    if (services_.start) services_.start(destination_);
    // Held in a member, as the quit happens after this method has returned.
    quitTimer_ = clock_.createTimer();
    quitTimer_->start(kQuitDelay, false, [this] {
        if (services_.quit) services_.quit();
    });
    return true;
}

InstallLocation::Services InstallLocation::systemServices() {
    Services services;
    services.run = [](const QString& program, const QStringList& arguments) {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(program, arguments);
        if (!process.waitForStarted()) return RunResult{std::nullopt, process.errorString()};
        // No time limit: a large copy may take longer than the 30 s that Qt waits by default.
        process.waitForFinished(-1);
        // A copier that crashed did not copy, whatever its exit code says.
        if (process.exitStatus() != QProcess::NormalExit)
            return RunResult{process.exitCode() != 0 ? process.exitCode() : 1,
                             process.errorString()};
        return RunResult{process.exitCode(), {}};
    };
    services.ask = [](const QString& message, const QString& information,
                      const QStringList& buttons) {
        QMessageBox box;
        box.setIcon(QMessageBox::Information);
        box.setText(message);
        box.setInformativeText(information);
        box.setTextFormat(Qt::PlainText);
        QPushButton* first = box.addButton(buttons.value(0), QMessageBox::AcceptRole);
        box.addButton(buttons.value(1), QMessageBox::RejectRole);
        box.setDefaultButton(first);
        box.exec();
        // Closing the box without choosing counts as the second button, so nothing is moved.
        return box.clickedButton() == first;
    };
    // Detached, so that the new copy lives on when this process quits.
    services.start = [](const QString& program) { return QProcess::startDetached(program, {}); };
    services.quit = [] { QCoreApplication::quit(); };
    return services;
}

}  // namespace skimbolt
