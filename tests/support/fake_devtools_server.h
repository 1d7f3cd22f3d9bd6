#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class QObject;
class QThread;

namespace skimbolt::testing {

// One target as the fake browser reports it.
struct FakeTarget {
    QString id;
    QString title;
    QString url;
    long long windowId = 1;
    bool visible = false;
    QString type = QStringLiteral("page");
    bool inWindow = true;  // false: Browser.getWindowForTarget answers an error
    QRect bounds;          // the window's, in Browser.getWindowForTarget; empty: left and top only
};

// A browser's DevTools endpoint on 127.0.0.1: the HTTP routes /json/list, /json/version,
// /json/activate/<id> and /json/new, and the browser WebSocket with the commands a tab listing
// and activation use. It runs on a thread of its own, so a test thread may block on it.
class FakeDevToolsServer {
public:
    FakeDevToolsServer();
    ~FakeDevToolsServer();
    FakeDevToolsServer(const FakeDevToolsServer&) = delete;
    FakeDevToolsServer& operator=(const FakeDevToolsServer&) = delete;

    quint16 port() const { return port_; }
    static QString browserPath() { return QStringLiteral("/devtools/browser/fake-browser"); }
    // Writes this endpoint's DevToolsActivePort file into $XDG_CONFIG_HOME/<profileFolder>.
    void writeActivePort(const QString& profileFolder) const;

    void setTargets(std::vector<FakeTarget> targets);
    std::vector<FakeTarget> targets() const;
    // Answers /json/list with these bytes instead of the targets.
    void setListBody(std::optional<QByteArray> body);
    // Sends this WebSocket message (an event, say) before each reply of the socket.
    void sendBeforeEachReply(std::optional<QByteArray> message);
    // Sends this WebSocket message (an event, say) now, on every open browser socket.
    void sendEvent(const QByteArray& message);
    // Pages never say whether they are shown, as a renderer still starting up.
    void leaveVisibilityUnanswered();
    // While held, requests stay unanswered; release() answers them in their order.
    void hold();
    void release();

    // "GET /json/list", "WS Browser.getWindowForTarget" … in the order they arrived.
    QStringList requests() const;
    int count(const QString& request) const { return int(requests().count(request)); }
    // The ids activated through /json/activate or Target.activateTarget, in order.
    QStringList activated() const;

    struct State;

private:
    std::shared_ptr<State> state_;
    std::unique_ptr<QThread> thread_;
    QObject* core_ = nullptr;  // lives on thread_
    quint16 port_ = 0;
};

}  // namespace skimbolt::testing
