/*
 * Takes a player through joining, editing and leaving a leaderboard, and keeps the working state
 * that a form or a standings list draws from. A join runs from the name check to saveProfile,
 * which writes the service's shared state and submits, and then through refreshTop to loadTop,
 * which fetches the rows. Callbacks handed to the service hold a shared_ptr to the flow, so it
 * must already be owned by one, which make() ensures. A failed fetch arms a one-shot timer with a
 * growing delay while the screen shows. The free functions measure names, build the country list
 * and format ranks.
 */
#include "settings/leaderboard_flow.h"

#include <QLocale>

#include "core/characters.h"
#include "platform/clock.h"
#include "platform/locale_names.h"

namespace skimbolt {

namespace {

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

// For "  ab " start stops at 2 and end at 4, so mid(2, 2) gives "ab". Text made only of blanks
// leaves start equal to end and gives an empty string.
QString trimBlanks(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text[start])) ++start;
    while (end > start && isBlank(text[end - 1])) --end;
    return text.mid(start, end - start);
}

}  // namespace

QString challengeStoredName(const QString& typed) {
    return leadingCharacters(typed, LeaderboardFlow::kNameLength);
}

qsizetype challengeNameLength(const QString& typed) {
    return characterCount(trimBlanks(typed));
}

QString initialChallengeCountry() {
    const QLocale::Territory territory = QLocale::system().territory();
    if (territory == QLocale::AnyTerritory) return QStringLiteral("US");
    const QString code = QLocale::territoryToCode(territory);
    return code.isEmpty() ? QStringLiteral("US") : code;
}

DisplayPairs makeCountryOptions(const QStringList& codes,
                                const std::function<QString(const QString&)>& regionName) {
    DisplayPairs pairs;
    for (const QString& code : codes) {
        if (code.size() != 2) continue;
        const QString name = regionName(code);
        if (name.isEmpty()) continue;
        pairs.emplace_back(code, flagEmoji(code) + u' ' + name);
    }
    sortByDisplayName(pairs);
    return pairs;
}

const DisplayPairs& countryOptions() {
    // Built on the first call and kept, so the names stay in the language in force at that moment
    // and the returned reference stays valid.
    static const DisplayPairs options = makeCountryOptions(isoRegionCodes(), &regionDisplayName);
    return options;
}

QString boardPosition(int index) {
    switch (index) {
        case 0:
            return QStringLiteral("🥇");
        case 1:
            return QStringLiteral("🥈");
        case 2:
            return QStringLiteral("🥉");
        default:
            // Rows count from 0, so index 3 gives "4".
            return QString::number(index + 1);
    }
}

std::optional<qint64> weeklyClimb(qint64 weekAnchorRank, qint64 lastRank) {
    // A smaller rank is better: from 12 to 9 gives 3. A rank of 0 counts as unknown, and an equal
    // or worse rank gives no value.
    if (weekAnchorRank > 0 && lastRank > 0 && weekAnchorRank > lastRank)
        return weekAnchorRank - lastRank;
    return std::nullopt;
}

std::shared_ptr<LeaderboardFlow> LeaderboardFlow::make(ChallengeService& service, Clock* clock) {
    // The constructor is private, which std::make_shared could not reach.
    return std::shared_ptr<LeaderboardFlow>(new LeaderboardFlow(service, clock));
}

// The service is held by reference and must outlive the flow, which pending callbacks can keep
// alive after its screen has gone.
LeaderboardFlow::LeaderboardFlow(ChallengeService& service, Clock* clock)
    : service_(service),
      country_(initialChallengeCountry()),
      retryTimer_(clock ? clock->createTimer() : nullptr) {}

// Defined here because the header only declares Timer, and the unique_ptr needs the full type to
// delete it.
LeaderboardFlow::~LeaderboardFlow() = default;

bool LeaderboardFlow::showsStandings() const {
    return service_.state.joined && !editing_;
}

bool LeaderboardFlow::canJoin() const {
    return !busy_ && challengeNameLength(name_) >= 2;
}

qreal LeaderboardFlow::joinOpacity() const {
    return challengeNameLength(name_) < 2 ? 0.5 : 1.0;
}

QString LeaderboardFlow::joinLabel() const {
    if (editing_) return busy_ ? QStringLiteral("Saving…") : QStringLiteral("Save");
    return busy_ ? QStringLiteral("Joining…") : QStringLiteral("Join the challenge");
}

