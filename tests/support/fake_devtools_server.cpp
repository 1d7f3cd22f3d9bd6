/*
 * Plays a browser's debugging endpoint for tests from a private thread. One TCP port takes both
 * protocols: readRequest() answers plain HTTP itself and hands upgrade requests to the WebSocket
 * server, whose messages reach command(). Both paths log the request, then pass a closure to
 * answer(), which runs it at once or queues it while the test holds the server. The test thread
 * changes the shared State under its mutex and posts work that touches sockets to the server
 * thread.
 */
#include "support/fake_devtools_server.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>
#include <deque>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/paths.h"
#include "support/temp_home.h"

namespace skimbolt::testing {

using Json = nlohmann::json;

// Shared by the test thread and the server thread, so fields are read and written under the lock.
// The mutex is not recursive: code that holds it must not call anything that locks again, such as
// record() or answer().
struct FakeDevToolsServer::State {
    mutable std::mutex lock;
    std::vector<FakeTarget> targets;
    std::optional<QByteArray> listBody;
    std::optional<QByteArray> socketPrelude;
    bool held = false;
    bool visibilityUnanswered = false;
    std::deque<std::function<void()>> heldReplies;
    QStringList requests;
    QStringList activated;
    int created = 0;
};

namespace {

std::string text(const QString& value) {
    return value.toStdString();
}

// Chromium's /json/list escapes titles for HTML; the protocol's own commands do not.
std::string escapedForHtml(const QString& value) {
    QString escaped;
    // Going character by character keeps the ampersand of an inserted entity from being escaped
    // again.
    for (const QChar c : value) {
        switch (c.unicode()) {
            case '&':
                escaped += QStringLiteral("&amp;");
                break;
            case '<':
                escaped += QStringLiteral("&lt;");
                break;
            case '>':
                escaped += QStringLiteral("&gt;");
                break;
            case '"':
                escaped += QStringLiteral("&quot;");
                break;
            case '\'':
                escaped += QStringLiteral("&#39;");
                break;
            default:
                escaped += c;
        }
    }
    return escaped.toStdString();
}

// Lives on the server thread: accepts connections, answers HTTP and WebSocket requests.
class ServerCore : public QObject {
public:
    ServerCore(std::shared_ptr<FakeDevToolsServer::State> state) : state_(std::move(state)) {}

    // Must run on the server thread, so that the two servers and their sockets belong to its event
    // loop. Listening on port 0 lets the system pick a free port, which is returned.
    quint16 start() {
        tcp_ = new QTcpServer(this);
        // This server never listens on a port of its own; its connections come from readRequest()
        // through handleConnection().
        sockets_ =
            new QWebSocketServer(QStringLiteral("fake"), QWebSocketServer::NonSecureMode, this);
        connect(tcp_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = tcp_->nextPendingConnection()) accept(socket);
        });
        connect(sockets_, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket* socket = sockets_->nextPendingConnection()) {
                // The parent matters beyond ownership: sendToEverySocket() finds the open sockets
                // among the direct children of this object.
                socket->setParent(this);
                connect(socket, &QWebSocket::textMessageReceived, socket,
                        [this, socket](const QString& message) { command(socket, message); });
                connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        tcp_->listen(QHostAddress::LocalHost, 0);
        return tcp_->serverPort();
    }

    // Sends queued replies oldest first until the queue is empty or the test holds the server
    // again.
    void flush() {
        for (;;) {
            std::function<void()> reply;
            {
                // The lock covers only taking the reply off the queue. The reply locks the same
                // mutex when it runs, so calling it inside this block would deadlock.
                std::lock_guard guard(state_->lock);
                if (state_->held || state_->heldReplies.empty()) return;
                reply = std::move(state_->heldReplies.front());
                state_->heldReplies.pop_front();
            }
            reply();
        }
    }

private:
    // Answers now, or later when the test holds the server.
    void answer(std::function<void()> reply) {
        {
            std::lock_guard guard(state_->lock);
            // A non-empty queue also delays the reply. After release() has cleared the flag but
            // before flush() has run, a new request would otherwise overtake the older ones.
            if (state_->held || !state_->heldReplies.empty()) {
                state_->heldReplies.push_back(std::move(reply));
                return;
            }
        }
        reply();
    }

    void record(const QString& request) {
        std::lock_guard guard(state_->lock);
        state_->requests.push_back(request);
    }

