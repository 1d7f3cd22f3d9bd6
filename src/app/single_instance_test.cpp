/*
 * Runs two guards inside one test process: OtherCopy plays the copy that already runs, on a thread
 * with its own event loop, while the test thread plays the newcomer, whose takeOver() blocks it.
 * Both meet through the real lock and socket files, but the newcomer gets FakeProcesses instead of
 * the system's process control, so waiting and killing are scripted. Its onWait and onKill
 * callbacks are the points at which a test lets the other copy react or leave while takeOver() is
 * still running. The later tests stand apart from this pair: they check which paths may be
 * captured, how file names are decoded, and the real process control against a child process.
 */
#include "app/single_instance.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QUrl>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "core/regular_file.h"
#include "support/debug_log_lines.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

using testing::TempHomeTest;
using namespace std::chrono_literals;

// Scripted process control: the "other copy" in these tests is a SingleInstance on a thread of
// this process, so its process number is ours.
class FakeProcesses final : public ProcessControl {
public:
    // Any number asked about gets the fields of `other` with that number filled in, so the pid of
    // 0 stored there never shows. Once `gone` is set the answer is empty, as for a process that
    // has ended.
    std::optional<ProcessIdentity> identity(pid_t pid) const override {
        if (gone) return std::nullopt;
        ProcessIdentity id = other;
        id.pid = pid;
        return id;
    }
    ProcessIdentity self() const override { return me; }
    // Does not sleep: it notes the timeout and runs the callback first, because the callback may
    // set `gone`, which is then the answer. With no callback set, the other copy counts as still
    // running.
    bool waitForExit(pid_t, std::chrono::milliseconds timeout) override {
        waits.push_back(timeout);
        if (onWait) onWait();
        return gone;
    }
    // Compares nothing itself, so a test that expects no kill proves that the caller checked the
    // identity before it came here. The callback runs before the return, which lets the other copy
    // drop its lock before takeOver() goes on.
    bool killIfSame(const ProcessIdentity& expected) override {
        killed.push_back(expected);
        if (onKill) onKill();
        gone = true;
        return true;
    }

    // `me` and `other` agree in user and program and differ in start time, so by default the other
    // copy is one that may be killed. Tests change single fields of `other` to break that match.
    ProcessIdentity me{::getpid(), ::getuid(), "/opt/skimbolt/bin/skimbolt", 100};
    ProcessIdentity other{0, ::getuid(), "/opt/skimbolt/bin/skimbolt", 50};
    // Shared state of the three methods above: set by a kill or by a test's onWait, and read by
    // identity() and waitForExit().
    bool gone = false;
    std::function<void()> onWait;
    std::function<void()> onKill;
    std::vector<std::chrono::milliseconds> waits;
    std::vector<ProcessIdentity> killed;
};

// A running copy on its own thread with its own event loop, as another process would be.
class OtherCopy {
public:
    // The guard is made inside the other thread, so that its socket events are served by that
    // thread's loop and go on while the test thread is blocked in takeOver(). The call blocks
    // until the lambda is done, so listening() has its final value once the constructor returns.
    OtherCopy(const QString& folder, bool quitsWhenAsked) {
        thread_.start();
        QMetaObject::invokeMethod(
            context_(),
            [this, folder, quitsWhenAsked] {
                instance_ = new SingleInstance(folder, ProcessControl::system());
                // False when this copy found somebody else or could not use the folder; tests
                // assert it first, since the rest would mean nothing without a running copy.
                listening_ = instance_->takeOver() == SingleInstance::Outcome::alone;
                // Connected without a receiver object, so the lambda runs directly in the thread
                // that emits, which is the other one. Whatever the test thread reads as well is
                // therefore guarded by the mutex or atomic.
                QObject::connect(instance_, &SingleInstance::quitRequested, [this, quitsWhenAsked] {
                    // The release comes before the count goes up. A test woken by
                    // waitForQuitRequest() may then rely on the lock being free; the other way
                    // round, the newcomer could try the lock too early.
                    if (quitsWhenAsked) instance_->release();
                    std::lock_guard lock(mutex_);
                    quitRequests_++;
                    changed_.notify_all();
                });
                QObject::connect(instance_, &SingleInstance::captureRequested,
                                 [this](const QString& path) {
                                     std::lock_guard lock(mutex_);
                                     captures_.push_back(path);
                                 });
                QObject::connect(instance_, &SingleInstance::togglePopoverRequested,
                                 [this] { toggles_++; });
            },
            Qt::BlockingQueuedConnection);
    }
    ~OtherCopy() { exit(); }

