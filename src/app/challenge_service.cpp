/*
 * Turns the leaderboard's answers and the stored defaults into one shared `state`, which most of
 * the methods read or change. Construction loads that state. A submission reads the jump figures,
 * posts them as a form and, once the reply is accepted, writes rank, dates and the weekly anchor
 * before saving and signalling. The name check and the board fetch change no state and hand their
 * result to a completion, while leaving saves first and then sends a removal that a timer may
 * repeat. JSON is checked for its type before use, so a malformed reply ends in a fallback value
 * or a failure result instead of an exception.
 */
#include "app/challenge_service.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "app/app_info.h"
#include "app/celebrations.h"
#include "app/jump_stats.h"
#include "app/web_service.h"
#include "core/characters.h"
#include "core/debug_log.h"
#include "platform/clock.h"
#include "platform/user_defaults.h"

namespace skimbolt {

namespace {

using nlohmann::json;

// Stored dates beyond this many seconds from the reference date are not believed.
constexpr double kLargestReferenceSeconds = 1e11;
constexpr qint64 kWeekMs = 604800LL * 1000;
constexpr int kSubmitTimeoutMs = 60000;
constexpr int kNameCheckTimeoutMs = 8000;
constexpr int kBoardTimeoutMs = 60000;
constexpr int kRemoveTimeoutMs = 12000;
constexpr std::chrono::milliseconds kRemoveRetryDelay{2000};
// Counts the first request too, so 2 means one request and one retry.
constexpr int kRemoveAttempts = 2;
constexpr size_t kBoardRows = 10;

const QString kPath = QStringLiteral("/leaderboard.php");

// Whole numbers and fractions both pass, and the limit itself is still accepted. A value such as
// 1e300 is finite but far over the limit, so it gives nothing, and `decode` then rejects the whole
// stored state.
std::optional<QDateTime> dateFromReferenceSeconds(const json& value) {
    if (!value.is_number()) return std::nullopt;
    const double seconds = value.get<double>();
    if (!std::isfinite(seconds) || std::fabs(seconds) > kLargestReferenceSeconds)
        return std::nullopt;
    return JumpStats::dateFromReferenceSeconds(seconds);
}

// The JSON library keeps parsed non-negative integers as unsigned and counts them as integers too,
// so the two kinds are told apart here. An unsigned value above the `qint64` maximum gives nothing
// instead of wrapping to a negative one. Neither 3.5 nor "3" is converted.
std::optional<qint64> signedInteger(const json& value) {
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<qint64>();
    if (value.is_number_unsigned() &&
        value.get<uint64_t>() <= uint64_t(std::numeric_limits<qint64>::max()))
        return qint64(value.get<uint64_t>());
    return std::nullopt;
}

// The caller must have checked `is_string()`; the library throws on another type.
QString text(const json& value) {
    return QString::fromStdString(value.get<std::string>());
}

// The last argument turns parse exceptions off, so bad text yields a discarded value. That, like
// an array or a bare number, becomes a null value. Looking up a key in null finds nothing, so
// callers may go straight to `find`.
json parseObject(const QByteArray& body) {
    json value = json::parse(body.begin(), body.end(), nullptr, false);
    return value.is_object() ? value : json();
}

// Strict on purpose of type: 1 and "true" do not count. The type test must come before
// `get<bool>()`, which throws on anything but a boolean.
bool isTrue(const json& object, const char* name) {
    const auto it = object.find(name);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// Checks the 8-4-4-4-12 grouping of hexadecimal digits in either case, not the version or variant
// digits.
bool isUuidText(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(
        "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return pattern.match(text).hasMatch();
}

// Upper case matches what `decode` makes of a stored identifier, so a state survives encoding and
// decoding unchanged.
QString newIdentifier() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Blanks (every space separator, the no-break space too) and tabs only: a line break inside a
// name is the service's to judge.
QString trimNameBlanks(const QString& name) {
    // `begin` and `end` bound a half-open range. For " a\t" they stop at 1 and 2, which leaves
    // "a". A name of blanks alone brings them together, and the result is empty.
    qsizetype begin = 0;
    qsizetype end = name.size();
    auto blank = [](QChar c) {
        return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
    };
    while (begin < end && blank(name[begin])) ++begin;
    while (end > begin && blank(name[end - 1])) --end;
    return name.mid(begin, end - begin);
}

}  // namespace

// MARK: State

ChallengeService::State ChallengeService::State::fresh() {
    // Apart from the identifier, the values come from the member defaults. Nothing is saved here.
    State state;
    state.id = newIdentifier();
    return state;
}

QByteArray ChallengeService::State::encode() const {
    // The date keys are left out of this list and added below when set, since `decode` reads a
    // missing date as absent.
    json object = {
        {"joined", joined},
        {"name", name.toStdString()},
        {"country", country.toStdString()},
        {"id", id.toStdString()},
        {"lastRank", lastRank},
        {"lastOf", lastOf},
        {"awarded", json::array()},
        {"weekAnchorRank", weekAnchorRank},
    };
    for (const QString& badge : awarded) object["awarded"].push_back(badge.toStdString());
    if (lastSubmit) object["lastSubmit"] = JumpStats::referenceSeconds(*lastSubmit);
    if (weekAnchorDate) object["weekAnchorDate"] = JumpStats::referenceSeconds(*weekAnchorDate);
    // The indent of -1 gives one line without padding. The `replace` handler substitutes invalid
    // UTF-8, where the default handler would throw and lose the save.
    return QByteArray::fromStdString(object.dump(-1, ' ', false, json::error_handler_t::replace));
}

std::optional<ChallengeService::State> ChallengeService::State::decode(const QByteArray& data) {
    const json object = parseObject(data);
    if (!object.is_object()) return std::nullopt;
    // Points into `object`, so the result is valid as long as that value lives; null means the key
    // is missing.
    auto field = [&](const char* name) -> const json* {
        const auto it = object.find(name);
        return it == object.end() ? nullptr : &*it;
    };
    const json* joined = field("joined");
    const json* name = field("name");
    const json* country = field("country");
    const json* id = field("id");
    const json* awarded = field("awarded");
    const json* lastRank = field("lastRank");
    const json* lastOf = field("lastOf");
    const json* weekAnchorRank = field("weekAnchorRank");
    // The three numbers are tested for presence alone here. Their type is settled by
    // `signedInteger` further down, which also rejects fractions and values out of range.
    if (!joined || !joined->is_boolean() || !name || !name->is_string() || !country ||
        !country->is_string() || !id || !id->is_string() || !awarded || !awarded->is_array() ||
        !lastRank || !lastOf || !weekAnchorRank)
        return std::nullopt;

    State state;
    state.joined = joined->get<bool>();
    state.name = text(*name);
    state.country = text(*country);
    // Upper-casing comes before the check and the comparison of states, so a lower-case UUID is
    // kept as the same identifier. Text of another shape costs the user the identifier but not the
    // rest of the state.
    state.id = text(*id).toUpper();
    if (!isUuidText(state.id)) state.id = newIdentifier();
    for (const json& badge : *awarded) {
        // One entry of the wrong type rejects the whole state, not just that badge.
        if (!badge.is_string()) return std::nullopt;
        state.awarded << text(badge);
    }
    const auto rank = signedInteger(*lastRank);
    const auto of = signedInteger(*lastOf);
    const auto anchorRank = signedInteger(*weekAnchorRank);
    if (!rank || !of || !anchorRank) return std::nullopt;
    state.lastRank = *rank;
    state.lastOf = *of;
    state.weekAnchorRank = *anchorRank;
    // Optional dates: missing or null means absent; anything else must be a date.
    for (auto [key, target] : {std::pair{"lastSubmit", &state.lastSubmit},
                               std::pair{"weekAnchorDate", &state.weekAnchorDate}}) {
        const json* value = field(key);
        if (!value || value->is_null()) continue;
        *target = dateFromReferenceSeconds(*value);
        // A present but unusable date is an error, unlike a missing one, so the caller falls back
        // to a fresh state.
        if (!*target) return std::nullopt;
    }
    return state;
}

// MARK: Service

ChallengeService::ChallengeService(UserDefaults& defaults, Clock& clock, WebService& service,
                                   FiguresSource figures, QString appVersion)
    : defaults_(defaults),
      clock_(clock),
      service_(service),
      figures_(std::move(figures)),
      appVersion_(std::move(appVersion)) {
    // Runs in the body, when `defaults_` and `key` are already initialised.
    loadState();
}

// Defined here because the header merely declares `Timer`, and destroying the `unique_ptr` members
// needs the complete type.
ChallengeService::~ChallengeService() = default;

ChallengeService& ChallengeService::shared() {
    static ChallengeService* service = [] {
        auto* made = new ChallengeService(
            UserDefaults::standard(), Clock::system(), WebService::shared(),
            [] {
                // Read again for each submission, so the figures are those of the moment it is
                // sent.
                const JumpStats& stats = JumpStats::shared();
                return JumpFigures{stats.store().total, stats.bestStreak()};
            },
            AppInfo::current().version);
        // Lets recorded jumps reach this service through the `LeaderboardPush` interface.
        JumpStats::shared().setLeaderboard(made);
        return made;  // kept until the process ends
    }();
    return *service;
}

void ChallengeService::loadState() {
    // Set first, so missing or undecodable data leaves a usable state. The fresh one is not
    // written back: until something calls `saveState()`, the next start makes another identifier.
    state = State::fresh();
    if (const std::optional<QByteArray> data = defaults_.data(key)) {
        if (std::optional<State> stored = State::decode(*data)) state = std::move(*stored);
    }
}

// The signal follows every call, even if nothing has changed since the last one.
void ChallengeService::saveState() {
    defaults_.setData(key, state.encode());
    Q_EMIT stateChanged();
}

void ChallengeService::submit(std::function<void(bool)> completion) {
    // Refers to the parameter and serves the early exits alone. It must not be used once
    // `completion` has been moved into the reply handler below.
    auto finish = [&completion](bool result) {
        if (completion) completion(result);
    };
    const JumpFigures figures = figures_ ? figures_() : JumpFigures{};
    if (!state.joined || figures.total <= 0) return finish(false);
    const std::optional<QUrl> url = WebService::address(kPath);
    if (!url) return finish(false);

    // The figures and membership are copied now, so later edits do not alter a request under way.
    // The "m" value multiplies before dividing: 100 jumps give 500 / 60 = 8, with the remainder
    // dropped.
    const FormPairs pairs{
        {QStringLiteral("i"), state.id},
        {QStringLiteral("n"), state.name},
        {QStringLiteral("j"), QString::number(figures.total)},
        {QStringLiteral("m"), QString::number(figures.total * 5 / 60)},
        {QStringLiteral("s"), QString::number(figures.bestStreak)},
        {QStringLiteral("v"), appVersion_},
        {QStringLiteral("e"), QStringLiteral("summit")},
        {QStringLiteral("c"), state.country},
    };
    QNetworkReply* reply =
        service_.postForm(*url, pairs, std::chrono::milliseconds(kSubmitTimeoutMs));
    // `deleteLater` waits for the event loop, so the handler connected after it can still read the
    // body. That handler has `this` as its context: if the service is destroyed first, it does not
    // run and the completion is not called.
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    // Only the body counts: the service answers {"ok": true, "rank": R, "of": N}.
    QObject::connect(reply, &QNetworkReply::finished, this,
                     [this, reply, completion = std::move(completion)] {
                         acceptSubmission(reply->readAll(), completion);
                     });
}

void ChallengeService::submitNow() {
    submit(nullptr);
}

void ChallengeService::acceptSubmission(const QByteArray& body,
                                        const std::function<void(bool)>& completion) {
    const json object = parseObject(body);
    // A refusal leaves `lastSubmit` untouched, so the submission stays as due as it was before.
    if (!object.is_object() || !isTrue(object, "ok")) {
        if (completion) completion(false);
        return;
    }
    // A missing, fractional or non-numeric value becomes 0 and does not undo the acceptance.
    auto number = [&object](const char* name) -> qint64 {
        const auto it = object.find(name);
        return it == object.end() ? 0 : signedInteger(*it).value_or(0);
    };
    const qint64 rank = number("rank");
    const qint64 of = number("of");
    // Read once, so a new anchor date and `lastSubmit` are exactly equal.
    const QDateTime now = clock_.now();
    // The anchor holds the rank that opened the current week. After 6 days it stays; after 8 it
    // moves to the new rank. Exactly seven days still keeps it. The absolute value also moves an
    // anchor that lies more than a week ahead, as after the clock was set back.
    if (!state.weekAnchorDate || std::llabs(state.weekAnchorDate->msecsTo(now)) > kWeekMs) {
        state.weekAnchorRank = rank;
        state.weekAnchorDate = now;
    }
    state.lastRank = rank;
    state.lastOf = of;
    state.lastSubmit = now;
    // Saved before the completion runs, so the caller finds the new rank already stored.
    saveState();
    debugLog(QStringLiteral("challenge: rank #%1 of %2").arg(rank).arg(of));
    if (completion) completion(true);
}

bool ChallengeService::submissionDue(std::chrono::seconds age) const {
    if (!state.joined) return false;
    if (!state.lastSubmit) return true;
    // The limit is inclusive: 21600 s becomes 21600000 ms, and an age of exactly that is due. A
    // last submission in the future gives a negative age, which is not due for any age of zero or
    // more.
    return state.lastSubmit->msecsTo(clock_.now()) >= qint64(age.count()) * 1000;
}

void ChallengeService::startScheduledSubmissions() {
    auto submitWhenDue = [this] {
        if (submissionDue(kResubmitAge)) submitNow();
    };
    submitWhenDue();
    // The service owns the timer, so the callback's `this` stays valid. Calling the method again
    // replaces the earlier timer. A tick 3 h after an accepted submission finds it too young for
    // the 6 h limit and sends nothing.
    scheduleTimer_ = clock_.createTimer();
    scheduleTimer_->start(kSubmitCheckInterval, true, submitWhenDue);
}

void ChallengeService::checkName(const QString& name, std::function<void(bool)> completion) {
    auto finish = [&completion](bool result) {
        if (completion) completion(result);
    };
    const QString trimmed = trimNameBlanks(name);
    // On this path and on a missing address, the completion runs before `checkName` returns.
    if (characterCount(trimmed) < 2) return finish(true);
    const std::optional<QUrl> url =
        WebService::address(kPath, {{QStringLiteral("api"), QStringLiteral("checkname")},
                                    {QStringLiteral("n"), trimmed},
                                    {QStringLiteral("i"), state.id}});
    if (!url) return finish(true);

    QNetworkRequest request(*url);
    request.setTransferTimeout(kNameCheckTimeoutMs);
    QNetworkReply* reply = service_.network().get(request);
    // The reply itself is the context, since the handler uses nothing of the service.
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [reply, completion = std::move(completion)] {
                         reply->deleteLater();
                         // Nothing learned counts as free: the service has the last word.
                         bool available = true;
                         const json object = parseObject(reply->readAll());
                         if (object.is_object()) {
                             const auto it = object.find("available");
                             if (it != object.end() && it->is_boolean())
                                 available = it->get<bool>();
                         }
                         if (completion) completion(available);
                     });
}

void ChallengeService::fetchBoard(BoardCompletion completion) {
    // Early exits report no rows; `reached` alone tells not being joined from a missing address.
    auto finish = [&completion](bool reached) {
        if (completion) completion({}, reached);
    };
    // Not joined, there is nothing to fetch, and nothing failed.
    if (!state.joined) return finish(true);
    // The identifier is encoded like any other value, so no stored text can add parameters.
    const std::optional<QUrl> url = WebService::address(
        kPath, {{QStringLiteral("api"), QStringLiteral("full")}, {QStringLiteral("i"), state.id}});
    if (!url) return finish(false);

    QNetworkRequest request(*url);
    request.setTransferTimeout(kBoardTimeoutMs);
    QNetworkReply* reply = service_.network().get(request);
    QObject::connect(
        reply, &QNetworkReply::finished, reply, [reply, completion = std::move(completion)] {
            reply->deleteLater();
            std::vector<Row> rows;
            const json object = parseObject(reply->readAll());
            const auto top = object.find("top");
            // One entry that is not an object makes the whole board unusable, even if it comes
            // after the tenth. The order of the tests matters, as `top` may be the end iterator.
            const bool usable = top != object.end() && top->is_array() &&
                                std::all_of(top->begin(), top->end(),
                                            [](const json& line) { return line.is_object(); });
            if (usable) {
                for (const json& line : *top) {
                    // Keeps the service's order and stops at ten; nothing is sorted here.
                    if (rows.size() == kBoardRows) break;
                    Row row;
                    row.id = QUuid::createUuid();
                    const auto n = line.find("n");
                    row.name = n != line.end() && n->is_string() ? text(*n) : QStringLiteral("?");
                    const auto j = line.find("j");
                    row.jumps = j != line.end() ? signedInteger(*j).value_or(0) : 0;
                    const auto c = line.find("c");
                    // A missing or non-text country is passed as an empty string, which yields no
                    // flag.
                    row.flag = flagEmoji(c != line.end() && c->is_string() ? text(*c) : QString());
                    rows.push_back(std::move(row));
                }
            }
            // An empty but valid list arrives as no rows with `usable` true.
            if (completion) completion(std::move(rows), usable);
        });
}

void ChallengeService::leave() {
    // Copied before `saveState()`, whose signal can run code that edits `state`.
    const QString id = state.id;
    state.joined = false;
    state.weekAnchorRank = 0;
    state.weekAnchorDate.reset();
    // Saved before the request goes out, so a failed removal does not bring the membership back.
    saveState();
    remove(id, 1);
}

void ChallengeService::remove(const QString& id, int attempt) {
    if (attempt > kRemoveAttempts) return;
    const std::optional<QUrl> url = WebService::address(kPath);
    if (!url) return;
    const FormPairs pairs{{QStringLiteral("action"), QStringLiteral("remove")},
                          {QStringLiteral("i"), id}};
    QNetworkReply* reply =
        service_.postForm(*url, pairs, std::chrono::milliseconds(kRemoveTimeoutMs));
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    // `id` and `attempt` are captured by value because the caller's string may be gone when the
    // reply arrives.
    QObject::connect(reply, &QNetworkReply::finished, this, [this, reply, id, attempt] {
        const int status = httpStatus(*reply);
        const bool transportFailed = isTransportError(*reply);
        const json object = parseObject(reply->readAll());
        // Unlike a submission, a removal also needs a working connection and status 200; {"ok":
        // true} with a 404 counts as a failure.
        if (!transportFailed && status == 200 && isTrue(object, "ok")) {
            debugLog(QStringLiteral("challenge: left board (id removed)"));
            return;
        }
        debugLog(QStringLiteral("challenge: remove attempt %1 failed (code %2) \u2014 retrying")
                     .arg(attempt)
                     .arg(status));
        if (attempt >= kRemoveAttempts) return;
        // Spent timers are dropped here, in a reply handler, and not in their own callback, which
        // would destroy a timer while it is running.
        pruneRetryTimers();
        auto timer = clock_.createTimer();
        timer->start(kRemoveRetryDelay, false, [this, id, attempt] { remove(id, attempt + 1); });
        retryTimers_.push_back(std::move(timer));
    });
}

// A one-shot timer that has fired is no longer active; one still waiting for its retry is kept.
void ChallengeService::pruneRetryTimers() {
    std::erase_if(retryTimers_,
                  [](const std::unique_ptr<Timer>& timer) { return !timer->isActive(); });
}

std::optional<Milestone> ChallengeService::rankBadge() const {
    return Celebrations::rankBadge(state);
}

// MARK: Flags

QString flagEmoji(const QString& countryCode) {
    // Counted before upper-casing: "ß" alone would become the two letters "SS".
    if (countryCode.size() != 2) return {};
    const QString code = countryCode.toUpper();
    char32_t scalars[2];
    for (int i = 0; i < 2; ++i) {
        // `countryCode` has two UTF-16 units, so "ÉS" gets this far and is refused by the letter
        // range.
        const QChar c = code[i];
        // Only the 26 Latin capitals have regional indicator symbols.
        if (c < QLatin1Char('A') || c > QLatin1Char('Z')) return {};
        // Offsets from A: "DE" gives 3 and 4, hence U+1F1E9 and U+1F1EA, which are displayed
        // together as one flag.
        scalars[i] = char32_t(0x1F1E6 + (c.unicode() - u'A'));
    }
    return QString::fromUcs4(scalars, 2);
}

}  // namespace skimbolt
