/*
 * Counts uses by day, kind and target, answers questions about them, and keeps them in a JSON
 * file. Recording calls are queued to the object's own thread, where they change the store and
 * start a delayed save; the save encodes a snapshot and hands it to a single writer thread. The
 * queries read the store directly and take no lock, so they belong on that same thread. Before
 * exit, flush applies queued changes, saves what is still pending and waits for the writer.
 */
#include "app/jump_stats.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

#include "app/update_checker.h"
#include "core/debug_log.h"
#include "platform/paths.h"

namespace skimbolt {

namespace {

using nlohmann::json;

// 2001-01-01 00:00:00 UTC in seconds since the Unix epoch.
constexpr double kReferenceEpoch = 978307200.0;

// Unsigned comes first because the library also counts unsigned values as integers, and a large
// one would wrap to a negative. 9223372036854775808 gives nothing, as do 3.5, text and null.
std::optional<qint64> integer(const json& value) {
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        if (n > std::uint64_t(std::numeric_limits<qint64>::max())) return std::nullopt;
        return qint64(n);
    }
    if (value.is_number_integer()) return value.get<qint64>();
    // A whole number written with a fraction or exponent ("3.0", "1e2") is still a count.
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // The limit stays below 2^63, about 9.22e18, so the cast cannot overflow.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e18) return qint64(d);
    }
    return std::nullopt;
}

// A missing key or a value that is no object gives an empty map. {"a": 1, "b": "x"} also gives an
// empty map, not just "a".
std::map<QString, qint64> counts(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_object()) return {};
    std::map<QString, qint64> result;
    for (auto entry = it->begin(); entry != it->end(); ++entry) {
        const auto n = integer(entry.value());
        if (!n) return {};  // one wrong value spoils the whole map, as for any typed decoder
        result[QString::fromStdString(entry.key())] = *n;
    }
    return result;
}

// Same rule as for counts: one item that is not text empties the whole list.
QStringList strings(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_array()) return {};
    QStringList result;
    for (const json& item : *it) {
        if (!item.is_string()) return {};
        result << QString::fromStdString(item.get<std::string>());
    }
    return result;
}

qint64 number(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end()) return 0;
    return integer(*it).value_or(0);
}

json countsJson(const std::map<QString, qint64>& map) {
    json object = json::object();
    for (const auto& [key, value] : map) object[key.toStdString()] = value;
    return object;
}

json stringsJson(const QStringList& list) {
    json array = json::array();
    for (const QString& item : list) array.push_back(item.toStdString());
    return array;
}

bool isBlankOrTab(QChar c) {
    return c == u' ' || c == u'\t';
}

// Narrower than QString::trimmed, which would also take line breaks. Text made of blanks alone
// comes back empty, which apply relies on to skip it.
QString trimBlanksAndTabs(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlankOrTab(text[begin])) ++begin;
    while (end > begin && isBlankOrTab(text[end - 1])) --end;
    return text.mid(begin, end - begin);
}

}  // namespace

QString JumpStats::kindName(Kind kind) {
    switch (kind) {
        case Kind::keyboard:
            return QStringLiteral("keyboard");
        case Kind::voice:
            return QStringLiteral("voice");
        case Kind::switcher:
            return QStringLiteral("switcher");
    }
    return {};
}

// Rounds to whole milliseconds: 1.5 becomes 978307201500 ms after the Unix epoch. The caller must
// keep the value in range, as decode does.
QDateTime JumpStats::dateFromReferenceSeconds(double seconds) {
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround((seconds + kReferenceEpoch) * 1000)));
}

double JumpStats::referenceSeconds(const QDateTime& moment) {
    return double(moment.toMSecsSinceEpoch()) / 1000.0 - kReferenceEpoch;
}

