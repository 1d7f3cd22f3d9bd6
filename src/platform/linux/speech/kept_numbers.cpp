/*
 * Stores doubles as one line of text and parses them back all or nothing, each save replacing the
 * file through a temporary one.
 */
#include "platform/linux/speech/kept_numbers.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "platform/paths.h"

namespace skimbolt {

std::optional<std::vector<double>> readKeptNumbers(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    std::vector<double> numbers;
    // An empty file still splits into one empty field, which fails to parse, so it gives nothing
    // rather than an empty list.
    for (const QByteArray& field : file.readAll().simplified().split(' ')) {
        bool good = false;
        numbers.push_back(field.toDouble(&good));
        if (!good) return std::nullopt;
    }
    return numbers;
}

void keepNumbers(const QString& path, const std::vector<double>& numbers) {
    QByteArray text;
    // Six significant digits are kept: 0.12345678 comes back as 0.123457.
    for (double value : numbers) text += QByteArray::number(value) + ' ';
    keepFile(path, text.trimmed() + '\n');
}

bool keepFile(const QString& path, const QByteArray& data) {
    Paths::makePrivateFolder(QFileInfo(path).path());
    QSaveFile file(path);
    // After a short write, commit() is skipped and the old file stays.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
}

}  // namespace skimbolt
