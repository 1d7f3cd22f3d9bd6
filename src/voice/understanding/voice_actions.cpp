/*
 * Carries out voice commands: switching desktops, acting on the front window, typing or searching
 * in an application, and moving files. Desktop and window actions go straight to the services and
 * log a failure. Typing is split into bursts that one background job sends in order, checking
 * before each that the intended application is still in front. A file move tries a rename, then a
 * hard link, then a copy, and goes on to the next numbered name when one is taken.
 */
#include "voice/understanding/voice_actions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThreadPool>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "core/debug_log.h"
#include "voice/understanding/phonetics.h"

namespace skimbolt {

namespace {

const QString kVoiceError = QStringLiteral("voiceactions: applescript error ");
const QString kMessagingError = QStringLiteral("messaging: applescript error ");

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Copies a regular file into a new file that must not exist yet. 0, or the errno.
int copyExclusive(const QByteArray& from, const QByteArray& to) {
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return errno;
    struct stat st;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = errno ? errno : EISDIR;
        ::close(in);
        return error;
    }
    // O_EXCL lets the kernel refuse an existing name in the same step that creates the file, so
    // nothing can slip in between a check and the creation. The permission bits follow the source,
    // less the process's umask.
    const int out =
        ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    char buffer[65536];
    int error = 0;
    while (true) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            // A signal interrupted the call before any data was read; trying again loses nothing.
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        ssize_t written = 0;
        // A write may accept fewer bytes than asked, so the rest of the buffer is offered again
        // until all n bytes are out.
        while (written < n) {
            const ssize_t w = ::write(out, buffer + written, size_t(n - written));
            if (w < 0) {
                if (errno == EINTR) continue;
                error = errno;
                break;
            }
            written += w;
        }
        // The break inside the write loop leaves only that loop; this one ends the copying.
        if (error) break;
    }
    // The caller deletes the original after a successful copy, so the data must have reached the
    // disk first.
    if (!error && ::fsync(out) != 0) error = errno;
    ::close(in);
    // Closing can report a write error that was delayed until now. An earlier error is kept, as it
    // is the cause.
    if (::close(out) != 0 && !error) error = errno;
    // Removes the incomplete copy. This point is reached only after O_EXCL created the file here,
    // so a file that already had the name is not deleted.
    if (error) ::unlink(to.constData());
    return error;
}

// Moves without ever replacing: 0, or the errno (EEXIST when the name is taken). Where the
// file system refuses an atomic no-replace rename and a hard link, the file is copied into a
// new file; the move counts only once the original is gone, or the file would exist twice.
int moveNoReplace(const QByteArray& from, const QByteArray& to,
                  const VoiceActions::FileCalls& calls) {
    if (calls.renameNoReplace(from.constData(), to.constData()) == 0) return 0;
    int error = errno;
    if (error == EINVAL || error == ENOSYS) {
        // A file system without RENAME_NOREPLACE: a hard link fails just as atomically.
        if (calls.link(from.constData(), to.constData()) == 0) {
            if (calls.unlink(from.constData()) == 0) return 0;
            // The error is saved before the new link is taken back, because that unlink may
            // overwrite errno.
            error = errno;
            calls.unlink(to.constData());
            return error;
        }
        error = errno;
        // A taken name or a missing path would defeat a copy as well. Other link errors, such as a
        // file system without hard links, go on to the copy.
        if (error == EEXIST || error == ENOENT) return error;
    } else if (error != EXDEV) {
        return error;
    }
    const int copied = copyExclusive(from, to);
    if (copied) return copied;
    // If the original cannot be removed, the copy is deleted again and the move reports failure,
    // leaving one file under its old name.
    if (calls.unlink(from.constData()) == 0) return 0;
    error = errno;
    calls.unlink(to.constData());
    return error;
}

}  // namespace

