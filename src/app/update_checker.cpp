/*
 * Runs a release check as a chain of steps: the main thread queues the asker, a pool thread asks
 * the permission probes, the main thread sends the GET, and the reply is decoded, compared with
 * the running version and handed to finishCheck(). All askers wait in waiting_ while checking_ is
 * set, so one reply answers them together. A failed check leaves the published release alone,
 * while a good one replaces or clears it. Stage reports and the share ping bypass this chain and
 * expect no answer. The install identifier is made on first use and goes out with both checks and
 * stage reports.
 */
#include "app/update_checker.h"

#include <QLocale>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

#include "app/fetch_helper.h"
#include "app/web_service.h"
#include "core/debug_log.h"
#include "core/perm_copy_variant.h"
#include "platform/main_thread.h"
#include "platform/permission_probes.h"

namespace skimbolt {

namespace {

using nlohmann::json;

// Sent as "e" by both the check and the stage reports, so the service sees one value in the two.
const QString kEdition = QStringLiteral("summit");

// Applied both to what is sent and to what isNewer() compares, so an unknown version is reported
// and judged as the same "0".
QString orZero(const QString& text) {
    return text.isEmpty() ? QStringLiteral("0") : text;
}

// A version piece's number: an optional sign and its leading digits. "1b" counts 1 (so "2.1b"
// is newer than "2.0"); a piece without leading digits counts 0. Saturates instead of wrapping.
qint64 pieceNumber(QStringView piece) {
    qsizetype i = 0;
    bool negative = false;
    // A sign with no digits after it still ends as 0, because the loop below then adds nothing.
    if (i < piece.size() && (piece[i] == u'+' || piece[i] == u'-')) {
        negative = piece[i] == u'-';
        ++i;
    }
    qint64 value = 0;
    for (; i < piece.size() && piece[i] >= u'0' && piece[i] <= u'9'; ++i) {
        const int digit = piece[i].unicode() - u'0';
        // Tested before multiplying, as signed overflow is undefined. With 922337203685477580 so
        // far, a digit 7 still fits and gives exactly the maximum, while an 8 saturates.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10) {
            value = std::numeric_limits<qint64>::max();
            break;
        }
        value = value * 10 + digit;
    }
    // Cannot overflow: value is at most the maximum, whose negative is still in range.
    return negative ? -value : value;
}

}  // namespace

std::optional<UpdateChecker::Release> UpdateChecker::Release::decode(const QByteArray& bytes) {
    // The last argument turns exceptions off: malformed bytes give a discarded value, which is not
    // an object and so fails the next test.
    const json value = json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (!value.is_object()) return std::nullopt;
    // A missing key and a value of another type both give nothing; an empty string is accepted, so
    // a release may have empty notes.
    const auto text = [&](const char* key) -> std::optional<QString> {
        const auto it = value.find(key);
        if (it == value.end() || !it->is_string()) return std::nullopt;
        return QString::fromStdString(it->get<std::string>());
    };
    Release release;
    const auto version = text("version");
    const auto url = text("url");
    const auto notes = text("notes");
    std::optional<QString> build = text("build");
    // Reached with a result only when "build" is present but not a string. The unsigned test comes
    // first because is_number_integer() is also true for unsigned values, and those above the
    // signed range would not survive the qint64 road. 61 becomes "61"; 6.5 and null match neither
    // branch and fail the decode.
    if (const auto it = value.find("build"); !build && it != value.end()) {
        if (it->is_number_unsigned())
            build = QString::number(it->get<quint64>());
        else if (it->is_number_integer())
            build = QString::number(it->get<qint64>());
    }
    if (!version || !build || !url || !notes) return std::nullopt;
    return Release{*version, *build, *url, *notes};
}

// The build is written as a string even if it arrived as an integer; decode() reads both, so the
// round trip gives an equal Release.
QByteArray UpdateChecker::Release::encode() const {
    json value = json::object();
    value["version"] = version.toStdString();
    value["build"] = build.toStdString();
    value["url"] = url.toStdString();
    value["notes"] = notes.toStdString();
    return QByteArray::fromStdString(value.dump());
}

// decode() takes any string as the url, so this is where the address is judged. An http or file
// address, or one without a host, gives nothing, and the caller must have another page to fall
// back on.
std::optional<QUrl> UpdateChecker::Release::safeUrl() const {
    const QUrl page(url, QUrl::StrictMode);
    if (!page.isValid() || page.scheme() != QLatin1String("https") || page.host().isEmpty())
        return std::nullopt;
    return page;
}