    // What a process exit does: the socket closes and the lock is given up.
    void exit() {
        // Makes a second call harmless: tests end the copy by hand and the destructor calls this
        // again.
        if (!thread_.isRunning()) return;
        // The guard is deleted in the thread it lives in, and before quit(), because the blocking
        // call needs a running loop to be carried out.
        QMetaObject::invokeMethod(
            context_(), [this] { delete instance_; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }

    bool listening() const { return listening_; }
    int quitRequests() {
        std::lock_guard lock(mutex_);
        return quitRequests_;
    }
    // The request travels through the other thread's event loop; a bound keeps a broken
    // build from hanging.
    bool waitForQuitRequest() {
        // The condition is checked before sleeping, so a request that came earlier returns at
        // once, also after exit(). False means that ten seconds passed without one.
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10),
                                 [this] { return quitRequests_ > 0; });
    }
    int toggles() const { return toggles_; }
    std::vector<QString> captures() {
        std::lock_guard lock(mutex_);
        return captures_;
    }
    // Gives the other thread time to take a request that was already acknowledged.
    void settle() {
        // The empty call queues behind the events already posted to that thread and returns once
        // the loop has reached it.
        QMetaObject::invokeMethod(
            context_(), [] {}, Qt::BlockingQueuedConnection);
    }

private:
    QObject* context_() {
        // The first call comes from the constructor on the test thread, which is also the thread
        // that has to hand the object over with moveToThread(). Later calls find it made and only
        // pass it on.
        if (!context) {
            context = new QObject;
            context->moveToThread(&thread_);
        }
        return context;
    }

    QThread thread_;
    QObject* context = nullptr;
    SingleInstance* instance_ = nullptr;
    // Needs no lock: it is written once, inside the constructor's blocking call, and only read
    // after that.
    bool listening_ = false;
    int quitRequests_ = 0;
    std::condition_variable changed_;
    std::atomic<int> toggles_{0};
    std::mutex mutex_;
    std::vector<QString> captures_;
};

class SingleInstanceTest : public TempHomeTest {
protected:
    QString folder() const { return SingleInstance::defaultFolder(); }
    FakeProcesses processes;
};

TEST_F(SingleInstanceTest, FirstCopyIsAloneInAnOwnerOnlyFolder) {
    SingleInstance instance(folder(), processes);
    EXPECT_EQ(instance.takeOver(), SingleInstance::Outcome::alone);
    EXPECT_TRUE(instance.isListening());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // No wait was recorded, so takeOver() did not deal with any other copy on its way to `alone`.
    EXPECT_TRUE(processes.waits.empty());
}

