/*
 * Runs a GET and reduces its reply to a plain value that can also travel as bytes. A finished
 * reply is copied into an outcome before the callback gets it, so callers never hold the reply
 * itself. The encoder and decoder share one layout, three line breaks ahead of the body, and have
 * to change together.
 */
#include "app/network_fetch.h"

#include <QNetworkRequest>

namespace skimbolt {

namespace {

const QByteArray kFetchWireTag = QByteArrayLiteral("skimbolt-fetch 1");

}  // namespace

FetchOutcome FetchOutcome::failed(const QString& why) {
    FetchOutcome outcome;
    outcome.error = QNetworkReply::UnknownNetworkError;
    outcome.errorString = why;
    return outcome;
}

FetchOutcome FetchOutcome::of(QNetworkReply& reply) {
    FetchOutcome outcome;
    outcome.error = reply.error();
    // Without a response the attribute is an invalid variant, which converts to 0.
    outcome.httpStatus = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (outcome.error != QNetworkReply::NoError) outcome.errorString = reply.errorString();
    if (reply.isOpen()) outcome.body = reply.readAll();  // an aborted reply is closed
    return outcome;
}

void fetchOnce(QNetworkAccessManager& network, const QUrl& url, std::chrono::milliseconds timeout,
               QObject* context, std::function<void(FetchOutcome)> done) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(int(timeout.count()));
    // Also in the fetch helper, whose network access manager is its own.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    QNetworkReply* reply = network.get(request);
    reply->setParent(context);  // a context that goes away takes its pending request with it
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, done = std::move(done)] {
        // Deletion waits for the event loop, so the reply is still there to be read on the next
        // line.
        reply->deleteLater();
        done(FetchOutcome::of(*reply));
    });
}

QByteArray encodeFetchOutcome(const FetchOutcome& outcome) {
    QString text = outcome.errorString;
    // The decoder ends the text at the third line break; one left inside it would push the rest
    // into the body.
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return kFetchWireTag + '\n' + QByteArray::number(int(outcome.error)) + ' ' +
           QByteArray::number(outcome.httpStatus) + '\n' + text.toUtf8() + '\n' + outcome.body;
}

std::optional<FetchOutcome> decodeFetchOutcome(const QByteArray& bytes) {
    // Only the first three line breaks are sought, so the body may hold its own. After the tag
    // line, "0 200", an empty line and "hi" give error 0, status 200, no text and body "hi".
    const qsizetype tagEnd = bytes.indexOf('\n');
    const qsizetype codesEnd = tagEnd < 0 ? -1 : bytes.indexOf('\n', tagEnd + 1);
    const qsizetype textEnd = codesEnd < 0 ? -1 : bytes.indexOf('\n', codesEnd + 1);
    if (textEnd < 0 || bytes.left(tagEnd) != kFetchWireTag) return std::nullopt;
    const QList<QByteArray> codes = bytes.mid(tagEnd + 1, codesEnd - tagEnd - 1).split(' ');
    bool errorOk = false;
    bool statusOk = false;
    FetchOutcome outcome;
    if (codes.size() == 2) {
        outcome.error = QNetworkReply::NetworkError(codes[0].toInt(&errorOk));
        outcome.httpStatus = codes[1].toInt(&statusOk);
    }
    // Any count of codes other than two leaves both flags false and is refused here too.
    if (!errorOk || !statusOk) return std::nullopt;
    outcome.errorString = QString::fromUtf8(bytes.mid(codesEnd + 1, textEnd - codesEnd - 1));
    outcome.body = bytes.mid(textEnd + 1);
    return outcome;
}

}  // namespace skimbolt