// Parses without exceptions: broken text gives a value that is no object, and so an empty store.
// Past that point each field falls back alone, so a bad "total" does not cost the days.
JumpStats::Store JumpStats::Store::decode(const QByteArray& bytes) {
    const json object = json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    Store store;
    if (!object.is_object()) return store;
    store.byDay = counts(object, "byDay");
    store.byTarget = counts(object, "byTarget");
    store.total = number(object, "total");
    store.voice = number(object, "voice");
    store.switcher = number(object, "switcher");
    if (const auto it = object.find("firstUse"); it != object.end() && it->is_number()) {
        const double seconds = it->get<double>();
        // Beyond ±10⁴ years the moment means nothing; treat it as absent.
        if (std::isfinite(seconds) && std::fabs(seconds) < 3.2e11)
            store.firstUse = dateFromReferenceSeconds(seconds);
    }
    store.celebrated = strings(object, "celebrated");
    store.used = strings(object, "used");
    return store;
}

QByteArray JumpStats::Store::encode() const {
    json object = json::object();
    object["byDay"] = countsJson(byDay);
    object["byTarget"] = countsJson(byTarget);
    object["total"] = total;
    object["voice"] = voice;
    object["switcher"] = switcher;
    // Left out when unset, so that decode finds no key and leaves it unset again.
    if (firstUse) object["firstUse"] = referenceSeconds(*firstUse);
    object["celebrated"] = stringsJson(celebrated);
    object["used"] = stringsJson(used);
    // With its default handler dump throws on text that is not valid UTF-8; replacing such bytes
    // lets the save go on.
    return QByteArray::fromStdString(object.dump(-1, ' ', false, json::error_handler_t::replace));
}

// The static is set up once even when several threads ask first at the same moment.
JumpStats& JumpStats::shared() {
    // Kept until the process ends.
    static JumpStats* stats =
        new JumpStats(Clock::system(), statsFileURL(),
                      [](const QString& stage) { UpdateChecker::shared().reportStage(stage); });
    return *stats;
}

JumpStats::JumpStats(Clock& clock, QString file, std::function<void(const QString&)> reportStage,
                     LeaderboardPush* leaderboard, QObject* parent)
    : QObject(parent),
      clock_(clock),
      url_(std::move(file)),
      reportStage_(std::move(reportStage)),
      leaderboard_(leaderboard) {
    // A save killed before its rename leaves its finished copy beside the file.
    for (const QString& removed : Paths::removeInterruptedSaves(url_))
        debugLog("stats: removed " + removed + ", left by a save that was interrupted");
    QFile input(url_);
    // A file that cannot be opened, as on a first run, leaves the store empty.
    if (input.open(QIODevice::ReadOnly)) store_ = Store::decode(input.readAll());
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // The work belongs to the main thread, whichever thread made the first use.
        if (!parent && thread() != app->thread()) moveToThread(app->thread());
        // Changes still waiting for the save delay would otherwise be lost at exit.
        connect(app, &QCoreApplication::aboutToQuit, this, &JumpStats::flush);
    }
}

// Waits for saves already handed over; a delay still running is not turned into a save here, which
// is the work of flush.
JumpStats::~JumpStats() {
    // Its file may go with it (a test's home folder): its saves are written first.
    waitForSaves();
}

QString JumpStats::statsFileURL() {
    const QString directory = Paths::configDirectory();
    Paths::makePrivateFolder(directory);
    return directory + QStringLiteral("/stats.json");
}

// Year first and padded with zeros, so that text order equals date order; trimming, sorting and
// the month prefix depend on it.
QString JumpStats::dayKey(const QDate& day) {
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

std::optional<QDate> JumpStats::parseDayKey(const QString& key) {
    const QDate day = QDate::fromString(key, QStringLiteral("yyyy-MM-dd"));
    // Writing the date back must give the same text, so a day has just one accepted spelling.
    // "2024-02-30" already fails as a date.
    if (!day.isValid() || dayKey(day) != key) return std::nullopt;
    return day;
}

QDate JumpStats::today() const {
    return clock_.now().toLocalTime().date();
}

// Returns before anything is counted and may be called from another thread. The moment counted is
// the one at which the queued call runs.
void JumpStats::record(Kind kind, const std::optional<QString>& target) {
    QMetaObject::invokeMethod(
        this, [this, kind, target] { apply(kind, target); }, Qt::QueuedConnection);
}

void JumpStats::markUsed(const QString& feature) {
    QMetaObject::invokeMethod(
        this,
        [this, feature] {
            // A feature marked before changes nothing, so it causes no save.
            if (store_.used.contains(feature)) return;
            store_.used << feature;
            scheduleSave();
        },
        Qt::QueuedConnection);
}

void JumpStats::markCelebrated(const QString& id) {
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            store_.celebrated << id;
            scheduleSave();
        },
        Qt::QueuedConnection);
}

