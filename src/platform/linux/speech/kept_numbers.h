#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace skimbolt {

// A few figures the decoders keep across launches in a file of their own, as numbers separated
// by spaces. Reading gives nothing when the file is missing or holds anything but numbers (a
// broken write, another build's).
std::optional<std::vector<double>> readKeptNumbers(const QString& path);
void keepNumbers(const QString& path, const std::vector<double>& numbers);
// Writes `data` whole into `path` or not at all, its folder made the user's alone; false when it
// could not be written.
bool keepFile(const QString& path, const QByteArray& data);

}  // namespace skimbolt
