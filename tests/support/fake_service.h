#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QThread;

namespace skimbolt::testing {

// The loopback fake of the product web service: an HTTP server on 127.0.0.1 at a free port, run
// in this process on its own thread for the lifetime of this object, so it answers while the
// test blocks (waiting on a child process, say) and costs no program start. While it runs,
// SKIMBOLT_SERVICE_BASE points at it, so every request of the program under test (and of the
// programs it starts) reaches it. Usage:
//
//   FakeService service;
//   service.setReply("/version.php", {.status = 200, .body = R"({"version":"9.0", ...})"});
//   ... run the code under test ...
//   auto requests = service.waitForRequests(1);
//   EXPECT_EQ(requests[0].queryItems[0], (FakeService::Pair{"v", "0.1.0"}));
//
// Replies: a standing reply per path (setReply), or replies used once, in order (queueReply);
// a path without either answers 404 with an empty body. Reply::Mode::Hang never answers
// (the client times out) and Reply::Mode::Drop closes the connection without an answer.
// Requests are recorded with the query and form decoded as a form decoder does ("+" is a
// blank, %XX are UTF-8 bytes, empty fields are skipped, a field without "=" has an empty value).
class FakeService {
public:
    using Pair = std::pair<QString, QString>;
    // The value of the first pair named `name`, or "<absent>".
    static QString valueOf(const std::vector<Pair>& pairs, const QString& name) {
        for (const auto& [key, text] : pairs)
            if (key == name) return text;
        return QStringLiteral("<absent>");
    }

    struct Reply {
        enum class Mode { Normal, Hang, Drop };
        int status = 200;
        QByteArray body;
        std::map<QString, QString> headers;
        double delaySeconds = 0;
        Mode mode = Mode::Normal;
    };

    struct Request {
        QString method;
        QString path;
        QString rawQuery;                    // the request target after "?", as sent
        std::vector<Pair> queryItems;        // decoded as a form decoder does
        std::map<QString, QString> headers;  // lower-case names
        QByteArray body;
        std::vector<Pair> form;  // the body decoded as a form

        std::optional<QString> header(const QString& lowerCaseName) const;
        std::vector<QString> queryNames() const;
        std::vector<QString> formNames() const;
    };

    enum class Role {
        service,     // SKIMBOLT_SERVICE_BASE points here while it lives
        pageServer,  // only serves what it is given
    };
    explicit FakeService(Role role = Role::service);
    ~FakeService();
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    bool isRunning() const { return port_ > 0; }
    QString base() const;  // http://127.0.0.1:<port>

    void setReply(const QString& path, const Reply& reply);
    void queueReply(const QString& path, const Reply& reply);
    void clear();

    std::vector<Request> requests();
    // Runs the Qt event loop until `count` requests have arrived or the time is up, and
    // returns what arrived (fewer on time-out).
    std::vector<Request> waitForRequests(
        size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10));

    struct State;
    class Server;

private:
    void script(const QString& path, const Reply& reply, bool once);

    std::shared_ptr<State> state_;
    std::unique_ptr<QThread> thread_;
    Server* server_ = nullptr;  // lives in thread_
    int port_ = 0;
    bool serviceBase_ = false;
    std::optional<QByteArray> savedBase_;
};

// Runs the Qt event loop until `done` holds or the time is up; returns whether it holds.
bool processEventsUntil(const std::function<bool()>& done,
                        std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace skimbolt::testing