// A matching process id is enough. Otherwise an identifier may equal the application id or the
// window class in any letter case, so an application with a different process id can still match
// by name. Empty identifiers are skipped, or they would equal an application that reports none.
bool IntendedApp::matches(const RunningApp& app) const {
    if (pid > 0 && app.pid == pid) return true;
    for (const QString& id : appIds) {
        if (id.isEmpty()) continue;
        if (app.appId.compare(id, Qt::CaseInsensitive) == 0 ||
            app.wmClass.compare(id, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString IntendedApp::describe() const {
    if (pid > 0) return QString::number(pid);
    return appIds.join(QLatin1String(", "));
}

VoiceActions::VoiceActions(Services services) : services_(std::move(services)) {}

VoiceActions& VoiceActions::shared() {
    // The instance is never deleted, so the delayed message in searchInApp, which captures `this`,
    // cannot outlive it.
    static VoiceActions* actions = [] {
        Services services;
        services.workspace = &Workspace::shared();
        services.desktop = &DesktopControl::shared();
        services.openKeyboard = [] { return SyntheticKeyboard::open(); };
        services.runInBackground = [](std::function<void()> work) {
            QThreadPool::globalInstance()->start(std::move(work));
        };
        services.pause = [](std::chrono::milliseconds delay) {
            std::this_thread::sleep_for(delay);
        };
        services.clock = &Clock::system();
        return new VoiceActions(std::move(services));
    }();
    return *actions;
}

// Spoken desktops count from 1 and the service counts from 0: "3" shows index 2. Numbers outside 1
// to 9 are ignored without a log line.
void VoiceActions::switchToSpace(int number) {
    if (number < 1 || number > 9) return;
    if (!services_.desktop->switchToDesktop(number - 1))
        debugLog(kVoiceError + QStringLiteral("desktop '%1' could not be shown").arg(number));
}

// Acts on whichever application is in front at the moment of the call, and does nothing when there
// is none.
void VoiceActions::performWindowVerb(VoiceCommand::WinVerb verb) {
    const auto front = services_.workspace->frontmostApplication();
    if (!front) return;
    switch (verb) {
        case VoiceCommand::WinVerb::close:
            // The window manager's close, as the window's own button: a key like Ctrl+W means
            // something else in many applications (a terminal erases a word with it).
            if (!services_.desktop->closeFrontWindow(front->pid))
                debugLog(kVoiceError +
                         QStringLiteral("'%1' could not be asked to close").arg(front->name));
            break;
        case VoiceCommand::WinVerb::minimize: {
            const auto result = services_.workspace->minimizeFrontWindow(*front);
            if (result.kind == Workspace::WindowResult::Kind::failed)
                debugLog(kVoiceError + result.error);
            break;
        }
        case VoiceCommand::WinVerb::hide:
            if (!services_.workspace->hide(*front))
                debugLog(kVoiceError + QStringLiteral("'%1' could not be hidden").arg(front->name));
            break;
        case VoiceCommand::WinVerb::quit:
            // Quitting is a request to close the windows of the process, not a kill.
            if (!services_.desktop->closeWindows(front->pid))
                debugLog(kVoiceError +
                         QStringLiteral("'%1' could not be asked to quit").arg(front->name));
            break;
    }
}

// Notes the process in front now. If the focus moves before the background job runs, the typing
// stops instead of landing in the other application.
void VoiceActions::typeText(const QString& text) {
    if (text.isEmpty()) return;
    const auto front = services_.workspace->frontmostApplication();
    if (!front) return;
    typeText(text, IntendedApp{front->pid, {}});
}

void VoiceActions::typeText(const QString& text, const IntendedApp& intended) {
    if (text.isEmpty()) return;
    runBursts({Burst{std::nullopt, text, {}}}, intended, kVoiceError);
}

// Opens the application's search, types the query, moves down to a result and confirms it. The
// pauses after the first three steps give the application time to react before the next key
// arrives.
void VoiceActions::searchInApp(const QString& query, const std::optional<QString>& message,
                               const IntendedApp& intended) {
    runBursts({Burst{SyntheticKeyboard::Key::find, {}, kAfterFind},
               Burst{std::nullopt, query, kAfterQuery},
               Burst{SyntheticKeyboard::Key::down, {}, kAfterDown},
               Burst{SyntheticKeyboard::Key::enter, {}, {}}},
              intended, kMessagingError);
    if (message && !message->isEmpty()) {
        const QString text = *message;
        // The message is a separate run with its own check of the front application, so it is not
        // typed if another one has come forward by then.
        services_.clock->after(kMessageDelay, [this, text, intended] { typeText(text, intended); });
    }
}

// Queues the bursts and returns at once; failures reach only the log. The first failed burst or
// changed front application ends the run, since later keys assume the earlier ones arrived.
void VoiceActions::runBursts(std::vector<Burst> bursts, IntendedApp intended,
                             const QString& errorPrefix) {
    // Copied out so that the job holds all it needs and does not use this object from the
    // background thread.
    auto openKeyboard = services_.openKeyboard;
    auto pause = services_.pause;
    services_.runInBackground(
        [bursts = std::move(bursts), intended, openKeyboard, pause, errorPrefix] {
            const auto keyboard = openKeyboard ? openKeyboard() : nullptr;
            if (!keyboard) {
                debugLog(errorPrefix + QStringLiteral("no display for synthetic keys"));
                return;
            }
            for (const Burst& burst : bursts) {
                // Keys typed into another application could do anything there.
                const auto front = keyboard->frontmostApplication();
                if (!front || !intended.matches(*front)) {
                    debugLog(QStringLiteral("voiceactions: stopped, '%1' is no longer in front")
                                 .arg(intended.describe()));
                    return;
                }
                // A key takes precedence over text in the same burst. Empty text counts as done,
                // so an empty query does not stop the keys that follow it.
                const bool ok = burst.key ? keyboard->tap(*burst.key)
                                          : (burst.text.isEmpty() || keyboard->type(burst.text));
                if (!ok) {
                    debugLog(errorPrefix + keyboard->lastError());
                    return;
                }
                if (burst.pauseAfter.count() > 0 && pause) pause(burst.pauseAfter);
            }
        });
}

// Strips an unread counter in front and the site name at the end. "(3) Inbox - GitHub" with the
// subtitle "github.com" loses "(3) ", then " - GitHub" by the first label "github", and becomes
// "Inbox".
QString VoiceActions::cleanTitle(const JumpTarget& target) {
    static const QRegularExpression counter(QStringLiteral("^\\s*\\(\\d+\\+?\\)\\s*"));
    QString t = target.title;
    t.remove(counter);
    const QStringList pieces = target.subtitle.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    // A label of one or two characters could equal a real last word of the title by chance, so it
    // is not used. The label is escaped below because it is plain text, not a pattern.
    if (!pieces.isEmpty() && graphemeCount(pieces.front()) >= 3) {
        const QRegularExpression site(QStringLiteral("\\s*[-\u2013\u2014|\u00b7]\\s*") +
                                          QRegularExpression::escape(pieces.front()) +
                                          QStringLiteral("\\s*$"),
                                      QRegularExpression::CaseInsensitiveOption);
        t.remove(site);
    }
    qsizetype start = 0;
    qsizetype end = t.size();
    auto blank = [](QChar c) {
        return c.isSpace() && c != QLatin1Char('\n') && c != QLatin1Char('\r');
    };
    while (start < end && blank(t[start])) ++start;
    while (end > start && blank(t[end - 1])) --end;
    t = t.mid(start, end - start);
    // A title that is only a counter, such as "(3)", would end up empty and is returned unchanged
    // instead.
    return t.isEmpty() ? target.title : t;
}

// The calls report failure by a nonzero return and errno, which moveNoReplace relies on; a
// replacement passed in must do the same.
VoiceActions::FileCalls VoiceActions::FileCalls::system() {
    return {[](const char* from, const char* to) {
                return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
            },
            &::link, &::unlink};
}

VoiceActions::MoveResult VoiceActions::moveFileUniquely(const QString& file,
                                                        const QString& folder) {
    return moveFileUniquely(file, folder, FileCalls::system());
}

// Tries the plain name and then numbered ones: "report.pdf", "report 2.pdf", "report 3.pdf". A
// name is not checked beforehand; the move itself reports that it is taken, so two moves running
// at once cannot claim the same one.
VoiceActions::MoveResult VoiceActions::moveFileUniquely(const QString& file, const QString& folder,
                                                        const FileCalls& calls) {
    const QString name = QFileInfo(file).fileName();
    if (name.isEmpty()) return {std::nullopt, QStringLiteral("no file name")};
    // Only the last extension counts; a name that is all extension (".bashrc") has none.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Excludes both no dot (-1) and a leading dot (0). For "archive.tar.gz" the base is
    // "archive.tar", so the second name is "archive.tar 2.gz".
    const bool hasExtension = dot > 0;
    const QString base = hasExtension ? name.left(dot) : name;
    const QString ext = hasExtension ? name.mid(dot + 1) : QString();
    const QDir dir(folder);
    const QByteArray from = QFile::encodeName(file);
    for (int n = 1; n < 100000; ++n) {
        const QString candidate = n == 1 ? name
                                         : base + QLatin1Char(' ') + QString::number(n) +
                                               (ext.isEmpty() ? QString() : QLatin1Char('.') + ext);
        const QString destination = dir.filePath(candidate);
        const int error = moveNoReplace(from, QFile::encodeName(destination), calls);
        if (error == 0) return {destination, {}};
        // Only a taken name is worth another number; any other error would repeat for each
        // candidate.
        if (error != EEXIST && error != ENOTEMPTY) return {std::nullopt, errnoText(error)};
    }
    return {std::nullopt, QStringLiteral("no free name")};
}

}  // namespace skimbolt
