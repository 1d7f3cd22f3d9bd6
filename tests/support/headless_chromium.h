#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <memory>
#include <optional>

#include "support/fake_service.h"

namespace skimbolt::testing {

// Debian's chromium, started headless with a private profile folder and the DevTools endpoint
// on a free loopback port, kept off the network. Stopped when destroyed.
class HeadlessChromium {
public:
    HeadlessChromium() = default;
    ~HeadlessChromium();
    HeadlessChromium(const HeadlessChromium&) = delete;
    HeadlessChromium& operator=(const HeadlessChromium&) = delete;

    // The chromium program, or empty when it is not installed.
    static QString program();

    // Starts it on `userDataDir`, opening `startUrl`, and waits for its DevToolsActivePort file.
    bool start(const QString& userDataDir, const QString& startUrl, QString* error);
    // Ends the browser and waits for it.
    void stop();

    pid_t pid() const;
    quint16 port() const { return port_; }
    // A request to the endpoint; the body of a 200 reply, else none.
    std::optional<QByteArray> http(const QByteArray& verb, const QString& pathAndQuery) const;

private:
    QProcess process_;
    quint16 port_ = 0;
};

// A web server on 127.0.0.1 serving the files of one folder (as they are at start), in this
// process. Stopped when destroyed.
class PageServer {
public:
    PageServer() = default;
    ~PageServer();
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    bool start(const QString& folder, QString* error);
    QString url(const QString& file) const;

private:
    std::unique_ptr<FakeService> server_;
};

}  // namespace skimbolt::testing