// Runs on the object's thread. One reading of the clock serves the day, the first use and the
// leaderboard, so they agree even around midnight.
void JumpStats::apply(Kind kind, const std::optional<QString>& target) {
    const QDateTime now = clock_.now();
    ++store_.byDay[dayKey(now.toLocalTime().date())];
    ++store_.total;
    // Keyboard has no counter of its own; it is what remains of total after voice and switcher.
    if (kind == Kind::voice) ++store_.voice;
    if (kind == Kind::switcher) ++store_.switcher;
    // Once set, the first use is saved with the store, so later runs that load it do not report
    // the stage again.
    if (!store_.firstUse) {
        store_.firstUse = now;
        if (reportStage_) reportStage_(QStringLiteral("first_jump"));
    }
    if (target) {
        const QString name = trimBlanksAndTabs(*target);
        if (!name.isEmpty()) {
            ++store_.byTarget[name];
            if (int(store_.byTarget.size()) > kMaxTargets) {
                // One call adds at most one name, so removing one is enough. With equal counts the
                // first in name order goes: of a:5, b:1, c:1 it is b, which may be the name just
                // added.
                auto lowest = std::min_element(
                    store_.byTarget.begin(), store_.byTarget.end(),
                    [](const auto& a, const auto& b) { return a.second < b.second; });
                store_.byTarget.erase(lowest);
            }
        }
    }
    while (int(store_.byDay.size()) > kMaxDays) store_.byDay.erase(store_.byDay.begin());
    scheduleSave();

    if (leaderboard_ && leaderboard_->joined()) {
        const std::optional<QDateTime> last = leaderboard_->lastSubmit();
        // No earlier submission means submit now. The factor turns the interval's seconds into the
        // milliseconds of msecsTo.
        if (!last || last->msecsTo(now) >= qint64(kLeaderboardPushInterval.count()) * 1000)
            leaderboard_->submitNow();
    }
}

// One timer serves every change, so a burst of them does not create a timer each.
void JumpStats::scheduleSave() {
    if (!saveTimer_) saveTimer_ = clock_.createTimer();
    saveTimer_->start(kSaveDelay, false, [this] { save(); });
}

namespace {

// One writer for every statistics file, so that the saves of one file land in the order made.
QThreadPool& statsWriter() {
    // Never deleted, so the pool stays usable while other statics are destroyed at exit.
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(1);
        made->setObjectName(QStringLiteral("stats writer"));
        return made;
    }();
    return *pool;
}

}  // namespace