    void accept(QTcpSocket* socket) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { readRequest(socket); });
    }

    void readRequest(QTcpSocket* socket) {
        // Peeking leaves the bytes in the socket, because the WebSocket server has to read the
        // handshake itself.
        const QByteArray head = socket->peek(64 * 1024);
        const qsizetype end = head.indexOf("\r\n\r\n");
        // The head is still incomplete; the next readyRead looks at the whole of it again.
        if (end < 0) return;
        if (head.left(end).toLower().contains("upgrade: websocket")) {
            socket->disconnect(this);
            // Removes the readyRead and disconnected handlers set in accept(), both of which have
            // the socket as their context. Left in place, readRequest() would go on reading
            // WebSocket frames as HTTP.
            disconnect(socket, nullptr, socket, nullptr);
            socket->setParent(nullptr);
            sockets_->handleConnection(socket);
            return;
        }
        // Consumes the head with its blank line; the 4 is the length of the separator found above.
        socket->read(end + 4);
        // "GET /json/list HTTP/1.1" splits into three parts, of which the verb and the target are
        // used. Fewer than two parts drops the connection without a reply.
        const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
        if (requestLine.size() < 2) {
            socket->abort();
            return;
        }
        const QByteArray verb = requestLine[0];
        const QByteArray target = requestLine[1];
        // Logged on arrival, before any hold, so a test can wait for a request to show up here and
        // then release it. The query is cut off: "PUT /json/new?about:blank" is logged as "PUT
        // /json/new".
        record(QString::fromLatin1(
            verb + ' ' +
            target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'))));
        // A held reply may run long after the client has hung up and the socket was deleted; the
        // guard is null by then and the reply is dropped.
        QPointer<QTcpSocket> guarded(socket);
        answer([this, guarded, verb, target] {
            if (!guarded) return;
            // Routing happens when the reply runs, not when the request came. A held request
            // therefore sees the targets as they are after release, and its activation or creation
            // takes effect only then.
            const auto [status, body] = route(verb, target);
            QByteArray reply =
                "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Error") +
                "\r\nContent-Type: application/json; charset=UTF-8"
                "\r\nContent-Length: " +
                QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
            guarded->write(reply);
            guarded->disconnectFromHost();
        });
    }

    std::pair<int, QByteArray> route(const QByteArray& verb, const QByteArray& target) {
        // Held for the whole routing, as the helpers ending in Locked expect and do not lock
        // themselves.
        std::lock_guard guard(state_->lock);
        const QByteArray path =
            target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
        if (verb == "GET" && (path == "/json/list" || path == "/json")) {
            // The bytes go out unchecked with status 200, so a test can supply malformed JSON as
            // well.
            if (state_->listBody) return {200, *state_->listBody};
            Json list = Json::array();
            for (const FakeTarget& t : state_->targets) {
                list.push_back(
                    {{"id", text(t.id)},
                     {"title", escapedForHtml(t.title)},
                     {"url", text(t.url)},
                     {"type", text(t.type)},
                     {"description", ""},
                     {"webSocketDebuggerUrl", "ws://127.0.0.1/devtools/page/" + text(t.id)}});
            }
            return {200, QByteArray::fromStdString(list.dump())};
        }
        if (verb == "GET" && path == "/json/version") {
            const Json version = {{"Browser", "FakeChromium/1.0"},
                                  {"webSocketDebuggerUrl",
                                   "ws://127.0.0.1:1" + text(FakeDevToolsServer::browserPath())}};
            return {200, QByteArray::fromStdString(version.dump())};
        }
        if (verb == "GET" && path.startsWith("/json/activate/")) {
            // 15 is the length of "/json/activate/"; the rest is the percent-encoded id.
            const QString id = QUrl::fromPercentEncoding(path.mid(15));
            if (!activateLocked(id)) return {404, "No such target id: " + id.toUtf8()};
            return {200, "Target activated"};
        }
        if (verb == "PUT" && path == "/json/new") {
            // Everything after the first question mark is the address to open, without a parameter
            // name.
            const qsizetype query = target.indexOf('?');
            const QString url = query < 0 ? QStringLiteral("about:blank")
                                          : QUrl::fromPercentEncoding(target.mid(query + 1));
            const FakeTarget& created = createLocked(url);
            return {200, QByteArray::fromStdString(Json{{"id", text(created.id)}}.dump())};
        }
        return {404, "Unknown command"};
    }

    // The pointer leads into the targets vector, so it holds only while the lock is kept and the
    // vector is not changed. With duplicate ids the first one wins.
    FakeTarget* findLocked(const QString& id) {
        for (FakeTarget& t : state_->targets)
            if (t.id == id) return &t;
        return nullptr;
    }

    // Shows the target and hides the others of its window only: activating a tab of window 1
    // leaves the visible tab of window 2 as it was. An unknown id changes nothing and is not
    // logged.
    bool activateLocked(const QString& id) {
        FakeTarget* chosen = findLocked(id);
        if (!chosen) return false;
        for (FakeTarget& t : state_->targets)
            if (t.windowId == chosen->windowId) t.visible = false;
        chosen->visible = true;
        state_->activated.push_back(id);
        return true;
    }

    // Puts the new target first, in the window of the target that was first before, or in window 1
    // when there was none. It is not made visible. The returned reference points into the vector,
    // so callers copy the id out while they still hold the lock.
    const FakeTarget& createLocked(const QString& url) {
        FakeTarget created;
        // The counter is never reset, so ids run CREATED1, CREATED2 and so on, even after
        // setTargets() has replaced the list.
        created.id = QStringLiteral("CREATED%1").arg(++state_->created);
        created.url = url;
        created.title = url;
        created.windowId = state_->targets.empty() ? 1 : state_->targets.front().windowId;
        state_->targets.insert(state_->targets.begin(), created);
        return state_->targets.front();
    }

    void command(QWebSocket* socket, const QString& message) {
        // With exceptions turned off, a parse error yields a discarded value, which is no object.
        // Such messages, and those without an id, get neither a log entry nor a reply.
        const Json request = Json::parse(message.toStdString(), nullptr, false);
        if (!request.is_object() || !request.contains("id")) return;
        const std::string method = request.value("method", "");
        record("WS " + QString::fromStdString(method));
        if (method == "Runtime.evaluate") {
            // The guard ends with this block, before answer() takes the same lock. The command has
            // been logged already, so a test can see that it arrived although nothing comes back.
            std::lock_guard guard(state_->lock);
            if (state_->visibilityUnanswered) return;
        }
        QPointer<QWebSocket> guarded(socket);
        answer([this, guarded, request, method] {
            if (!guarded) return;
            Json reply = {{"id", request["id"]}};
            // Echoed so that a client using several sessions on one socket can tell whose reply
            // this is.
            if (request.contains("sessionId")) reply["sessionId"] = request["sessionId"];
            const Json params = request.value("params", Json::object());
            const QString targetId = QString::fromStdString(params.value("targetId", ""));
            const QString session = QString::fromStdString(request.value("sessionId", ""));
            // Held until the reply is sent, so each command sees and changes one consistent set of
            // targets.
            std::lock_guard guard(state_->lock);
            const auto fail = [&reply](const char* text) {
                reply["error"] = {{"code", -32000}, {"message", text}};
            };
            if (method == "Browser.getWindowForTarget") {
                const FakeTarget* t = findLocked(targetId);
                if (!t || !t->inWindow)
                    fail("Browser window not found");
                else if (t->bounds.isEmpty())
                    reply["result"] = {{"windowId", t->windowId},
                                       {"bounds", {{"left", 0}, {"top", 0}}}};
                else
                    reply["result"] = {{"windowId", t->windowId},
                                       {"bounds",
                                        {{"left", t->bounds.left()},
                                         {"top", t->bounds.top()},
                                         {"width", t->bounds.width()},
                                         {"height", t->bounds.height()},
                                         {"windowState", "normal"}}}};
            } else if (method == "Target.getTargets") {
                Json infos = Json::array();
                for (const FakeTarget& t : state_->targets) {
                    infos.push_back({{"targetId", text(t.id)},
                                     {"type", text(t.type)},
                                     {"title", text(t.title)},
                                     {"url", text(t.url)},
                                     {"attached", false}});
                }
                reply["result"] = {{"targetInfos", infos}};
            } else if (method == "Target.attachToTarget") {
                if (!findLocked(targetId))
                    fail("No target with given id found");
                else
                    reply["result"] = {{"sessionId", "session-" + text(targetId)}};
            } else if (method == "Runtime.evaluate") {
                // A session is nothing but its name: "session-A" minus the 8 characters of the
                // prefix gives target A. Evaluation therefore fails once that target has left the
                // list. The expression itself is not looked at; the answer is the target's
                // visibility.
                const FakeTarget* t = findLocked(session.mid(8));
                if (!session.startsWith("session-") || !t)
                    fail("Session with given id not found");
                else
                    reply["result"] = {
                        {"result",
                         {{"type", "string"}, {"value", t->visible ? "visible" : "hidden"}}}};
            } else if (method == "Target.activateTarget") {
                if (!activateLocked(targetId))
                    fail("No target with given id found");
                else
                    reply["result"] = Json::object();
            } else if (method == "Target.setDiscoverTargets") {
                // As a browser does: the targets there already are announced first.
                for (const FakeTarget& t : state_->targets)
                    guarded->sendTextMessage(QString::fromStdString(Json{
                        {"method", "Target.targetCreated"},
                        {"params",
                         {{"targetInfo",
                           {{"targetId", text(t.id)},
                            {"type", text(t.type)},
                            {"title", text(t.title)},
                            {"url", text(t.url)}}}}}}.dump()));
                // No subscription is remembered. Targets created later are not announced unless
                // the test sends the event itself.
                reply["result"] = Json::object();
            } else if (method == "Target.createTarget") {
                const FakeTarget& created =
                    createLocked(QString::fromStdString(params.value("url", "")));
                reply["result"] = {{"targetId", text(created.id)}};
            } else {
                reply["error"] = {{"code", -32601}, {"message", "method not found"}};
            }
            // Sent ahead of replies and errors alike, so a client has to pick out its answer by id
            // and not take the first message.
            if (state_->socketPrelude)
                guarded->sendTextMessage(QString::fromUtf8(*state_->socketPrelude));
            guarded->sendTextMessage(QString::fromStdString(reply.dump()));
        });
    }

public:
    // Must run on the server thread, where the sockets live. The type filter leaves out plain HTTP
    // sockets, which are children of this object too.
    void sendToEverySocket(const QString& message) {
        for (QWebSocket* socket : findChildren<QWebSocket*>(Qt::FindDirectChildrenOnly))
            socket->sendTextMessage(message);
    }

private:
    std::shared_ptr<FakeDevToolsServer::State> state_;
    QTcpServer* tcp_ = nullptr;
    QWebSocketServer* sockets_ = nullptr;
};

}  // namespace