TEST_F(SingleInstanceTest, AWideOpenFolderIsMadePrivateAgain) {
    // mkdir() applies the umask to the mode, so the chmod() that follows is what really opens the
    // folder to everyone.
    ASSERT_EQ(::mkdir(QFile::encodeName(folder()).constData(), 0777), 0);
    ::chmod(QFile::encodeName(folder()).constData(), 0777);
    SingleInstance instance(folder(), processes);
    EXPECT_EQ(instance.takeOver(), SingleInstance::Outcome::alone);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(SingleInstanceTest, ASymlinkInPlaceOfTheFolderIsRefused) {
    // The target is a folder this user has just made, so the link itself is the reason for the
    // refusal, not the owner behind it.
    const QString elsewhere = home.path() + "/elsewhere";
    QDir().mkpath(elsewhere);
    ASSERT_TRUE(QFile::link(elsewhere, folder()));
    SingleInstance instance(folder(), processes);
    EXPECT_EQ(instance.takeOver(), SingleInstance::Outcome::unguarded);
    EXPECT_FALSE(instance.isListening());
    // The refusal has to come before anything is written: a lock file here would have been made
    // through the link.
    EXPECT_FALSE(QFile::exists(elsewhere + "/instance.lock"));
}

// Outside the session's runtime folder (the fallback under /tmp), a parent folder that another
// user made or could change is never used: its contents could be swapped under a running copy.
TEST_F(SingleInstanceTest, ASharedParentFolderIsReplacedByAPrivateOneBesideIt) {
    const QString parent = home.path() + "/shared";
    const QString inside = parent + "/skimbolt-1";
    struct Case {
        const char* name;
        mode_t mode;
        uid_t owner;
        // Whether the guard keeps this parent; when false it must move to a folder beside it.
        bool usedAsIs;
    };
    std::vector<Case> cases = {
        {"private and ours", 0700, ::geteuid(), true},
        {"open to everyone", 0777, ::geteuid(), false},
        {"readable by others", 0755, ::geteuid(), false},
    };
    // Only root can give a folder away to show one made by another user.
    if (::geteuid() == 0) cases.push_back({"another user's", 0700, 65534, false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pattern also matches the "shared-..." folders left by the round before, so each case
        // starts with neither the parent nor a replacement.
        for (const QString& made : QDir(home.path()).entryList({"shared*"}, QDir::Dirs))
            QDir(home.path() + "/" + made).removeRecursively();
        const QByteArray native = QFile::encodeName(parent);
        ASSERT_EQ(::mkdir(native.constData(), 0700), 0);
        // Set apart from mkdir() because the umask would turn 0777 into something narrower.
        ASSERT_EQ(::chmod(native.constData(), c.mode), 0);
        // A group of -1 leaves the group as it is. For the cases we own, this sets the owner the
        // folder already has.
        ASSERT_EQ(::chown(native.constData(), c.owner, gid_t(-1)), 0);
        {
            OtherCopy first(inside, /*quitsWhenAsked=*/true);
            ASSERT_TRUE(first.listening());
            // The guard holds between copies all the same: a second one finds the first.
            processes.gone = false;
            // Set anew in each round because it refers to this round's `first`. It reports the
            // other copy as gone once the quit request was handled, by which time the lock is
            // free.
            processes.onWait = [&] { processes.gone = first.waitForQuitRequest(); };
            SingleInstance second(inside, processes);
            // `replaced` rather than `alone` shows that both copies settled on the same folder,
            // even where the parent was rejected and another one took its place.
            EXPECT_EQ(second.takeOver(), SingleInstance::Outcome::replaced);
            EXPECT_EQ(first.quitRequests(), 1);
            // The path without its last part: for ".../shared/skimbolt-1" this gives ".../shared",
            // the parent that was really used.
            const QString used = QFileInfo(second.folder()).absolutePath();
            if (c.usedAsIs) {
                EXPECT_EQ(used, parent);
                continue;
            }
            ::chown(native.constData(), ::geteuid(), gid_t(-1));
            // Nothing may be left in the rejected parent, not even an empty skimbolt-1.
            EXPECT_TRUE(QDir(parent).isEmpty());
            EXPECT_TRUE(used.startsWith(parent + "-")) << used.toStdString();
            struct stat info {};
            ASSERT_EQ(::lstat(QFile::encodeName(used).constData(), &info), 0);
            // The wider mask 07777 also takes in the set-user, set-group and sticky bits, which
            // must all be off.
            EXPECT_EQ(info.st_mode & 07777, 0700u);
            EXPECT_FALSE(
                testing::debugLogMessages("instance: " + parent + " is not a private folder")
                    .isEmpty());
        }
    }
    // A link to a private folder of ours is no folder of ours: it could be pointed elsewhere.
    for (const QString& made : QDir(home.path()).entryList({"shared*"}, QDir::Dirs))
        QDir(home.path() + "/" + made).removeRecursively();
    // The target is private and ours, so being reached through a link is all that speaks against
    // it. The guard still works, as `alone` shows, but the target stays empty.
    const QString real = home.path() + "/real";
    ASSERT_EQ(::mkdir(QFile::encodeName(real).constData(), 0700), 0);
    ASSERT_TRUE(QFile::link(real, parent));
    SingleInstance linked(inside, processes);
    EXPECT_EQ(linked.takeOver(), SingleInstance::Outcome::alone);
    EXPECT_TRUE(QDir(real).isEmpty());
}

TEST_F(SingleInstanceTest, ALeftoverSocketFileDoesNotStopANewCopy) {
    {
        SingleInstance first(folder(), processes);
        ASSERT_EQ(first.takeOver(), SingleInstance::Outcome::alone);
        // A crash leaves the socket file behind; only the lock tells whether anyone runs.
        first.release();
    }
    // Whether or not release() removed the socket file, something of that name is in place when
    // the second copy starts: if it is missing, a plain file stands in for it.
    QFile stale(folder() + "/instance.sock");
    if (!stale.exists()) {
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.close();
    }
    SingleInstance second(folder(), processes);
    EXPECT_EQ(second.takeOver(), SingleInstance::Outcome::alone);
    EXPECT_TRUE(second.isListening());
}

TEST_F(SingleInstanceTest, ANewCopyAsksTheRunningOneToQuitAndTakesOver) {
    OtherCopy other(folder(), /*quitsWhenAsked=*/true);
    ASSERT_TRUE(other.listening());
    processes.onWait = [&] {
        // The request was sent before the wait began; once handled the lock is free.
        processes.gone = other.waitForQuitRequest();
    };
    SingleInstance instance(folder(), processes);
    EXPECT_EQ(instance.takeOver(), SingleInstance::Outcome::replaced);
    EXPECT_TRUE(instance.isListening());
    EXPECT_EQ(other.quitRequests(), 1);
    // One wait with the full grace period and no kill: the polite request was enough.
    ASSERT_EQ(processes.waits.size(), 1u);
    EXPECT_EQ(processes.waits[0], SingleInstance::kGracePeriod);
    EXPECT_TRUE(processes.killed.empty());
}

TEST_F(SingleInstanceTest, ACopyThatIgnoresTheRequestIsKilledOnlyWhenItIsStillOurs) {
    struct Case {
        const char* name;
        uid_t uid;
        QString executable;
        bool killed;
        SingleInstance::Outcome outcome;
    };
    // Each row after the first changes one thing, the program or the user. An empty program path
    // counts as unknown and rules out a kill just as a different one does.
    const Case cases[] = {
        {"same user and program", ::getuid(), "/opt/skimbolt/bin/skimbolt", true,
         SingleInstance::Outcome::forced},
        {"another program", ::getuid(), "/usr/bin/python3", false,
         SingleInstance::Outcome::stillThere},
        {"unreadable program", ::getuid(), "", false, SingleInstance::Outcome::stillThere},
        {"another user", ::getuid() + 1, "/opt/skimbolt/bin/skimbolt", false,
         SingleInstance::Outcome::stillThere},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fake for each case, so that `gone` and the recorded kills do not carry over from
        // the one before.
        FakeProcesses fake;
        fake.other.uid = c.uid;
        fake.other.executable = c.executable;
        OtherCopy other(folder(), /*quitsWhenAsked=*/false);
        ASSERT_TRUE(other.listening());
        // Waits for the quit request before ending the copy; otherwise the thread could stop with
        // the request still unread, and the check for it below would fail. The exit then frees the
        // lock for the newcomer.
        fake.onKill = [&] {
            other.waitForQuitRequest();
            other.exit();
        };
        SingleInstance instance(folder(), fake);
        EXPECT_EQ(instance.takeOver(), c.outcome);
        EXPECT_TRUE(other.waitForQuitRequest());
        EXPECT_EQ(fake.killed.size(), c.killed ? 1u : 0u);
        if (c.killed) {
            // The start time is the 50 set in `other`, so the kill was asked for with the identity
            // of the running process and not just with its number.
            EXPECT_EQ(fake.killed[0].startTime, 50u);
            EXPECT_EQ(fake.waits.front(), SingleInstance::kGracePeriod);
        }
        // The newcomer listens only when the old copy is dead; in the other cases the old one
        // keeps the lock and the socket.
        EXPECT_EQ(instance.isListening(), c.killed);
        // The copy that stays is named, so the user can tell which one to end.
        EXPECT_EQ(instance.otherPid(), c.killed ? 0 : ::getpid());
        // Ends the copies that were not killed; after a kill the thread has already stopped and
        // this does nothing.
        other.exit();
    }
}

TEST_F(SingleInstanceTest, RequestsReachTheRunningCopy) {
    OtherCopy other(folder(), /*quitsWhenAsked=*/true);
    ASSERT_TRUE(other.listening());
    const QString file = home.path() + "/notes final.txt";
    testing::writeFile(file, "x");

    // The name holds a blank, so a request must carry the path whole and not split it at spaces.
    EXPECT_EQ(SingleInstance::forwardCapture(folder(), file), SingleInstance::Forwarded::accepted);
    EXPECT_EQ(SingleInstance::forwardTogglePopover(folder()), SingleInstance::Forwarded::accepted);
    EXPECT_EQ(SingleInstance::forwardCapture(folder(), home.path() + "/missing.txt"),
              SingleInstance::Forwarded::refused);
    // The other copy runs in this process, so the number in the lock is our own.
    EXPECT_EQ(SingleInstance::lockHolder(folder()), ::getpid());
    // An accepted request may be answered before its signal has been handled in the other thread,
    // so the lists are read only after this.
    other.settle();
    // Only the existing file arrived; the refused path raised no signal.
    EXPECT_THAT(other.captures(), ::testing::ElementsAre(file));
    EXPECT_EQ(other.toggles(), 1);
    EXPECT_EQ(other.quitRequests(), 0);
}

TEST_F(SingleInstanceTest, NothingRunningMeansNothingForwarded) {
    EXPECT_EQ(SingleInstance::forwardTogglePopover(folder()),
              SingleInstance::Forwarded::noInstance);
    EXPECT_EQ(SingleInstance::lockHolder(folder()), std::nullopt);
}

// A copy that holds the lock but takes no requests (hung, or stuck before it listens) can be
// neither replaced nor asked: the new copy and every request say so instead of running beside
// it.
TEST_F(SingleInstanceTest, ACopyThatHoldsTheLockButDoesNotAnswerIsNamedAndStays) {
    ASSERT_EQ(::mkdir(QFile::encodeName(folder()).constData(), 0700), 0);
    const QByteArray lock = QFile::encodeName(folder() + "/instance.lock");
    // A flock() lock belongs to the open file and not to the process, so one taken through this
    // descriptor also shuts out a guard in the same process.
    const int held = ::open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    // Five bytes, the four digits and the line end. This number comes back from otherPid() and
    // lockHolder() below, though no such process is involved.
    ASSERT_EQ(::write(held, "4242\n", 5), 5);

    SingleInstance instance(folder(), processes);
    EXPECT_EQ(instance.takeOver(), SingleInstance::Outcome::stillThere);
    EXPECT_FALSE(instance.isListening());
    EXPECT_EQ(instance.otherPid(), 4242);
    EXPECT_EQ(SingleInstance::lockHolder(folder()), 4242);
    EXPECT_EQ(SingleInstance::notReplacedText(4242),
              "another Skimbolt is running (pid 4242) and could not be replaced");
    EXPECT_EQ(SingleInstance::notReplacedText(0),
              "another Skimbolt is running (pid unknown) and could not be replaced");

    // Requests time out, whether nobody listens or a socket takes them and never answers.
    EXPECT_EQ(SingleInstance::forwardTogglePopover(folder(), 300ms),
              SingleInstance::Forwarded::unanswered);
    // This socket listens but never accepts. The kernel still completes the connection from the
    // backlog, so the request gets past connecting and then waits for an answer in vain, unlike
    // the call before, which found no socket.
    const int mute = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QFile::encodeName(folder() + "/instance.sock");
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    ASSERT_EQ(::bind(mute, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(mute, 4), 0);
    // The home folder exists and could be captured, so the result is due to the silence and not to
    // the path.
    EXPECT_EQ(SingleInstance::forwardCapture(folder(), home.path(), 300ms),
              SingleInstance::Forwarded::unanswered);
    ::close(mute);

    ::close(held);
    // Closing the descriptor dropped the lock. That alone decides whether a copy runs; the file
    // left behind with its number does not count.
    EXPECT_EQ(SingleInstance::lockHolder(folder()), std::nullopt);
    EXPECT_EQ(SingleInstance::forwardTogglePopover(folder(), 300ms),
              SingleInstance::Forwarded::noInstance);
}

TEST_F(SingleInstanceTest, OnlyAbsolutePathsOfExistingLocalFilesCanBeCaptured) {
    // A blank and a "#" both have to be encoded in a URL, which makes this name tell apart a plain
    // path, a proper URL and a careless one.
    const QString file = home.path() + "/a b#c.txt";
    testing::writeFile(file, "x");
    const QString folder = home.path() + "/docs";
    QDir().mkpath(folder);
    // Ends in "/a%20b%23c.txt", with the "#" encoded so that it stays part of the path.
    const QString fileUrl = QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
    // A pipe named like an application entry would hold up whoever reads it.
    const QString pipe = home.path() + "/x.desktop";
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // The kernel's views of processes pass for regular files, also behind a link.
    const QString environ = home.path() + "/environ";
    ASSERT_TRUE(QFile::link("/proc/self/environ", environ));
    // Names are bytes: "é" in UTF-8 is a name, a lone Latin-1 "é" is another one, which the
    // program cannot name and never takes for the first.
    const QString accented = home.path() + "/caf\u00e9.txt";
    testing::writeFile(accented, "x");
    const QByteArray latin1 = QFile::encodeName(home.path()) + "/caf\xe9.txt";
    // Made through the raw bytes, because a QString cannot carry this name. The file has to exist,
    // so that the empty result for "%E9" below comes from the name and not from a missing file.
    const int made = ::open(latin1.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(made, 0);
    ::close(made);
    const QString homeUrl = QUrl::fromLocalFile(home.path()).toString(QUrl::FullyEncoded);
    struct Case {
        QString input;
        std::optional<QString> expected;
    };
    // Paths come back clean: "docs/" loses its slash and "docs/../a b#c.txt" becomes the file
    // itself. A URL may name no host or localhost, but no other one. With a bare "#" the URL's
    // path ends at "/a b", which does not exist. "%C3%A9" decodes to the accented name, while
    // "%E9" alone is not valid UTF-8 and gives nothing.
    const Case cases[] = {
        {file, file},
        {folder + "/", folder},
        {home.path() + "/docs/../a b#c.txt", file},
        {fileUrl, file},
        {"file://" + file, std::nullopt},  // "#" starts a fragment: not this file's URL
        {"file://" + home.path() + "/a b%23c.txt", file},  // a blank left unencoded
        {"file://localhost" + QUrl::fromLocalFile(file).path(QUrl::FullyEncoded), file},
        {"a b#c.txt", std::nullopt},
        {"./a b#c.txt", std::nullopt},
        {home.path() + "/missing.txt", std::nullopt},
        {pipe, std::nullopt},
        {QUrl::fromLocalFile(pipe).toString(), std::nullopt},
        {"/dev/null", std::nullopt},
        {"/proc/self/environ", std::nullopt},
        {"file:///proc/self/status", std::nullopt},
        {"/sys/kernel", std::nullopt},
        {environ, std::nullopt},
        {homeUrl + "/caf%C3%A9.txt", accented},
        {homeUrl + "/caf%E9.txt", std::nullopt},
        {"file://otherhost" + QUrl::fromLocalFile(file).path(QUrl::FullyEncoded), std::nullopt},
        {"https://example.com/a.txt", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        EXPECT_EQ(capturablePath(c.input), c.expected);
    }
}

TEST(LocalNameTest, NamesAreTakenInTheFileSystemsEncodingAndShownEscaped) {
    // `name` is empty as soon as one part of the bytes is not valid UTF-8, while `shown` always
    // has text: valid characters stay and each bad byte becomes "\x" and two capital hex digits.
    // The last row is a surrogate written in UTF-8 form, which UTF-8 does not allow, so all three
    // of its bytes are escaped.
    const struct {
        QByteArray bytes;
        std::optional<QString> name;
        QString shown;
    } cases[] = {
        {"/home/a b.txt", QStringLiteral("/home/a b.txt"), QStringLiteral("/home/a b.txt")},
        {"/tmp/caf\xc3\xa9", QStringLiteral("/tmp/caf\u00e9"), QStringLiteral("/tmp/caf\u00e9")},
        {"/tmp/caf\xe9.txt", std::nullopt, QStringLiteral("/tmp/caf\\xE9.txt")},
        {"/tmp/\xff\xfe\xc3", std::nullopt, QStringLiteral("/tmp/\\xFF\\xFE\\xC3")},
        {"/tmp/\xed\xa0\x80", std::nullopt, QStringLiteral("/tmp/\\xED\\xA0\\x80")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        EXPECT_EQ(localName(c.bytes), c.name);
        EXPECT_EQ(escapedLocalName(c.bytes), c.shown);
    }
}

// The real process control against a real child process.
TEST(ProcessControlTest, KillsOnlyTheProcessItWasToldAbout) {
    QProcess child;
    // Thirty seconds is ample for the checks below, so the child does not end by itself while it
    // is expected to be alive.
    child.start("/bin/sleep", {"30"});
    ASSERT_TRUE(child.waitForStarted());
    auto& control = ProcessControl::system();
    const auto id = control.identity(static_cast<pid_t>(child.processId()));
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(id->uid, ::geteuid());
    EXPECT_TRUE(id->executable.endsWith("sleep")) << id->executable.toStdString();
    // A timeout of zero only asks whether the process has ended; false means it is still running.
    EXPECT_FALSE(control.waitForExit(id->pid, 0ms));

    ProcessIdentity reused = *id;
    reused.startTime += 1;  // what a later process with the same number would show
    // The number alone is not enough: with a start time that is off by one the kill is refused,
    // and the next check shows the child still alive.
    EXPECT_FALSE(control.killIfSame(reused));
    EXPECT_FALSE(control.waitForExit(id->pid, 0ms));

    EXPECT_TRUE(control.killIfSame(*id));
    // A killed child stays in the process table until its parent collects it, which
    // waitForFinished() does here. The two checks that follow rely on this having happened.
    EXPECT_TRUE(child.waitForFinished(5000));
    EXPECT_TRUE(control.waitForExit(id->pid, 0ms));
    EXPECT_FALSE(control.identity(id->pid).has_value());
    EXPECT_EQ(control.self().pid, ::getpid());
    EXPECT_FALSE(control.self().executable.isEmpty());
}

}  // namespace
}  // namespace skimbolt
