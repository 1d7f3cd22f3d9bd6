/*
 * Posts a feedback message as a form and reports success or failure to the caller's completion.
 * send() builds the request and, once the reply has finished, passes its status and any transport
 * error to handleFeedbackReply(), which logs and judges them. Both that path and the early exit
 * without an address end in complete(), so the caller gets its answer the same way in either case.
 */
#include "app/feedback_service.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include "app/web_service.h"
#include "core/characters.h"
#include "core/debug_log.h"
#include "platform/main_thread.h"

namespace skimbolt::FeedbackService {

namespace {

constexpr int kTimeoutMs = 20000;

// An empty completion is dropped here, because calling an empty std::function throws.
void complete(std::function<void(bool)> completion, bool result) {
    if (!completion) return;
    onMain([completion = std::move(completion), result] { completion(result); });
}

}  // namespace

QString rawValue(Category category) {
    switch (category) {
        case Category::bug:
            return QStringLiteral("bug");
        case Category::feature:
            return QStringLiteral("feature");
        case Category::marketing:
            return QStringLiteral("marketing");
        case Category::other:
            return QStringLiteral("other");
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return QStringLiteral("other");
}

// Searches through rawValue(), so the two directions cannot disagree. The match is exact, and a
// category left out of allCategories would not be found.
std::optional<Category> categoryFromRawValue(const QString& raw) {
    for (const Category category : allCategories)
        if (rawValue(category) == raw) return category;
    return std::nullopt;
}

void send(const QString& message, Category category, const QString& email,
          std::function<void(bool)> completion) {
    const std::optional<QUrl> url = WebService::address(QStringLiteral("/feedback.php"));
    if (!url) {
        complete(std::move(completion), false);
        return;
    }
    QNetworkRequest request(*url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    // A transfer that stalls for 20 seconds is aborted; the reply still emits finished, so the
    // completion runs then too.
    request.setTransferTimeout(kTimeoutMs);
    // A followed redirect would turn the POST into a GET without the message and still look
    // like success; a 3xx stays the service's own answer.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);

    const QString category_ = rawValue(category);
    const FormPairs pairs{{QStringLiteral("message"), message},
                          {QStringLiteral("category"), category_},
                          {QStringLiteral("email"), email},
                          {QStringLiteral("share"), QStringLiteral("0")},
                          {QStringLiteral("source"), QStringLiteral("app-summit")}};
    // Only the category and the length are logged, not the user's text or email address.
    debugLog(QStringLiteral("feedback: sending (%1, %2 chars)")
                 .arg(category_, QString::number(characterCount(message))));

    QNetworkReply* reply = WebService::shared().network().post(request, formText(pairs).toUtf8());
    // The reply is also the context object, so the connection ends with it. It is emitting the
    // signal at this moment, hence deleteLater() rather than delete.
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [reply, completion = std::move(completion)]() mutable {
                         std::optional<QString> transportError;
                         // Qt also reports a status such as 404 as an error; that is an answer
                         // from the service and is logged with its status and "nil".
                         if (isTransportError(*reply)) transportError = reply->errorString();
                         const int status = httpStatus(*reply);
                         reply->deleteLater();
                         handleFeedbackReply(status, transportError, std::move(completion));
                     });
}

void handleFeedbackReply(int status, const std::optional<QString>& transportError,
                         std::function<void(bool)> completion) {
    // The status alone decides, and the error text is only logged. No response means 0, which is
    // out of range; an unfollowed 302 is within it.
    const bool ok = status >= 200 && status <= 399;
    // One arg() pass, so a "%" inside the error text is never taken for a placeholder.
    debugLog(QStringLiteral("feedback: reply status=%1 err=%2 \u2192 %3")
                 .arg(QString::number(status),
                      transportError ? *transportError : QStringLiteral("nil"),
                      ok ? QStringLiteral("OK") : QStringLiteral("FAIL")));
    complete(std::move(completion), ok);
}

}  // namespace skimbolt::FeedbackService
