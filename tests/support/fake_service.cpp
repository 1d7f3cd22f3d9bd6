/*
 * Serves scripted HTTP replies from a thread of its own and keeps what was asked, for the test to
 * read back. Replies and recorded requests sit in one State behind one mutex: the test thread
 * fills and copies it, the serving thread takes from it. On the serving thread a connection's
 * bytes gather until the request is whole, then a reply is picked, the request recorded, and the
 * answer sent after its delay. The constructor returns only once listening has been tried, and the
 * destructor joins the thread.
 */
#include "support/fake_service.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QMetaObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <cstdlib>
#include <deque>
#include <mutex>

namespace skimbolt::testing {

namespace {

// Splits before it decodes, so an escaped "&" or "=" stays inside its value, and only the first
// "=" separates: "a=b=c&&d" gives (a, "b=c") and (d, ""). Repeated names are kept, in order.
std::vector<FakeService::Pair> decodeForm(const QByteArray& text) {
    std::vector<FakeService::Pair> result;
    for (const QByteArray& field : text.split('&')) {
        if (field.isEmpty()) continue;
        const qsizetype equals = field.indexOf('=');
        const auto decode = [](QByteArray part) {
            // Blanks are put in before the percent decoding; the other way round, a "%2B" would
            // end up as a blank. "a+b%2Bc" becomes "a b+c".
            return QString::fromUtf8(QByteArray::fromPercentEncoding(part.replace('+', ' ')));
        };
        if (equals < 0)
            result.emplace_back(decode(field), QString());
        else
            result.emplace_back(decode(field.left(equals)), decode(field.mid(equals + 1)));
    }
    return result;
}

std::vector<QString> names(const std::vector<FakeService::Pair>& items) {
    std::vector<QString> result;
    for (const auto& item : items) result.push_back(item.first);
    return result;
}

QByteArray reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

}  // namespace

// What the test thread and the serving thread share.
struct FakeService::State {
    // Guards the three containers below; every access from either thread holds it.
    std::mutex mutex;
    std::vector<Request> requests;
    std::map<QString, Reply> standing;
    std::map<QString, std::deque<Reply>> queued;

    void record(Request request) {
        std::lock_guard lock(mutex);
        requests.push_back(std::move(request));
    }
    // A queued reply goes before the standing one and is used up: with 500 queued and 200
    // standing, three requests get 500, 200, 200.
    Reply nextReply(const QString& path) {
        std::lock_guard lock(mutex);
        // A used-up queue stays in the map, so finding the path does not yet mean a reply is left.
        if (auto it = queued.find(path); it != queued.end() && !it->second.empty()) {
            Reply reply = std::move(it->second.front());
            it->second.pop_front();
            return reply;
        }
        if (auto it = standing.find(path); it != standing.end()) return it->second;
        return Reply{.status = 404};
    }
};

// One request per connection, then "Connection: close", as the program's client expects of
// a plain HTTP/1.1 server. Lives on the serving thread.
class FakeService::Server : public QTcpServer {
public:
    explicit Server(std::shared_ptr<State> state) : state_(std::move(state)) {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several connections, so all pending ones are taken.
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

private:
    // Runs for each piece that arrives, as TCP may cut a request anywhere. The pieces are joined
    // in a property of the socket, and parsing starts afresh until headers and body are complete.
    void read(QTcpSocket* socket) {
        // Anything after the first request is thrown away, so a connection gets at most one reply.
        if (socket->property("answered").toBool()) {
            socket->readAll();
            return;
        }
        QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
        socket->setProperty("buffer", buffer);
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) return;

        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        // trimmed() drops the "\r" left by the split, and value() yields an empty part where a
        // malformed request line has too few.
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        Request request;
        request.method = QString::fromLatin1(requestLine.value(0));
        const QByteArray target = requestLine.value(1);
        const qsizetype question = target.indexOf('?');
        // The path is kept as sent, without percent decoding, so a scripted path must be spelled
        // the way the client sends it.
        request.path = QString::fromUtf8(question < 0 ? target : target.left(question));
        const QByteArray query = question < 0 ? QByteArray() : target.mid(question + 1);
        request.rawQuery = QString::fromUtf8(query);
        request.queryItems = decodeForm(query);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon <= 0) continue;
            request.headers[QString::fromLatin1(lines[i].left(colon).trimmed()).toLower()] =
                QString::fromUtf8(lines[i].mid(colon + 1).trimmed());
        }
        // Without the header the body counts as empty. The 4 below is the blank line's "\r\n\r\n":
        // with headerEnd 50 and length 10, 64 bytes must be there.
        const qsizetype length = request.header("content-length").value_or("0").toLongLong();
        if (buffer.size() < headerEnd + 4 + length) return;  // the body is still on its way
        request.body = buffer.mid(headerEnd + 4, length);
        request.form = decodeForm(request.body);
        // Set before the delay starts, so bytes arriving during it cannot trigger a second reply.
        socket->setProperty("answered", true);
        socket->setProperty("buffer", QByteArray());