FakeDevToolsServer::FakeDevToolsServer()
    : state_(std::make_shared<State>()), thread_(std::make_unique<QThread>()) {
    // Created without a parent, since an object with one cannot be moved to another thread.
    auto* core = new ServerCore(state_);
    core->moveToThread(thread_.get());
    // Deletes the core, and with it the servers and sockets it owns, on the thread they belong to.
    QObject::connect(thread_.get(), &QThread::finished, core, &QObject::deleteLater);
    thread_->start();
    // Blocks until the server listens, so port_ is valid once the constructor returns. The thread
    // has to be started first, or nothing would run the call and this would wait forever.
    QMetaObject::invokeMethod(
        core, [this, core] { port_ = core->start(); }, Qt::BlockingQueuedConnection);
    core_ = core;
}

// Ends the event loop and waits for the thread, so no reply runs after this. Replies still held
// are dropped unsent.
FakeDevToolsServer::~FakeDevToolsServer() {
    thread_->quit();
    thread_->wait();
}

void FakeDevToolsServer::writeActivePort(const QString& profileFolder) const {
    // Two lines: the port number, then the path of the browser socket.
    writeFile(Paths::configHome() + '/' + profileFolder + "/DevToolsActivePort",
              QByteArray::number(port_) + '\n' + browserPath().toUtf8());
}

