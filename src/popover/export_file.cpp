#include "popover/export_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>

namespace skimbolt {

namespace ExportFile {

namespace {

bool isBlank(QChar c) {
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// Moves `from` to `to` unless `to` exists. EEXIST in errno when it does.
bool renameNoReplace(const QByteArray& from, const QByteArray& to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without RENAME_NOREPLACE: a hard link also refuses an existing name.
    if (::link(from.constData(), to.constData()) != 0) return false;
    ::unlink(from.constData());
    return true;
}

bool writeAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        left -= n;
    }
    return ::fsync(fd) == 0;
}

constexpr int kMaxCandidates = 10000;

// The process's file mode creation mask, read without changing it (umask() would, for a moment,
// for every thread). Owner-only when it cannot be read.
mode_t currentUmask() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (!line.startsWith("Umask:")) continue;
            bool ok = false;
            const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
            if (ok) return mode_t(mask & 0777);
        }
    }
    return 077;
}

}  // namespace

QString defaultName(const QDate& date) {
    return QStringLiteral("Skimbolt-Export-") + date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString trimmedName(const QString& typed) {
    qsizetype begin = 0;
    qsizetype end = typed.size();
    while (begin < end && isBlank(typed.at(begin))) ++begin;
    while (end > begin && isBlank(typed.at(end - 1))) --end;
    return typed.mid(begin, end - begin);
}

std::optional<QString> safeBaseName(const QString& typed) {
    const QString base = trimmedName(typed);
    if (base.isEmpty() || base.startsWith(QLatin1Char('.'))) return std::nullopt;
    for (const QChar c : base) {
        if (c == QLatin1Char('/') || c == QChar(0) || c == QLatin1Char('\n') ||
            c == QLatin1Char('\r') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return std::nullopt;
    }
    return base;
}

QString candidateName(const QString& base, int n) {
    return (n <= 1 ? base : base + QLatin1Char(' ') + QString::number(n)) + QStringLiteral(".json");
}

std::optional<QString> write(const QString& folder, const QString& base, const QByteArray& bytes) {
    const auto safe = safeBaseName(base);
    if (!safe || folder.isEmpty() || !QFileInfo(folder).isDir()) return std::nullopt;
    const QString dir = QDir(folder).absolutePath();

    QByteArray temp = QFile::encodeName(dir + QStringLiteral("/.skimbolt-export-XXXXXX"));
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // The temporary file is created owner-only; the export gets the mode any new file of the
    // user's gets, as an editor would give it.
    ::fchmod(fd, 0666 & ~currentUmask());
    const bool written = writeAll(fd, bytes);
    if (::close(fd) != 0 || !written) {
        ::unlink(temp.constData());
        return std::nullopt;
    }
    for (int n = 1; n <= kMaxCandidates; ++n) {
        const QString target = dir + QLatin1Char('/') + candidateName(*safe, n);
        if (renameNoReplace(temp, QFile::encodeName(target))) return target;
        if (errno != EEXIST) break;
    }
    ::unlink(temp.constData());
    return std::nullopt;
}

}  // namespace ExportFile

}  // namespace skimbolt