UpdateChecker::Environment UpdateChecker::Environment::live() {
    // The app's version is taken once, here; the rest are functions, asked again whenever a check
    // or report needs them.
    return {AppInfo::current(),
            [] {
                const QLocale::Territory territory = QLocale::system().territory();
                if (territory == QLocale::AnyTerritory) return QString();
                return QLocale::territoryToCode(territory);
            },
            // The probes the onboarding and the settings ask, so all three give one answer.
            [] { return PermissionProbes::system().accessibilityTrusted(); },
            [] { return PermissionProbes::system().screenCaptureAvailable(); },
            [] { return skimbolt::permCopyVariant(UserDefaults::standard()); }};
}

// The first call must come from the main thread, since the object belongs to the thread that makes
// it. The fetch is set before the reference is handed out, so even the first check goes through
// the helper.
UpdateChecker& UpdateChecker::shared() {
    // Kept for the whole process, like the network access manager its requests use.
    static UpdateChecker* checker = [] {
        auto* made = new UpdateChecker(UserDefaults::standard(), WebService::shared(),
                                       Clock::system(), Environment::live());
        // The check runs every six hours for the program's whole life: in a helper process,
        // the TLS libraries of an https address do not stay resident in between.
        made->setFetch(std::bind_front(&fetchInHelper, fetchHelperBesideProgram()));
        return made;
    }();
    return *checker;
}

// The defaults, service and clock are kept by reference and must outlive the checker.
UpdateChecker::UpdateChecker(UserDefaults& defaults, WebService& service, Clock& clock,
                             Environment environment, QObject* parent)
    : QObject(parent),
      defaults_(defaults),
      service_(service),
      clock_(clock),
      environment_(std::move(environment)) {}

UpdateChecker::~UpdateChecker() = default;

// Safe to repeat while a check is on its way: check() then joins that one. The old timer is
// stopped before it is replaced, so two periods do not run side by side.
void UpdateChecker::start() {
    check();
    if (timer_) timer_->stop();
    timer_ = clock_.createTimer();
    timer_->start(kCheckInterval, true, [this] { check(); });
}

// Not const, since installID() may create and store the identifier. Unset environment functions
// give an empty region and the variant "a". If the full address cannot be formed, the plain one
// without a query is tried; send() treats a missing result as a failed check.
std::optional<QUrl> UpdateChecker::checkURL(const Permissions& permissions) {
    const Environment& e = environment_;
    const FormPairs query = {
        {"v", orZero(e.app.version)},
        {"b", orZero(e.app.build)},
        {"e", kEdition},
        {"id", installID()},
        {"r", e.region ? e.region() : QString()},
        {"ax", permissions.accessibilityTrusted ? "1" : "0"},
        {"sr", permissions.screenRecordingAllowed ? "1" : "0"},
        {"pv", e.permCopyVariant ? e.permCopyVariant() : QStringLiteral("a")},
    };
    if (auto url = WebService::address(QStringLiteral("/version.php"), query)) return url;
    return WebService::address(QStringLiteral("/version.json"));
}

void UpdateChecker::check(std::function<void(std::optional<Release>)> completion) {
    // The wrapper drops the failed flag, so callers here cannot tell a failure from nothing newer.
    // It also makes an empty completion, as start() passes, harmless.
    checkOutcome([completion](CheckOutcome outcome) {
        if (completion) completion(std::move(outcome.newer));
    });
}

void UpdateChecker::checkOutcome(std::function<void(CheckOutcome)> completion) {
    // Queued before the flag is tested, so a second asker is served by the running check: two
    // calls in a row leave two completions and one request.
    waiting_.push_back(std::move(completion));
    if (checking_) return;
    checking_ = true;
    // The probes wait on the display and the session bus, which may be slow to answer.
    QPointer<UpdateChecker> self(this);
    // The probes are copied into the task because the checker may be destroyed while they wait.
    // The worker only passes the pointer on; it is tested and used on the main thread, where the
    // checker lives.
    QThreadPool::globalInstance()->start(
        [self, ax = environment_.accessibilityTrusted, sr = environment_.screenRecordingAllowed] {
            // An unset probe counts as not granted.
            const Permissions permissions{ax && ax(), sr && sr()};
            onMain([self, permissions] {
                if (self) self->send(permissions);
            });
        });
}

