#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/leaderboard_push.h"
#include "app/milestone.h"

namespace skimbolt {

class Clock;
class Timer;
class UserDefaults;
class WebService;

// The client of the public leaderboard: the user's membership and last known rank (kept in the
// user defaults), submissions of the jump totals, the name check, the top of the board and
// leaving it. Lives on the main thread; every completion runs there.
class ChallengeService : public QObject, public LeaderboardPush {
    Q_OBJECT

public:
    struct State {
        bool joined = false;
        QString name;
        QString country;
        QString id;  // upper-case UUID text, kept across leaving and joining again
        qint64 lastRank = 0;
        qint64 lastOf = 0;
        std::optional<QDateTime> lastSubmit;
        QStringList awarded;  // rank badges already celebrated ("ch.…")
        qint64 weekAnchorRank = 0;
        std::optional<QDateTime> weekAnchorDate;

        // A not-joined state with a new identifier.
        static State fresh();
        // Compact JSON; dates as seconds since 2001-01-01 00:00 UTC.
        QByteArray encode() const;
        // Nothing when a required key is missing or has the wrong type. An identifier that is
        // not a UUID is replaced by a new one, so stored text never reaches an address.
        static std::optional<State> decode(const QByteArray& json);

        bool operator==(const State&) const = default;
    };

    // One line of the board. The id only tells lines of one fetch apart.
    struct Row {
        QUuid id;
        QString name;
        qint64 jumps = 0;
        QString flag;
    };

    // What a submission reports from the statistics.
    struct JumpFigures {
        qint64 total = 0;
        qint64 bestStreak = 0;
    };
    using FiguresSource = std::function<JumpFigures()>;

    // The user defaults key of the state.
    static constexpr const char* kKey = "sk.challenge.v1";
    // A submission is due when the last one is at least this old (launch, timer, list screen).
    static constexpr std::chrono::seconds kResubmitAge{21600};
    // How often the application re-checks whether a submission is due.
    static constexpr std::chrono::seconds kSubmitCheckInterval{10800};

    // Reads the stored state (a fresh one when it is missing or unreadable).
    ChallengeService(UserDefaults& defaults, Clock& clock, WebService& service,
                     FiguresSource figures, QString appVersion);
    ~ChallengeService() override;

    static ChallengeService& shared();

    // Read and written by the screens on the main thread; call saveState() after editing.
    State state;
    const QString key{QString::fromLatin1(kKey)};

    void saveState();

    // Sends the totals when joined and there is at least one jump; otherwise `completion`
    // gets false at once. True when the service accepted them and the state was updated.
    void submit(std::function<void(bool)> completion);
    void submitNow() override;
    // Whether joined and the last accepted submission is absent or at least `age` old.
    bool submissionDue(std::chrono::seconds age) const;
    // Runs the timed submission: at once and every kSubmitCheckInterval, each time only when
    // a submission is due (kResubmitAge).
    void startScheduledSubmissions();

    // What a recorded jump reads before it pushes the totals (at most every 300 s).
    bool joined() const override { return state.joined; }
    std::optional<QDateTime> lastSubmit() const override { return state.lastSubmit; }

    // Whether a display name is free; true also when nothing could be learned.
    void checkName(const QString& name, std::function<void(bool)> completion);
    // The top of the board, at most 10 lines; empty when not joined or on any failure.
    // `reached` tells a board that could not be read (no connection, no usable reply) from one
    // that is empty.
    using BoardCompletion = std::function<void(std::vector<Row> rows, bool reached)>;
    void fetchBoard(BoardCompletion completion);
    // Leaves the board at once in the state, then asks the service to remove the identifier.
    void leave();
    // The removal request; one retry 2.0 s after a failure (attempts 1 and 2 only).
    void remove(const QString& id, int attempt);

    // The highest rank badge due and not yet awarded.
    std::optional<Milestone> rankBadge() const;

Q_SIGNALS:
    // The state was saved (the screens show rank and membership from it).
    void stateChanged();

private:
    void loadState();
    void acceptSubmission(const QByteArray& body, const std::function<void(bool)>& completion);
    void pruneRetryTimers();

    UserDefaults& defaults_;
    Clock& clock_;
    WebService& service_;
    FiguresSource figures_;
    QString appVersion_;
    std::unique_ptr<Timer> scheduleTimer_;
    std::vector<std::unique_ptr<Timer>> retryTimers_;
};

// The flag of a two-letter country code ("de" and "DE" give Germany's); "" for anything else.
QString flagEmoji(const QString& countryCode);

}  // namespace skimbolt
