/*
 * Holds one conversation with a browser's DevTools endpoint: HTTP requests through http(), and a
 * WebSocket through open(), send() and the waits. These calls block their caller but run a Qt
 * event loop meanwhile, so that messages reach receive(), which hands a reply to the handler
 * stored under its id and an event to the event handler. open() has to succeed before send() puts
 * out anything. Replies are measured by devToolsReplyRefusal() before they are parsed, and the
 * free functions turn a wrong shape into an empty value.
 */
#include "platform/linux/devtools_session.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include "platform/worker_stop.h"

namespace skimbolt {

namespace {

// Not below 0, so a deadline already past gives a timer that fires at once. The result fits an int
// because wait() first caps the deadline by the reply time-out; time_point::max() itself would not
// fit.
int remainingMilliseconds(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return int(std::max<long long>(0, left.count()));
}

}  // namespace

// The pointer leads into reply, so reply must outlive it. An error reply, or a result that is no
// object, gives null.
const nlohmann::json* devToolsResult(const nlohmann::json& reply) {
    if (!reply.is_object() || reply.contains("error")) return nullptr;
    const auto found = reply.find("result");
    if (found == reply.end() || !found->is_object()) return nullptr;
    return &*found;
}

std::optional<QString> jsonString(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return QString::fromStdString(found->get_ref<const std::string&>());
}

// Scans the bytes once without building anything; whether they are valid JSON is left to the
// parser. The number of values is an estimate, one for each string, opening bracket and comma:
// ["a",1] gives 3, but [1] gives 1. Multibyte UTF-8 characters cannot be mistaken for quotes or
// brackets, as all their bytes are above 127.
std::optional<QString> devToolsReplyRefusal(const QByteArray& reply) {
    if (reply.size() > kMaxDevToolsReplyBytes)
        return QStringLiteral("larger than %1 bytes").arg(kMaxDevToolsReplyBytes);
    // Parsed whole, each nesting level and value costs far more than its bytes: five million
    // "[" take hundreds of megabytes.
    int depth = 0;
    qsizetype values = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : reply) {
        // Brackets and commas inside a string are text and must not count. A backslash covers just
        // the next byte, so after two backslashes a quote does end the string.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
            case '"':
                inString = true;
                ++values;
                break;
            case '[':
            case '{':
                if (++depth > kMaxDevToolsReplyDepth)
                    return QStringLiteral("nested deeper than %1").arg(kMaxDevToolsReplyDepth);
                ++values;
                break;
            case ']':
            case '}':
                // Stray closing brackets must not take the depth below 0, or they would make room
                // for deeper nesting later.
                if (depth > 0) --depth;
                break;
            case ',':
                ++values;
                break;
            default:
                break;
        }
        if (values > kMaxDevToolsReplyValues)
            return QStringLiteral("more than %1 values").arg(kMaxDevToolsReplyValues);
    }
    return std::nullopt;
}

namespace {

// A refused or invalid text gives the discarded value, which is neither object nor array, so
// callers need only check for the type they want. The final false makes the parser return that
// value instead of throwing.
nlohmann::json parseJson(const QByteArray& bytes) {
    if (devToolsReplyRefusal(bytes)) return nlohmann::json::value_t::discarded;
    return nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr,
                                 false);
}

// An id can become part of a request path such as /json/activate/B, so one with slashes or dots,
// like ../../json/close/T1, must not match.
bool validTargetId(const QString& id) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
    return pattern.match(id).hasMatch();
}

}  // namespace

// None means the reply is no list at all; an empty vector means a list without usable pages. The
// order of the list is kept. jsonString() gives none for an entry such as 3 or null, which differs
// from "page", so the entry is skipped.
std::optional<std::vector<QString>> devToolsPageIds(const QByteArray& listReply) {
    const nlohmann::json list = parseJson(listReply);
    if (!list.is_array()) return std::nullopt;
    // A target without a usable id cannot be addressed and is left out.
    std::vector<QString> ids;
    for (const nlohmann::json& target : list) {
        if (jsonString(target, "type") != QStringLiteral("page")) continue;
        const std::optional<QString> id = jsonString(target, "id");
        if (id && validTargetId(*id)) ids.push_back(*id);
    }
    return ids;
}

