#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/lifetime_guard.h"

namespace skimbolt {

using FormPairs = std::vector<std::pair<QString, QString>>;

// Percent-encodes one name or value: Unicode letters, marks and digits and "-", ".", "_", "~"
// stay; every other character becomes "%" and two upper-case hex digits per UTF-8 byte, so
// "+", "&" and "=" arrive intact through any form decoder.
QString percentEncodeFormText(const QString& text);
// One pair of a form or query: the encoded name, "=" and the encoded value.
QString formField(const QString& name, const QString& value);
// The pairs as formField texts joined by "&", in the given order.
QString formText(const FormPairs& pairs);

// The product web service: where it is and the one network access manager every request to
// it goes through, which follows no redirect to another host, port or scheme. Lives on the main
// thread.
class WebService {
public:
    static WebService& shared();  // made on first use, which must be on the main thread

    WebService();
    WebService(const WebService&) = delete;
    WebService& operator=(const WebService&) = delete;

    QNetworkAccessManager& network() { return network_; }

    // The base address: $SKIMBOLT_SERVICE_BASE when set, else the build's setting. Only https
    // is accepted, or http to a loopback host; anything else gives no address (logged once).
    static std::optional<QUrl> baseAddress();
    // The base address followed by `path`, with the query items in order, each encoded by
    // formField. Nothing when there is no base address.
    static std::optional<QUrl> address(const QString& path, const FormPairs& query = {});

    // A GET whose reply is ignored.
    void getAndForget(const QNetworkRequest& request);
    // A form POST ("application/x-www-form-urlencoded") of the pairs to `url`.
    QNetworkReply* postForm(const QUrl& url, const FormPairs& pairs,
                            std::chrono::milliseconds timeout);

private:
    QNetworkAccessManager network_;
    // The service's proxy is looked up off the main thread; reports made before it is known
    // wait for it.
    bool proxyKnown_ = false;
    std::vector<QNetworkRequest> waiting_;
    LifetimeGuard lifetime_;
};

// Whether a reply failed below HTTP (no connection, time-out, TLS, aborted …), as opposed to
// an HTTP status that came back with the service's own answer.
bool isTransportError(const QNetworkReply& reply);
// The same from a reply's error code and HTTP status.
bool isTransportError(QNetworkReply::NetworkError error, int httpStatus);
// The HTTP status of a reply, 0 when no HTTP response arrived.
int httpStatus(const QNetworkReply& reply);

}  // namespace skimbolt