        const Reply reply = state_->nextReply(request.path);
        // Recorded before anything is sent: a client that has its answer can count on requests()
        // showing the request. The path is needed for the reply first, as this moves the request
        // away.
        state_->record(std::move(request));
        if (reply.mode == Reply::Mode::Hang) return;  // open until the fake ends
        // The socket is the timer's context, so a reply still waiting is dropped if the socket is
        // destroyed. The lambda holds its own copy of the reply; a delay of 0.25 becomes 250 ms.
        QTimer::singleShot(int(reply.delaySeconds * 1000), socket,
                           [socket, reply] { answer(socket, reply); });
    }

    static void answer(QTcpSocket* socket, const Reply& reply) {
        if (reply.mode == Reply::Mode::Normal) {
            QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' +
                              reasonPhrase(reply.status) + "\r\n";
            // JSON is the default type, left out when the reply names its own in whatever case.
            bool typed = false;
            for (const auto& [name, value] : reply.headers) {
                typed = typed || name.compare("content-type", Qt::CaseInsensitive) == 0;
                head += name.toUtf8() + ": " + value.toUtf8() + "\r\n";
            }
            if (!typed) head += "Content-Type: application/json\r\n";
            head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
            head += "Connection: close\r\n\r\n";
            socket->write(head + reply.body);
        }
        // Data already written is still sent before the connection closes. Drop comes straight
        // here, so the client sees a close without a single byte.
        socket->disconnectFromHost();
    }

    std::shared_ptr<State> state_;
};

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

FakeService::FakeService(Role role)
    : state_(std::make_shared<State>()), thread_(std::make_unique<QThread>()) {
    // The server listens and its sockets live on its own thread.
    server_ = new Server(state_);
    // Must come before listen(), so that the server's socket handling belongs to the serving
    // thread.
    server_->moveToThread(thread_.get());
    thread_->setObjectName(QStringLiteral("fake web service"));
    thread_->start();
    // Blocks until listen() has run over there, so port_ can be read below without a lock. Port 0
    // lets the system choose a free one.
    QMetaObject::invokeMethod(
        server_,
        [this] {
            if (server_->listen(QHostAddress::LocalHost, 0)) port_ = server_->serverPort();
        },
        Qt::BlockingQueuedConnection);
    if (port_ <= 0) {
        // The port stays 0, isRunning() is false and the environment is left alone; the destructor
        // still ends the thread.
        ADD_FAILURE() << "the fake web service could not listen on 127.0.0.1";
        return;
    }
    if (role != Role::service) return;
    serviceBase_ = true;
    // Copied, because setenv() may invalidate the pointer. No value means the variable was unset,
    // which is restored differently from an empty one.
    if (const char* old = std::getenv("SKIMBOLT_SERVICE_BASE")) savedBase_ = QByteArray(old);
    setenv("SKIMBOLT_SERVICE_BASE", base().toUtf8().constData(), 1);
}

// Puts back the base found at construction, so nested services must end in reverse order of their
// creation.
FakeService::~FakeService() {
    if (serviceBase_) {
        if (savedBase_)
            setenv("SKIMBOLT_SERVICE_BASE", savedBase_->constData(), 1);
        else
            unsetenv("SKIMBOLT_SERVICE_BASE");
    }
    // The thread deletes the server as it ends, which closes every connection, hung ones too.
    server_->deleteLater();
    thread_->quit();
    // The thread must have finished before thread_ is destroyed; Qt aborts on destroying a running
    // QThread.
    thread_->wait();
}

QString FakeService::base() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

void FakeService::script(const QString& path, const Reply& reply, bool once) {
    std::lock_guard lock(state_->mutex);
    if (once)
        state_->queued[path].push_back(reply);
    else
        state_->standing[path] = reply;
}

void FakeService::setReply(const QString& path, const Reply& reply) {
    script(path, reply, false);
}
void FakeService::queueReply(const QString& path, const Reply& reply) {
    script(path, reply, true);
}
// A reply already picked, such as a delayed one, is still sent, since the connection holds its own
// copy.
void FakeService::clear() {
    std::lock_guard lock(state_->mutex);
    state_->requests.clear();
    state_->standing.clear();
    state_->queued.clear();
}

// Returns a copy, so the caller can walk it while the serving thread adds more.
std::vector<FakeService::Request> FakeService::requests() {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

// Counts everything recorded since construction or the last clear(), not since this call: with two
// on record, a count of 3 waits for one more.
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
        // Checked before the deadline, so a zero limit still tests once and a condition met during
        // the last wait counts. The limit can be overrun by about one 10 ms wait.
        if (done()) return true;
        if (deadline.hasExpired()) return false;
        // Wait in an event loop briefly, so replies and timers are delivered without spinning.
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

}  // namespace skimbolt::testing