// A missing address leaves the path empty, which fails the pattern just as a path of another shape
// does, so the caller gets none in both cases.
std::optional<QString> devToolsBrowserPath(const QByteArray& versionReply) {
    const std::optional<QString> address =
        jsonString(parseJson(versionReply), "webSocketDebuggerUrl");
    static const QRegularExpression browserPath(
        QStringLiteral("^/devtools/browser/[A-Za-z0-9-]{1,64}$"));
    const QString path = address ? QUrl(*address).path() : QString();
    if (!browserPath.match(path).hasMatch()) return std::nullopt;
    return path;
}

std::optional<std::pair<long long, nlohmann::json>> devToolsReply(const QByteArray& message) {
    nlohmann::json parsed = parseJson(message);
    if (!parsed.is_object()) return std::nullopt;
    const auto id = parsed.find("id");
    if (id == parsed.end() || !id->is_number_integer()) return std::nullopt;  // an event
    const long long number = id->get<long long>();
    return std::pair{number, std::move(parsed)};
}

std::optional<std::pair<QString, nlohmann::json>> devToolsEvent(const QByteArray& message) {
    nlohmann::json parsed = parseJson(message);
    // A message whose id is no integer is neither a reply nor an event, and receive() passes over
    // it.
    if (!parsed.is_object() || parsed.contains("id")) return std::nullopt;
    const std::optional<QString> method = jsonString(parsed, "method");
    if (!method) return std::nullopt;
    const auto params = parsed.find("params");
    if (params == parsed.end() || !params->is_object())
        return std::pair{*method, nlohmann::json::object()};
    return std::pair{*method, std::move(*params)};
}

// Covers targets of every type. A missing title or address becomes empty, an entry without a
// string targetId is left out, and of two entries with the same id the later one stays.
std::optional<DevToolsTargetInfos> devToolsTargetInfos(const nlohmann::json& reply) {
    const nlohmann::json* result = devToolsResult(reply);
    if (!result || !result->contains("targetInfos") || !(*result)["targetInfos"].is_array())
        return std::nullopt;
    DevToolsTargetInfos described;
    for (const nlohmann::json& info : (*result)["targetInfos"]) {
        if (const std::optional<QString> id = jsonString(info, "targetId"))
            described[*id] = {jsonString(info, "title").value_or(QString()),
                              jsonString(info, "url").value_or(QString())};
    }
    return described;
}

DevToolsSession::DevToolsSession(DevToolsEndpoint endpoint, std::chrono::milliseconds replyTimeout)
    : endpoint_(std::move(endpoint)), replyTimeout_(replyTimeout) {}

DevToolsSession::~DevToolsSession() {
    close();
}

// A host with colons is an IPv6 address and needs brackets, or its last part could not be told
// from the port.
QString DevToolsSession::origin() const {
    const QString host = endpoint_.host.contains(':') ? '[' + endpoint_.host + ']' : endpoint_.host;
    return host + ':' + QString::number(endpoint_.port);
}

ScriptOutcome<QByteArray> DevToolsSession::http(const QByteArray& verb,
                                                const QString& pathAndQuery) {
    using Outcome = ScriptOutcome<QByteArray>;
    if (!network_) {
        network_ = std::make_unique<QNetworkAccessManager>();
        network_->setProxy(QNetworkProxy::NoProxy);
    }
    const QUrl url(QStringLiteral("http://") + origin() + pathAndQuery, QUrl::StrictMode);
    if (!url.isValid()) return Outcome::failure(ScriptError::invalidRequest, "bad address");
    QNetworkRequest request(url);
    // A redirect is not followed, so the request stays with this endpoint; its status then ends
    // below as a bad reply.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(verb == "PUT" ? network_->put(request, QByteArray())
                                                       : network_->get(request));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Stops an oversized body while it is still arriving; abort() also emits finished, which ends
    // the loop.
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop,
                     [&reply](qint64 received, qint64) {
                         if (received > kMaxDevToolsReplyBytes) reply->abort();
                     });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(int(replyTimeout_.count()));
    // A reply that has already finished emits no further signal, and the loop would run on until
    // the time-out.
    if (!reply->isFinished()) WorkerStop::exec(loop);
    if (!reply->isFinished()) {
        reply->abort();
        if (WorkerStop::stopping())
            return Outcome::failure(ScriptError::timedOut, "stopped waiting for " + pathAndQuery);
        return Outcome::failure(ScriptError::timedOut,
                                "no reply to " + pathAndQuery + " within the reply time-out");
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Without a status no HTTP answer came at all, for instance because the connection was
    // refused.
    if (status == 0) {
        return Outcome::failure(ScriptError::notAuthorised,
                                "cannot reach " + origin() + ": " + reply->errorString());
    }
    const QByteArray body = reply->readAll();
    if (status == 200) {
        if (const std::optional<QString> refusal = devToolsReplyRefusal(body))
            return Outcome::failure(
                ScriptError::badReply,
                "the reply of " + origin() + " to " + pathAndQuery + " is refused: " + *refusal);
        return Outcome::success(body);
    }
    const QString detail = "HTTP " + QString::number(status) + " for " + pathAndQuery + ": " +
                           QString::fromUtf8(body.left(200));
    if (status == 403) return Outcome::failure(ScriptError::notAuthorised, detail);
    if (status == 404) return Outcome::failure(ScriptError::noSuchTab, detail);
    return Outcome::failure(ScriptError::badReply, detail);
}

