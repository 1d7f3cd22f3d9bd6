#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

#include "platform/process_control.h"

class QLocalServer;
class QLocalSocket;

namespace skimbolt {

// Keeps one running copy of the program per user. The running copy holds a lock and listens
// on a local socket in an owner-only folder of $XDG_RUNTIME_DIR; a newly started copy asks it
// to quit and takes over, and command-line requests (--capture, --toggle-popover) reach it
// through the same socket.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kGracePeriod{2000};

    enum class Outcome {
        alone,       // nobody else was running
        replaced,    // the other copy quit when asked
        forced,      // the other copy was killed after the grace period
        stillThere,  // the other copy neither quit nor could be killed: we do not listen
        unguarded,   // the folder is unsafe or unusable: we run without the guard
    };

    // `folder` is created owner-only when missing and refused when another user owns it. Its
    // parent, unless it is $XDG_RUNTIME_DIR, must be a private folder of this user (made so when
    // missing); when it is not, a private one beside it ("<parent>-XXXXXX") takes its place.
    SingleInstance(QString folder, ProcessControl& processes, QObject* parent = nullptr);
    ~SingleInstance() override;

    // <runtime dir>/skimbolt-<uid>, the runtime folder made private as the constructor says.
    static QString defaultFolder();

    // Ends any other running copy (asks, waits up to the grace period, then kills it when it
    // is still the same process of this user running this program), then takes the lock and
    // listens. Blocks until done.
    Outcome takeOver();
    bool isListening() const;
    // After `stillThere`: the process number of the copy that stays, 0 when unknown.
    pid_t otherPid() const { return otherPid_; }

    // How long a request waits for a copy that holds the lock but does not answer (one that is
    // starting or being replaced answers well within it).
    static constexpr std::chrono::milliseconds kForwardTimeout{10000};
    enum class Forwarded {
        noInstance,  // nobody runs: start a copy
        accepted,
        refused,
        unanswered,  // a copy holds the lock but took no request within the timeout
    };
    // Hands one request to the running copy.
    static Forwarded forwardCapture(const QString& folder, const QString& path,
                                    std::chrono::milliseconds timeout = kForwardTimeout);
    static Forwarded forwardTogglePopover(const QString& folder,
                                          std::chrono::milliseconds timeout = kForwardTimeout);

    // Whether a running copy holds the lock in `folder`: nothing when none does, else the
    // process number it wrote there (0 when unknown).
    static std::optional<pid_t> lockHolder(const QString& folder);
    // "another Skimbolt is running (pid 42) and could not be replaced"
    static QString notReplacedText(pid_t pid);
    // That line on standard error and in the debug log.
    static void reportNotReplaced(pid_t pid);

    // Stops listening and gives the lock up (also done on destruction).
    void release();
    // The folder in use, once takeOver() has chosen it.
    const QString& folder() const { return folder_; }

Q_SIGNALS:
    void quitRequested();
    // Only absolute paths of existing local files or folders arrive here.
    void captureRequested(const QString& path);
    void togglePopoverRequested();

private:
    bool prepareFolder();
    bool tryLock();
    bool listen();
    void handleConnection(QLocalSocket* socket);
    void handleLine(const QByteArray& line);
    static Forwarded forward(const QString& folder, const QByteArray& request,
                             std::chrono::milliseconds timeout);
    std::optional<ProcessIdentity> askToQuit();

    QString folder_;
    ProcessControl& processes_;
    int lockFd_ = -1;
    pid_t otherPid_ = 0;
    std::unique_ptr<QLocalServer> server_;
};

// The path a capture request names, made clean, when it is the absolute path (or file:// URL)
// of an existing local regular file or folder; nothing otherwise (a pipe, socket or device is
// never offered on).
std::optional<QString> capturablePath(const QString& pathOrUrl);

}  // namespace skimbolt
