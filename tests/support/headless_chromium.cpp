/*
 * Runs a real browser and a small page server for tests that need both on loopback. The browser's
 * start launches the process and polls the file in which it announces its DevTools port; http
 * sends to that port, so it is of use only after start returned true. The page server's start
 * reads a folder into memory and registers one reply per file, whose address url gives. Both start
 * methods report failure as false with a text written through `error`, which must not be null.
 */
#include "support/headless_chromium.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

namespace skimbolt::testing {

namespace {

// Asks the process to exit and kills it only after 10 s, so the browser has a chance to close by
// itself. With the 5 s after the kill this can block for about 15 s. A process that is not running
// is left alone, so stop may be called twice or before start.
void end(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

}  // namespace

HeadlessChromium::~HeadlessChromium() {
    stop();
}

QString HeadlessChromium::program() {
    return QStandardPaths::findExecutable("chromium");
}

bool HeadlessChromium::start(const QString& userDataDir, const QString& startUrl, QString* error) {
    const QString portFile = userDataDir + "/DevToolsActivePort";
    // A port file left by an earlier run in this folder would be accepted by the loop below and
    // give the wrong port.
    QFile::remove(portFile);
    process_.setProgram(program());
    process_.setArguments({"--headless=new", "--no-sandbox", "--remote-debugging-port=0",
                           "--user-data-dir=" + userDataDir, "--disable-gpu", "--no-first-run",
                           "--disable-background-networking", "--disable-component-update",
                           "--disable-sync", "--no-default-browser-check", startUrl});
    // Nothing here reads the browser's output; left on pipes, it could fill them and block the
    // browser.
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.setStandardErrorFile(QProcess::nullDevice());
    process_.start();
    if (!process_.waitForStarted(10000)) {
        *error = "chromium did not start: " + process_.errorString();
        return false;
    }
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired() && process_.state() == QProcess::Running) {
        QFile file(portFile);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray first = file.readLine().trimmed();
            bool ok = false;
            const uint port = first.toUInt(&ok);
            // The file may be caught half written, so the second line is required too. If only
            // "41" of "41873" is there yet, the /devtools/ line is missing, and the file is read
            // again 100 ms later instead of port 41 being taken.
            if (ok && port > 0 && port < 65536 && file.readLine().startsWith("/devtools/")) {
                port_ = quint16(port);
                return true;
            }
        }
        QThread::msleep(100);
    }
    *error = QStringLiteral("chromium wrote no DevToolsActivePort");
    stop();
    return false;
}

void HeadlessChromium::stop() {
    end(process_);
}

pid_t HeadlessChromium::pid() const {
    // QProcess gives 0 when nothing is running; check for it before passing the pid to kill(),
    // where 0 means the caller's own process group.
    return pid_t(process_.processId());
}

std::optional<QByteArray> HeadlessChromium::http(const QByteArray& verb,
                                                 const QString& pathAndQuery) const {
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    const QNetworkRequest request(
        QUrl("http://127.0.0.1:" + QString::number(port_) + pathAndQuery));
    // Declared after `network` so that it is destroyed first; the manager would otherwise delete
    // the reply as its child before the pointer does.
    std::unique_ptr<QNetworkReply> reply(network.sendCustomRequest(request, verb));
    // Waits by turning a local event loop until the reply finishes or 10 s pass. Other events of
    // this thread are handled meanwhile.
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    // A timeout leaves the reply unfinished, and a refused connection has no status, which reads
    // as 0. Both give nullopt, as does a 404.
    if (!reply->isFinished() ||
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        return std::nullopt;
    return reply->readAll();
}

PageServer::~PageServer() = default;

bool PageServer::start(const QString& folder, QString* error) {
    server_ = std::make_unique<FakeService>(FakeService::Role::pageServer);
    if (!server_->isRunning()) {
        *error = QStringLiteral("the page server could not listen");
        return false;
    }
    // Takes the files directly in the folder; subfolders are not entered.
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files);
    for (const QFileInfo& info : files) {
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly)) {
            *error = "could not read " + info.filePath();
            return false;
        }
        const bool html = info.suffix() == QStringLiteral("html");
        server_->setReply('/' + info.fileName(),
                          {.status = 200,
                           .body = file.readAll(),
                           .headers = {{"Content-Type", html ? "text/html; charset=utf-8"
                                                             : "application/octet-stream"}}});
    }
    return true;
}

QString PageServer::url(const QString& file) const {
    // Needs a start first, as `server_` is null until then. The name is appended as it stands,
    // without percent-encoding.
    return server_->base() + '/' + file;
}

}  // namespace skimbolt::testing