void UpdateChecker::send(const Permissions& permissions) {
    const std::optional<QUrl> url = checkURL(permissions);
    if (!url) {
        debugLog(QStringLiteral("update: check failed (no service address)"));
        // Finished from the event loop, as a reply would be, and dropped if the checker is gone by
        // then.
        QTimer::singleShot(0, this, [this] { finishCheck({}, false); });
        return;
    }
    const auto answered = [this](const FetchOutcome& reply) {
        const QByteArray& body = reply.body;
        // Without a transport error the reply is judged by its body alone.
        const bool transportError = isTransportError(reply.error, reply.httpStatus);
        if (transportError || body.isEmpty()) {
            const QString why = transportError ? reply.errorString : QStringLiteral("bad payload");
            debugLog(QStringLiteral("update: check failed (%1)").arg(why));
            finishCheck({}, false);
            return;
        }
        const std::optional<Release> release = Release::decode(body);
        if (!release) {
            debugLog(QStringLiteral("update: check failed (bad payload)"));
            finishCheck({}, false);
            return;
        }
        const bool newer = isNewer(*release);
        debugLog(QStringLiteral("update: remote %1(%2) newer=%3")
                     .arg(release->version, release->build,
                          newer ? QStringLiteral("true") : QStringLiteral("false")));
        // Nothing newer is still a successful answer: it publishes an empty value and so withdraws
        // a release published earlier.
        finishCheck(newer ? release : std::nullopt, true);
    };
    if (fetch_)
        fetch_(*url, checkTimeout_, this, answered);
    else
        fetchOnce(service_.network(), *url, checkTimeout_, this, answered);
}

void UpdateChecker::finishCheck(std::optional<Release> newer, bool publish) {
    // Taken first: a completion may ask for the next check.
    const std::vector<std::function<void(CheckOutcome)>> waiting = std::exchange(waiting_, {});
    // Cleared before the completions run, so a check asked from one of them starts its own request
    // instead of queueing with nothing on its way to answer it.
    checking_ = false;
    // All four fields are compared, so the same release found again emits nothing, but changed
    // notes alone do. Listeners hear of the change before the completions run.
    if (publish && available_ != newer) {
        available_ = newer;
        Q_EMIT availableChanged();
    }
    // Only a check that got a release record has an answer; every other one failed.
    for (const auto& completion : waiting)
        if (completion) completion(CheckOutcome{newer, !publish});
}

bool UpdateChecker::isNewer(const Release& release) const {
    switch (compareVersions(release.version, orZero(environment_.app.version))) {
        case Order::Descending:
            return true;
        case Order::Ascending:
            return false;
        case Order::Same:
            break;
    }
    return compareVersions(release.build, orZero(environment_.app.build)) == Order::Descending;
}

UpdateChecker::Order UpdateChecker::compareVersions(const QString& a, const QString& b) {
    // Empty pieces are dropped, so "1..2" reads as 1 and 2.
    const QStringList left = a.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    const QStringList right = b.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    const qsizetype count = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < count; ++i) {
        // The shorter version is padded with zeros, which makes "1.2" equal to "1.2.0". The first
        // difference decides: for "1.4.2" against "1.5", 4 < 5 gives Ascending and the 2 is not
        // looked at.
        const qint64 x = i < left.size() ? pieceNumber(left[i]) : 0;
        const qint64 y = i < right.size() ? pieceNumber(right[i]) : 0;
        if (x < y) return Order::Ascending;
        if (x > y) return Order::Descending;
    }
    return Order::Same;
}

// Once read, the identifier is held in memory, so a later change in the defaults is not seen by
// this object. A stored empty string counts as missing and is replaced.
QString UpdateChecker::installID() {
    if (installID_) return *installID_;
    static const QString key = QStringLiteral("sk.install.id");
    std::optional<QString> stored = defaults_.string(key);
    if (!stored || stored->isEmpty()) {
        stored = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        defaults_.setString(key, *stored);
    }
    installID_ = stored;
    return *installID_;
}

void UpdateChecker::reportStage(const QString& stage) {
    const QString key = QStringLiteral("sk.stage.") + stage;
    if (defaults_.boolValue(key)) return;
    // If the address cannot be formed or the request is lost, the stage stays marked and is not
    // sent again.
    defaults_.setBool(key, true);
    const Environment& e = environment_;
    const std::optional<QUrl> url = WebService::address(QStringLiteral("/version.php"),
                                                        {{"v", orZero(e.app.version)},
                                                         {"b", orZero(e.app.build)},
                                                         {"e", kEdition},
                                                         {"id", installID()},
                                                         {"stage", stage},
                                                         {"r", e.region ? e.region() : QString()}});
    if (!url) return;
    debugLog(QStringLiteral("funnel: report stage=") + stage);
    service_.getAndForget(QNetworkRequest(*url));
}

// Keeps no flag, unlike reportStage(): each call asks for a new request.
void UpdateChecker::pingShare() {
    if (const auto url = WebService::address(QStringLiteral("/share.php")))
        service_.getAndForget(QNetworkRequest(*url));
}

}  // namespace skimbolt
