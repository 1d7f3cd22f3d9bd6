#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

namespace skimbolt {

// What one GET brought back: Qt's error code and text, the HTTP status (0 when no response
// arrived) and the body.
struct FetchOutcome {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int httpStatus = 0;
    QString errorString;
    QByteArray body;

    bool operator==(const FetchOutcome&) const = default;
    // A failure with no reply to show for it (a helper that did not run or answer).
    static FetchOutcome failed(const QString& why);
    static FetchOutcome of(QNetworkReply& reply);  // of a finished reply
};

// One GET that bypasses any cache, with a transfer time-out; `done` runs on `context`'s thread
// once it ends, never after `context` is gone.
void fetchOnce(QNetworkAccessManager& network, const QUrl& url, std::chrono::milliseconds timeout,
               QObject* context, std::function<void(FetchOutcome)> done);

// How an outcome travels from the fetch helper to the program: one line of error code and
// status, one line of error text, then the body as it came.
QByteArray encodeFetchOutcome(const FetchOutcome& outcome);
std::optional<FetchOutcome> decodeFetchOutcome(const QByteArray& bytes);

}  // namespace skimbolt