ScriptOutcome<bool> DevToolsSession::open() {
    using Outcome = ScriptOutcome<bool>;
    if (socket_) return Outcome::success(true);
    QString path = endpoint_.browserPath;
    if (path.isEmpty()) {
        const ScriptOutcome<QByteArray> version = http("GET", QStringLiteral("/json/version"));
        if (!version.ok()) return Outcome::failure(version.errorNumber, version.errorText);
        // Only the path is taken from the reply: the host and port stay our own loopback ones.
        const std::optional<QString> found = devToolsBrowserPath(*version.value);
        if (!found)
            return Outcome::failure(ScriptError::badReply, "no browser socket in /json/version");
        path = *found;
        endpoint_.browserPath = path;
    }

    socket_ = std::make_unique<QWebSocket>();
    socket_->setProxy(QNetworkProxy::NoProxy);
    // A longer message closes the socket while it arrives, before it is gathered whole.
    socket_->setMaxAllowedIncomingMessageSize(quint64(kMaxDevToolsMessageBytes));
    socket_->setMaxAllowedIncomingFrameSize(quint64(kMaxDevToolsMessageBytes));
    // This comes before the handlers that the waits connect. Qt calls slots in the order they were
    // connected, so by the time a wait checks its condition, receive() has already handled the
    // message.
    QObject::connect(socket_.get(), &QWebSocket::textMessageReceived, socket_.get(),
                     [this](const QString& message) { receive(message); });
    // A refused connection or handshake ends in the unconnected state, with or without a
    // "disconnected" signal.
    QObject::connect(
        socket_.get(), &QWebSocket::stateChanged, socket_.get(),
        [this](QAbstractSocket::SocketState state) {
            if (state != QAbstractSocket::UnconnectedState) return;
            // receive() sets closed_ before it aborts the socket, so the reason it recorded is not
            // replaced here.
            if (!closed_ && socket_->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData)
                refusal_ = "a message of " + origin() + " is refused: larger than " +
                           QString::number(kMaxDevToolsMessageBytes) + " bytes";
            closed_ = true;
        });
    QEventLoop loop;
    QObject::connect(socket_.get(), &QWebSocket::connected, &loop, &QEventLoop::quit);
    QObject::connect(socket_.get(), &QWebSocket::stateChanged, &loop,
                     [&loop](QAbstractSocket::SocketState state) {
                         if (state == QAbstractSocket::UnconnectedState) loop.quit();
                     });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(int(replyTimeout_.count()));
    socket_->open(QUrl(QStringLiteral("ws://") + origin() + path));
    WorkerStop::exec(loop);
    if (socket_->state() == QAbstractSocket::ConnectedState) return Outcome::success(true);
    // With closed_ still false the socket has neither connected nor given up, so it was the timer
    // or the worker's stop that ended the loop.
    const bool timedOut = !closed_;
    const QString reason = socket_->errorString();
    socket_->abort();
    closed_ = true;
    if (timedOut)
        return Outcome::failure(ScriptError::timedOut, "no WebSocket handshake from " + origin());
    return Outcome::failure(ScriptError::notAuthorised,
                            "WebSocket to " + origin() + " refused: " + reason);
}

void DevToolsSession::close() {
    if (!socket_) return;
    // With its signals cut, the socket no longer calls back into the session during abort(), so
    // closed_ has to be set by hand. Handlers still in pending_ are not called.
    socket_->disconnect();
    socket_->abort();
    closed_ = true;
}

