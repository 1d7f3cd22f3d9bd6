#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/browser_scripting.h"
#include "platform/linux/devtools_endpoint.h"

class QNetworkAccessManager;
class QWebSocket;

namespace skimbolt {

// One conversation with a browser's DevTools endpoint: plain HTTP requests and commands over
// the browser's WebSocket. It lives on one thread and blocks that thread while it waits, at
// most the reply time-out per wait, and not at all once its worker is told to stop
// (WorkerStop): the socket is closed then. Build it on the thread that uses it.
class DevToolsSession {
public:
    using Json = nlohmann::json;
    // Called with the whole reply message of a command ("result" or "error" inside).
    using ReplyHandler = std::function<void(const Json& reply)>;
    // Called with an event's method and parameters.
    using EventHandler = std::function<void(const QString& method, const Json& params)>;

    DevToolsSession(DevToolsEndpoint endpoint, std::chrono::milliseconds replyTimeout);
    ~DevToolsSession();
    DevToolsSession(const DevToolsSession&) = delete;
    DevToolsSession& operator=(const DevToolsSession&) = delete;

    // GET (or PUT) of a path on the endpoint; the body of a 200 reply.
    ScriptOutcome<QByteArray> http(const QByteArray& verb, const QString& pathAndQuery);
    // Opens the browser WebSocket (asking /json/version for its path when the profile did not
    // name it).
    ScriptOutcome<bool> open();
    // Sends a command; `handler` sees its reply while wait() runs.
    void send(const char* method, Json params, ReplyHandler handler, const QString& sessionId = {});
    // Handles replies until `done` holds, the socket closes or `deadline` passes (at most the
    // reply time-out from now). True when `done` holds.
    bool wait(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline);
    bool wait(const std::function<bool()>& done);
    // Handles what the browser sends until a message came, the socket closes or the worker is
    // told to stop; no time-out and no timer: a watch of the browser's events sleeps meanwhile.
    // True when a message came.
    bool waitForMessage();
    bool isOpen() const;
    // Why the socket was closed on the browser, when it sent something beyond the bounds.
    const QString& refusal() const { return refusal_; }
    // Closes the socket; the handlers of unanswered commands see nothing more.
    void close();
    // Forgets the handlers of commands still unanswered; their replies are ignored.
    void dropPending() { pending_.clear(); }
    // Sees each event the browser sends while wait() runs; events are ignored without one.
    void setEventHandler(EventHandler handler) { events_ = std::move(handler); }

    const DevToolsEndpoint& endpoint() const { return endpoint_; }

private:
    void receive(const QString& message);
    QString origin() const;

    DevToolsEndpoint endpoint_;
    std::chrono::milliseconds replyTimeout_;
    std::unique_ptr<QNetworkAccessManager> network_;
    std::unique_ptr<QWebSocket> socket_;
    std::unordered_map<long long, ReplyHandler> pending_;
    EventHandler events_;
    long long nextId_ = 1;
    bool closed_ = false;
    QString refusal_;
};

// A reply's "result" object, or none when it carries an error or no result.
const nlohmann::json* devToolsResult(const nlohmann::json& reply);
// A string member of a JSON object, or none when it is missing or not a string.
std::optional<QString> jsonString(const nlohmann::json& object, const char* key);

// The most a browser's reply may hold, over HTTP or as one WebSocket message: its bytes, how
// deep its arrays and objects nest, and its values (strings, containers and commas counted). A
// browser with a few thousand tabs stays below them (about 26 values a tab); parsing what they
// allow costs a few megabytes at most.
inline constexpr qsizetype kMaxDevToolsReplyBytes = 4 * 1024 * 1024;
// A WebSocket message costs about twice as much on its way in (its frames, then as text).
inline constexpr qsizetype kMaxDevToolsMessageBytes = 2 * 1024 * 1024;
inline constexpr int kMaxDevToolsReplyDepth = 64;
inline constexpr qsizetype kMaxDevToolsReplyValues = 100000;
// Why a reply is refused before it is parsed ("nested deeper than 64"), none when it is within
// the bounds. Only scans the bytes.
std::optional<QString> devToolsReplyRefusal(const QByteArray& reply);

// Readers of the browser's replies; anything unexpected in them, or beyond the bounds, gives
// none.
// The addressable page targets of a /json/list reply, in its order; none when it is no list.
std::optional<std::vector<QString>> devToolsPageIds(const QByteArray& listReply);
// The browser socket's path in a /json/version reply (its host and port are never taken).
std::optional<QString> devToolsBrowserPath(const QByteArray& versionReply);
// A socket message answering a command: its id and the whole message; none for events.
std::optional<std::pair<long long, nlohmann::json>> devToolsReply(const QByteArray& message);
// A socket message that is an event: its method and parameters (an object); none otherwise.
std::optional<std::pair<QString, nlohmann::json>> devToolsEvent(const QByteArray& message);
// A Target.getTargets reply: each target's title and address by target id.
using DevToolsTargetInfos = std::map<QString, std::pair<QString, QString>>;
std::optional<DevToolsTargetInfos> devToolsTargetInfos(const nlohmann::json& reply);

}  // namespace skimbolt