void FakeDevToolsServer::setTargets(std::vector<FakeTarget> targets) {
    std::lock_guard guard(state_->lock);
    state_->targets = std::move(targets);
}

std::vector<FakeTarget> FakeDevToolsServer::targets() const {
    std::lock_guard guard(state_->lock);
    return state_->targets;
}

// An empty optional brings back the list built from the targets.
void FakeDevToolsServer::setListBody(std::optional<QByteArray> body) {
    std::lock_guard guard(state_->lock);
    state_->listBody = std::move(body);
}

void FakeDevToolsServer::sendBeforeEachReply(std::optional<QByteArray> message) {
    std::lock_guard guard(state_->lock);
    state_->socketPrelude = std::move(message);
}

// Stays in force for the life of the server, as nothing clears the flag again.
void FakeDevToolsServer::leaveVisibilityUnanswered() {
    std::lock_guard guard(state_->lock);
    state_->visibilityUnanswered = true;
}

void FakeDevToolsServer::hold() {
    std::lock_guard guard(state_->lock);
    state_->held = true;
}

// The flag is cleared at once, but the queue is emptied on the server thread. The call returns
// without waiting, so held replies may still be on their way.
void FakeDevToolsServer::release() {
    {
        std::lock_guard guard(state_->lock);
        state_->held = false;
    }
    auto* core = static_cast<ServerCore*>(core_);
    QMetaObject::invokeMethod(
        core, [core] { core->flush(); }, Qt::QueuedConnection);
}

// Returns after the message was handed to each open socket. Calling it on the server thread would
// deadlock, because the caller would wait for itself.
void FakeDevToolsServer::sendEvent(const QByteArray& message) {
    auto* core = static_cast<ServerCore*>(core_);
    QMetaObject::invokeMethod(
        core, [core, message] { core->sendToEverySocket(QString::fromUtf8(message)); },
        Qt::BlockingQueuedConnection);
}

QStringList FakeDevToolsServer::requests() const {
    std::lock_guard guard(state_->lock);
    return state_->requests;
}

QStringList FakeDevToolsServer::activated() const {
    std::lock_guard guard(state_->lock);
    return state_->activated;
}

}  // namespace skimbolt::testing
