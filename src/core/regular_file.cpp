/*
 * Decides whether a path leads to something that may be read, and turns the raw bytes of names
 * into text. readRegularFile() opens first and judges the open descriptor, while
 * isRegularFileOrFolder() judges the path, so its answer may be outdated once the path is used. Of
 * the name functions, localName() gives text that leads back to the same bytes, and
 * escapedLocalName() gives text for display only.
 */
#include "core/regular_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>

namespace skimbolt {

std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes, QString* error) {
    const auto fail = [error](const QString& why) -> std::optional<QByteArray> {
        if (error) *error = why;
        return std::nullopt;
    };
    // Without O_NONBLOCK, opening a pipe waits for a writer that may never come. The type is
    // judged on what was opened, so a file swapped in after a check cannot slip through.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail(QStringLiteral("not a regular file"));
    }
    QFile file;
    // Once this succeeds the QFile owns the descriptor and closes it on every return below; only a
    // failed open leaves that to the code here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(file.errorString());
    }
    // At most one byte past the limit: the size on disk may change while it is read.
    const QByteArray bytes = file.read(maxBytes + 1);
    // With a limit of 10, a file of 11 bytes or more yields 11 here and is refused, while one of
    // exactly 10 passes.
    if (bytes.size() > maxBytes) return fail(QStringLiteral("larger than %1 bytes").arg(maxBytes));
    if (file.error() != QFileDevice::NoError) return fail(file.errorString());
    return bytes;
}

namespace {

bool onKernelFileSystem(const QString& path, const QByteArray& native) {
    // The added slash keeps a folder such as /procedures from matching /proc.
    for (const QLatin1String root : {QLatin1String("/proc"), QLatin1String("/sys")})
        if (path == root || path.startsWith(root + QLatin1Char('/'))) return true;
    struct statfs system {};
    // If the file system cannot be told, the path counts as the kernel's and is refused.
    if (::statfs(native.constData(), &system) != 0) return true;
    switch (system.f_type) {
        case PROC_SUPER_MAGIC:
        case SYSFS_MAGIC:
        case DEBUGFS_MAGIC:
        case TRACEFS_MAGIC:
        case SECURITYFS_MAGIC:
        case CGROUP_SUPER_MAGIC:
        case CGROUP2_SUPER_MAGIC:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool isRegularFileOrFolder(const QString& path) {
    struct stat info {};
    const QByteArray native = QFile::encodeName(path);
    if (path.isEmpty() || ::stat(native.constData(), &info) != 0) return false;
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) return false;
    // The cleaned path catches spellings such as /home/../proc/1 by name. The native one goes to
    // statfs(), which follows links and so catches a link into such a file system or one mounted
    // elsewhere.
    return !onKernelFileSystem(QDir::cleanPath(path), native);
}

std::optional<QString> localName(const QByteArray& bytes) {
    QString name = QFile::decodeName(bytes);
    if (QFile::encodeName(name) != bytes) return std::nullopt;
    return name;
}

QString escapedLocalName(const QByteArray& bytes) {
    QString shown;
    for (qsizetype i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        // The lead byte tells how long its UTF-8 sequence should be; 0 marks a byte that cannot
        // start one.
        const qsizetype length = lead < 0x80             ? 1
                                 : (lead & 0xE0) == 0xC0 ? 2
                                 : (lead & 0xF0) == 0xE0 ? 3
                                 : (lead & 0xF8) == 0xF0 ? 4
                                                         : 0;
        const QByteArray piece = bytes.mid(i, length);
        // The way to text and back must give the same bytes, which rules out malformed sequences;
        // the size check rules out one cut off by the end of the name.
        if (length > 0 && piece.size() == length && QString::fromUtf8(piece).toUtf8() == piece) {
            shown += QString::fromUtf8(piece);
            i += length;
            continue;
        }
        shown += QStringLiteral("\\x") +
                 QString::number(lead, 16).toUpper().rightJustified(2, QLatin1Char('0'));
        // Only the lead byte is given up, so the next one gets its own chance: the bytes 61 C3 28
        // show as a\xC3(.
        ++i;
    }
    return shown;
}

}  // namespace skimbolt