bool DevToolsSession::isOpen() const {
    return socket_ && !closed_ && socket_->state() == QAbstractSocket::ConnectedState;
}

// On a closed conversation the message is dropped and its handler does not run; a wait for that
// handler then returns false at once. A sessionId directs the command to the target attached under
// it, an empty one leaves it with the browser itself.
void DevToolsSession::send(const char* method, Json params, ReplyHandler handler,
                           const QString& sessionId) {
    if (!isOpen()) return;
    const long long id = nextId_++;
    Json message = {{"id", id}, {"method", method}, {"params", std::move(params)}};
    if (!sessionId.isEmpty()) message["sessionId"] = sessionId.toStdString();
    pending_[id] = std::move(handler);
    // Invalid UTF-8 in the message is replaced, since dump() would otherwise throw on it.
    socket_->sendTextMessage(
        QString::fromStdString(message.dump(-1, ' ', false, Json::error_handler_t::replace)));
}

void DevToolsSession::receive(const QString& text) {
    if (closed_) return;
    const QByteArray message = text.toUtf8();
    // A browser that sends what cannot be read is not talked to further: its replies can no
    // longer be told apart, so waiting for them would only run into the time-out.
    if (const std::optional<QString> refusal = devToolsReplyRefusal(message)) {
        refusal_ = "a message of " + origin() + " is refused: " + *refusal;
        closed_ = true;
        socket_->abort();
        return;
    }
    const auto reply = devToolsReply(message);
    if (!reply) {
        if (!events_) return;
        if (const auto event = devToolsEvent(message)) events_(event->first, event->second);
        return;
    }
    const auto handler = pending_.find(reply->first);
    if (handler == pending_.end()) return;
    // Taken out of pending_ before the call: the handler may call send(), which changes the map,
    // and a second reply with the same id must find nothing. Error replies are handed over too, so
    // the handler has to tell them apart, as devToolsResult() does.
    const ReplyHandler call = std::move(handler->second);
    pending_.erase(handler);
    if (call) call(reply->second);
}

bool DevToolsSession::wait(const std::function<bool()>& done) {
    return wait(done, std::chrono::steady_clock::now() + replyTimeout_);
}

// The reply time-out caps any deadline: with 4000 ms, a deadline 700 ms away waits 700 ms, and
// time_point::max() waits 4000 ms. done() is asked before isOpen(), so a condition already met
// holds even after the conversation has closed.
bool DevToolsSession::wait(const std::function<bool()>& done,
                           std::chrono::steady_clock::time_point deadline) {
    deadline = std::min(deadline, std::chrono::steady_clock::now() + replyTimeout_);
    if (done()) return true;
    if (!isOpen()) return false;
    QEventLoop loop;
    const auto check = [&] {
        if (done() || closed_) loop.quit();
    };
    const QMetaObject::Connection onMessage =
        QObject::connect(socket_.get(), &QWebSocket::textMessageReceived, &loop, check);
    const QMetaObject::Connection onClose =
        QObject::connect(socket_.get(), &QWebSocket::stateChanged, &loop, check);
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(remainingMilliseconds(deadline));
    WorkerStop::exec(loop);
    QObject::disconnect(onMessage);
    QObject::disconnect(onClose);
    // The condition is asked again, whatever ended the loop, because a reply may have come just as
    // the time ran out.
    if (done()) return true;
    // The worker is ending: the conversation ends with it, and every loop over it.
    if (WorkerStop::stopping()) close();
    return false;
}

// Has no timer: it sleeps until a message comes, the connection ends or the worker is stopped.
// When it returns true, receive() has already handled the message.
bool DevToolsSession::waitForMessage() {
    if (!isOpen()) return false;
    bool came = false;
    QEventLoop loop;
    const QMetaObject::Connection onMessage =
        QObject::connect(socket_.get(), &QWebSocket::textMessageReceived, &loop, [&] {
            came = true;
            loop.quit();
        });
    const QMetaObject::Connection onClose =
        QObject::connect(socket_.get(), &QWebSocket::stateChanged, &loop, [&] {
            if (!isOpen()) loop.quit();
        });
    WorkerStop::exec(loop);
    QObject::disconnect(onMessage);
    QObject::disconnect(onClose);
    if (WorkerStop::stopping()) close();
    // A message that receive() refused raises the signal as well, so came alone is not enough. A
    // stop closes the session just above and so gives false, even if a message came.
    return came && !closed_;
}

}  // namespace skimbolt
