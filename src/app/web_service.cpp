/*
 * Builds addresses and form bodies for one web service and sends them. address() starts from
 * baseAddress(), which reads and checks the setting anew on each call, and adds a query made by
 * formText(), as postForm() does for its body. The constructor starts a proxy lookup on a pool
 * thread; until the result is back, getAndForget() queues its requests in waiting_, and the
 * lookup's callback sends them.
 */
#include "app/web_service.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QSet>
#include <QThreadPool>
#include <mutex>
#include <utility>

#include "core/debug_log.h"
#include "platform/main_thread.h"

#ifndef SKIMBOLT_SERVICE_BASE
#error "SKIMBOLT_SERVICE_BASE must name the product web service"
#endif

namespace skimbolt {

namespace {

// Judges whole code points, so letters outside the BMP count too. Marks stay so that a letter and
// its combining accent travel alike.
bool keptAsIs(char32_t c) {
    if (c == U'-' || c == U'.' || c == U'_' || c == U'~') return true;
    return QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

// Looks up no name: apart from "localhost", the host must be a literal address, since QHostAddress
// is null for other text. The whole 127 block and ::1 count as loopback.
bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// baseAddress() runs again for each address built, so refused texts are remembered for the life of
// the process. The mutex guards that set because baseAddress() is static and tied to no thread.
void reportRefusedBase(const QString& text) {
    static std::mutex lock;
    static QSet<QString> reported;
    std::lock_guard guard(lock);
    if (reported.contains(text)) return;
    reported.insert(text);
    debugLog(QStringLiteral("service: refusing base address '%1' (https is required except on "
                            "loopback)")
                 .arg(text));
}

}  // namespace

QString percentEncodeFormText(const QString& text) {
    static const char kHex[] = "0123456789ABCDEF";
    QString result;
    result.reserve(text.size() * 3);
    // toUcs4 turns an unpaired surrogate into U+FFFD, which is then sent encoded.
    for (const char32_t c : text.toUcs4()) {
        if (keptAsIs(c)) {
            result += QString::fromUcs4(&c, 1);
            continue;
        }
        const QByteArray bytes = QString::fromUcs4(&c, 1).toUtf8();
        for (const char byte : bytes) {
            // char may be signed, and a byte such as 0xC3 would then give a negative index. For
            // "+", 0x2B, the shift gives 2 and the mask 11, hence "%2B".
            const auto b = static_cast<unsigned char>(byte);
            result += QLatin1Char('%');
            result += QLatin1Char(kHex[b >> 4]);
            result += QLatin1Char(kHex[b & 0xF]);
        }
    }
    return result;
}

QString formField(const QString& name, const QString& value) {
    return percentEncodeFormText(name) + QLatin1Char('=') + percentEncodeFormText(value);
}

QString formText(const FormPairs& pairs) {
    QStringList fields;
    fields.reserve(qsizetype(pairs.size()));
    for (const auto& [name, value] : pairs) fields << formField(name, value);
    return fields.join(QLatin1Char('&'));
}

WebService& WebService::shared() {
    // Kept for the whole process: the network stack must not be torn down after the
    // application object at exit.
    static WebService* service = new WebService;
    return *service;
}

WebService::WebService() {
    // A redirect to another host or scheme would take the query (the installation's
    // identifier among it) there.
    network_.setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    // The system's proxy for the service, looked up once and off the main thread: the lookup
    // may ask the desktop's settings or run a proxy script.
    const std::optional<QUrl> base = baseAddress();
    // With no address to ask about, or no application object, requests are sent without waiting.
    if (!base || !QCoreApplication::instance()) {
        proxyKnown_ = true;
        return;
    }
    // proxyKnown_ must be true before the loop, or getAndForget() would queue each request again.
    // The exchange empties waiting_ first, so the loop walks a list of its own.
    const auto found = lifetime_.guardOnMain([this](const QNetworkProxy& proxy) {
        network_.setProxy(proxy);
        proxyKnown_ = true;
        for (const QNetworkRequest& request : std::exchange(waiting_, {})) getAndForget(request);
    });
    QThreadPool::globalInstance()->start([found, query = QNetworkProxyQuery(*base)] {
        const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(query);
        found(proxies.isEmpty() ? QNetworkProxy(QNetworkProxy::NoProxy) : proxies.first());
    });
}

std::optional<QUrl> WebService::baseAddress() {
    QString text = qEnvironmentVariable("SKIMBOLT_SERVICE_BASE");
    if (text.isEmpty()) text = QStringLiteral(SKIMBOLT_SERVICE_BASE);
    QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const bool allowed = url.isValid() && !url.host().isEmpty() && !url.hasQuery() &&
                         !url.hasFragment() &&
                         (scheme == QLatin1String("https") ||
                          (scheme == QLatin1String("http") && isLoopbackHost(url.host())));
    if (!allowed) {
        reportRefusedBase(text);
        return std::nullopt;
    }
    // address() appends paths that begin with a slash, so the base must not end in one: "/api/"
    // becomes "/api" and "/" becomes empty.
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/'))) path.chop(1);
    url.setPath(path);
    return url;
}

std::optional<QUrl> WebService::address(const QString& path, const FormPairs& query) {
    std::optional<QUrl> url = baseAddress();
    if (!url) return std::nullopt;
    url->setPath(url->path() + path);
    // The query is encoded already: TolerantMode leaves "%2B" as it is, where DecodedMode would
    // make it "%252B".
    if (!query.empty()) url->setQuery(formText(query), QUrl::TolerantMode);
    // Catches a path without its leading slash on a base that has no path, which QUrl rejects
    // after a host.
    if (!url->isValid()) return std::nullopt;
    return url;
}

void WebService::getAndForget(const QNetworkRequest& request) {
    if (!proxyKnown_) {
        waiting_.push_back(request);
        return;
    }
    QNetworkReply* reply = network_.get(request);
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

// The caller must delete the reply once it has finished. The timeout limits the time without any
// transfer, not the whole exchange, and 0 sets no limit.
QNetworkReply* WebService::postForm(const QUrl& url, const FormPairs& pairs,
                                    std::chrono::milliseconds timeout) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setTransferTimeout(int(timeout.count()));
    return network_.post(request, formText(pairs).toUtf8());
}

bool isTransportError(const QNetworkReply& reply) {
    return isTransportError(reply.error(), httpStatus(reply));
}

bool isTransportError(QNetworkReply::NetworkError error, int status) {
    if (error == QNetworkReply::NoError) return false;
    // 201–299 and 401–499 stand for HTTP statuses that arrived with a response, and so does
    // ProtocolInvalidOperationError: Qt's code for a 400.
    const bool httpStatusError =
        error == QNetworkReply::ProtocolInvalidOperationError ||
        (error >= QNetworkReply::ContentAccessDenied &&
         error <= QNetworkReply::UnknownContentError) ||
        (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
    // A 404 comes as ContentNotFoundError with status 404: not a transport error. A time-out after
    // the headers has a status of 200 but a code outside the ranges above, so it is one.
    return !httpStatusError || status == 0;
}

int httpStatus(const QNetworkReply& reply) {
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

}  // namespace skimbolt
