#pragma once

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace skimbolt::testing {

// Points HOME and every XDG_* variable at a fresh temporary folder for its lifetime,
// so no test reads or writes the real user's files.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return dir_.path(); }
    QString configHome() const { return dir_.path() + "/config"; }
    QString stateHome() const { return dir_.path() + "/state"; }
    QString dataHome() const { return dir_.path() + "/data"; }
    QString runtimeDir() const { return dir_.path() + "/runtime"; }

private:
    QTemporaryDir dir_;
    std::map<std::string, std::optional<std::string>> saved_;
};

class TempHomeTest : public ::testing::Test {
protected:
    TempHome home;
};

// Reads a whole file; empty when it cannot be read.
QByteArray readFile(const QString& path);
// Writes a whole file, creating its folder; fails the test when it cannot.
void writeFile(const QString& path, const QByteArray& bytes);

}  // namespace skimbolt::testing