void JumpStats::save() {
    // Written off the main thread: a commit waits for the disk to have the bytes, which on a
    // busy disk holds the screen.
    statsWriter().start([path = url_, bytes = store_.encode()] {
        Paths::makePrivateFolder(QFileInfo(path).absolutePath());
        // Writes to a temporary file that replaces the real one on commit, so a failed save leaves
        // the previous file whole. Permissions are narrowed before any bytes go in.
        QSaveFile file(path);
        // The next change tries again.
        if (!file.open(QIODevice::WriteOnly) ||
            !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return;
        file.write(bytes);
        file.commit();
    });
}

// The pool is shared, so this also waits for saves of other statistics files.
void JumpStats::waitForSaves() {
    statsWriter().waitForDone();
}

// The order matters: queued changes run first because they may start the timer, the pending save
// comes next, and the wait last so that it covers that save. Called from another thread it does
// nothing, since events and timer belong to the object's own.
void JumpStats::flush() {
    if (QThread::currentThread() != thread()) return;
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    if (saveTimer_ && saveTimer_->isActive()) {
        saveTimer_->stop();
        save();
    }
    waitForSaves();
}

QStringList JumpStats::sortedDayKeys() const {
    QStringList keys;
    for (const auto& [key, count] : store_.byDay) keys << key;
    return keys;  // the map keeps its keys in text order, which is date order
}

qint64 JumpStats::todayCount() const {
    const auto it = store_.byDay.find(dayKey(today()));
    return it == store_.byDay.end() ? 0 : it->second;
}

qint64 JumpStats::jumpsThisMonth() const {
    // The first seven characters are year and month: "2024-05" matches "2024-05-01" to
    // "2024-05-31".
    const QString month = dayKey(today()).left(7);
    qint64 sum = 0;
    for (const auto& [key, count] : store_.byDay)
        if (key.startsWith(month)) sum += count;
    return sum;
}

qint64 JumpStats::jumpsLastSevenDays() const {
    const QDate day = today();
    qint64 sum = 0;
    for (int offset = 0; offset < 7; ++offset) {
        // Looks up without inserting: an added zero entry would count as a used day in the
        // streaks. The span is today and the six days before it.
        const auto it = store_.byDay.find(dayKey(day.addDays(-offset)));
        if (it != store_.byDay.end()) sum += it->second;
    }
    return sum;
}

// Without a stored moment the oldest day kept stands in, at local midnight. Old days are trimmed,
// so the true first use may lie further back.
std::optional<QDateTime> JumpStats::firstUseDate() const {
    if (store_.firstUse) return store_.firstUse;
    if (store_.byDay.empty()) return std::nullopt;
    const auto day = parseDayKey(store_.byDay.begin()->first);
    if (!day) return std::nullopt;
    return QDateTime(*day, QTime(0, 0));
}

int JumpStats::currentStreak() const {
    QDate day = today();
    // A day without a use so far does not end the streak until it is over: with the two days
    // before it used, the result is 2. If yesterday is missing as well, it is 0.
    if (!store_.byDay.count(dayKey(day))) day = day.addDays(-1);
    int streak = 0;
    while (store_.byDay.count(dayKey(day))) {
        ++streak;
        day = day.addDays(-1);
    }
    return streak;
}

// Walks the days in order and restarts at each gap or unreadable key. The 1st, 2nd, 3rd, 5th and
// 6th of a month give runs of 1, 2, 3, 1, 2, so the best is 3.
int JumpStats::bestStreak() const {
    const QStringList keys = sortedDayKeys();
    if (keys.isEmpty()) return 0;
    int best = 1;
    int run = 1;
    for (qsizetype i = 1; i < keys.size(); ++i) {
        const auto earlier = parseDayKey(keys[i - 1]);
        const auto later = parseDayKey(keys[i]);
        if (earlier && later && earlier->daysTo(*later) == 1) {
            ++run;
            best = std::max(best, run);
        } else {
            run = 1;
        }
    }
    return std::max(best, currentStreak());
}

QStringList JumpStats::topTargets(int limit) const {
    std::vector<std::pair<QString, qint64>> pairs(store_.byTarget.begin(), store_.byTarget.end());
    // The sort is stable and the map was in name order, so equal counts stay in that order: a:2,
    // b:5, c:2 with limit 2 gives b, a. A limit of zero or less gives an empty list.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    QStringList names;
    for (const auto& [name, count] : pairs) {
        if (names.size() >= limit) break;
        names << name;
    }
    return names;
}

// Credits 5 seconds to each jump and rounds to the nearest minute, halves upward. 5 jumps are 25 s
// and give "<1 min", 6 are 30 s and give "1 min", 750 are 62.5 minutes and give "1 h 3 min".
QString timeSavedText(qint64 jumps) {
    const qint64 minutes = std::llround(double(jumps) * 5.0 / 60.0);
    if (minutes < 1) return QStringLiteral("<1 min");
    if (minutes < 60) return QStringLiteral("%1 min").arg(minutes);
    return QStringLiteral("%1 h %2 min").arg(minutes / 60).arg(minutes % 60);
}

}  // namespace skimbolt