void LeaderboardFlow::setName(const QString& name) {
    // With an error showing, even the same name goes on, so that the error is cleared.
    if (name == name_ && !nameError_) return;
    name_ = name;
    nameError_.reset();
    Q_EMIT changed();
}

void LeaderboardFlow::setCountry(const QString& code) {
    if (code == country_) return;
    country_ = code;
    Q_EMIT changed();
}

void LeaderboardFlow::join() {
    if (!canJoin()) return;
    nameError_.reset();
    // Set before the request goes out: canJoin() then refuses a second join until the name turns
    // out taken or refreshTop() runs.
    busy_ = true;
    Q_EMIT changed();
    // The name asked about is the name stored, so "free" holds for what the board will show.
    const QString stored = challengeStoredName(name_);
    // Copied now, so a country picked while the check is under way does not slip into this save.
    const QString country = country_;
    std::shared_ptr<LeaderboardFlow> self = shared_from_this();
    service_.checkName(
        stored, [self, stored, country](bool free) { self->saveProfile(free, stored, country); });
}

void LeaderboardFlow::saveProfile(bool free, const QString& stored, const QString& country) {
    if (!free) {
        busy_ = false;
        nameError_ = QStringLiteral("That name's already taken. Try another.");
        Q_EMIT changed();
        return;
    }
    ChallengeService::State& state = service_.state;
    state.joined = true;
    state.name = stored;
    state.country = country;
    service_.saveState();
    Q_EMIT changed();
    std::shared_ptr<LeaderboardFlow> self = shared_from_this();
    // The result is ignored: a failed submission also ends the busy state, and retry() can send
    // the totals later.
    service_.submit([self](bool) { self->refreshTop(); });
}

void LeaderboardFlow::refreshTop() {
    busy_ = false;
    editing_ = false;
    ++refresh_;
    Q_EMIT changed();
    loadTop();
}

void LeaderboardFlow::loadTop() {
    if (!service_.state.joined) return;
    std::shared_ptr<LeaderboardFlow> self = shared_from_this();
    service_.fetchBoard([self](std::vector<ChallengeService::Row> rows, bool reached) {
        // The rows are replaced on failure too, so top_ holds whatever came with the last reply.
        self->top_ = std::move(rows);
        self->boardUnreachable_ = !reached;
        if (reached) {
            self->retryDelay_ = kBoardRetryFirst;
            if (self->retryTimer_) self->retryTimer_->stop();
        } else {
            self->scheduleRetry();
        }
        Q_EMIT self->changed();
    });
}

void LeaderboardFlow::setShown(bool shown) {
    shown_ = shown;
    if (!shown && retryTimer_) retryTimer_->stop();
    if (shown) retryDelay_ = kBoardRetryFirst;
}

void LeaderboardFlow::scheduleRetry() {
    // A timer already running keeps its time, so repeated failures neither postpone it nor double
    // the delay again.
    if (!retryTimer_ || !shown_ || retryTimer_->isActive()) return;
    // The timer is the flow's own: a flow that is gone asks nothing more.
    LeaderboardFlow* self = this;
    retryTimer_->start(retryDelay_, false, [self] { self->retry(); });
    // Successive waits are 30, 60, 120, 240 and 480 seconds, then 480 each time, until a fetch
    // succeeds or the screen shows anew.
    retryDelay_ = std::min(retryDelay_ * 2, kBoardRetryLongest);
}

void LeaderboardFlow::retry() {
    // Checked again on firing, because leave() does not stop the timer.
    if (!service_.state.joined || !shown_) return;
    // A join made offline never got its totals through: they go first, so the board that
    // follows holds the user's row and the rank shows.
    if (service_.submissionDue(ChallengeService::kResubmitAge)) {
        std::shared_ptr<LeaderboardFlow> self = shared_from_this();
        service_.submit([self](bool) { self->loadTop(); });
        return;
    }
    loadTop();
}

void LeaderboardFlow::cancelEdit() {
    if (!editing_) return;
    editing_ = false;
    Q_EMIT changed();
}

void LeaderboardFlow::beginEdit() {
    // The form starts from the saved profile, dropping text typed earlier; an empty saved country
    // keeps the current choice.
    name_ = service_.state.name;
    if (!service_.state.country.isEmpty()) country_ = service_.state.country;
    editing_ = true;
    Q_EMIT changed();
}

void LeaderboardFlow::leave() {
    service_.leave();
    editing_ = false;
    ++refresh_;
    Q_EMIT changed();
}

}  // namespace skimbolt
