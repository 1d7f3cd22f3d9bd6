#include "support/fake_service.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdlib>
#include <nlohmann/json.hpp>

namespace skimbolt::testing {

namespace {

using nlohmann::json;

QString text(const json& value) {
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

std::vector<FakeService::Pair> pairs(const json& value) {
    std::vector<FakeService::Pair> result;
    if (!value.is_array()) return result;
    for (const json& item : value)
        if (item.is_array() && item.size() == 2) result.emplace_back(text(item[0]), text(item[1]));
    return result;
}

std::vector<QString> names(const std::vector<FakeService::Pair>& items) {
    std::vector<QString> result;
    for (const auto& item : items) result.push_back(item.first);
    return result;
}

}  // namespace

std::optional<QString> FakeService::Request::header(const QString& lowerCaseName) const {
    const auto it = headers.find(lowerCaseName);
    if (it == headers.end()) return std::nullopt;
    return it->second;
}

std::vector<QString> FakeService::Request::queryNames() const {
    return names(queryItems);
}
std::vector<QString> FakeService::Request::formNames() const {
    return names(form);
}

FakeService::FakeService() {
    process_.setProgram(QStringLiteral("python3"));
    process_.setArguments({QStringLiteral(SKIMBOLT_FAKE_SERVICE_SCRIPT)});
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start();
    if (!process_.waitForStarted(10000)) {
        ADD_FAILURE() << "could not start the fake service";
        return;
    }
    QDeadlineTimer deadline(10000);
    while (!process_.canReadLine() && !deadline.hasExpired())
        process_.waitForReadyRead(int(deadline.remainingTime()));
    const QByteArray line = process_.readLine().trimmed();
    if (!line.startsWith("PORT ")) {
        ADD_FAILURE() << "fake service did not report its port: " << line.toStdString();
        return;
    }
    port_ = line.mid(5).toInt();
    if (const char* old = std::getenv("SKIMBOLT_SERVICE_BASE")) savedBase_ = QByteArray(old);
    setenv("SKIMBOLT_SERVICE_BASE", base().toUtf8().constData(), 1);
}

FakeService::~FakeService() {
    if (savedBase_)
        setenv("SKIMBOLT_SERVICE_BASE", savedBase_->constData(), 1);
    else
        unsetenv("SKIMBOLT_SERVICE_BASE");
    if (process_.state() == QProcess::NotRunning) return;
    process_.write("{\"cmd\": \"quit\"}\n");
    process_.closeWriteChannel();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QString FakeService::base() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

std::string FakeService::command(const std::string& line) {
    if (!isRunning()) return {};
    process_.write(QByteArray::fromStdString(line) + '\n');
    process_.waitForBytesWritten(5000);
    QDeadlineTimer deadline(10000);
    while (!process_.canReadLine() && !deadline.hasExpired())
        process_.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1)));
    const QByteArray answer = process_.readLine();
    if (answer.isEmpty()) ADD_FAILURE() << "fake service did not answer " << line;
    return answer.toStdString();
}

void FakeService::script(const QString& path, const Reply& reply, bool once) {
    json headers = json::object();
    for (const auto& [name, value] : reply.headers)
        headers[name.toStdString()] = value.toStdString();
    const char* mode = reply.mode == Reply::Mode::Hang   ? "hang"
                       : reply.mode == Reply::Mode::Drop ? "drop"
                                                         : "normal";
    const json line = {
        {"cmd", "reply"},         {"path", path.toStdString()},
        {"status", reply.status}, {"body_base64", reply.body.toBase64().toStdString()},
        {"headers", headers},     {"delay", reply.delaySeconds},
        {"mode", mode},           {"once", once}};
    command(line.dump());
}

void FakeService::setReply(const QString& path, const Reply& reply) {
    script(path, reply, false);
}
void FakeService::queueReply(const QString& path, const Reply& reply) {
    script(path, reply, true);
}
void FakeService::clear() {
    command(R"({"cmd": "clear"})");
}

std::vector<FakeService::Request> FakeService::requests() {
    std::vector<Request> result;
    const json answer = json::parse(command(R"({"cmd": "requests"})"), nullptr, false);
    if (!answer.is_object() || !answer.contains("requests")) return result;
    for (const json& item : answer["requests"]) {
        Request request;
        request.method = text(item.value("method", json()));
        request.path = text(item.value("path", json()));
        request.rawQuery = text(item.value("query", json()));
        request.queryItems = pairs(item.value("query_items", json()));
        request.body = text(item.value("body", json())).toUtf8();
        request.form = pairs(item.value("form", json()));
        const json headers = item.value("headers", json::object());
        for (auto it = headers.begin(); it != headers.end(); ++it)
            request.headers[QString::fromStdString(it.key())] = text(it.value());
        result.push_back(std::move(request));
    }
    return result;
}

std::vector<FakeService::Request> FakeService::waitForRequests(size_t count,
                                                               std::chrono::milliseconds limit) {
    std::vector<Request> seen;
    processEventsUntil(
        [&] {
            seen = requests();
            return seen.size() >= count;
        },
        limit);
    return seen;
}

bool processEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    QDeadlineTimer deadline(limit);
    for (;;) {
        if (done()) return true;
        if (deadline.hasExpired()) return false;
        // Wait in an event loop briefly, so replies and timers are delivered without spinning.
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

}  // namespace skimbolt::testing
