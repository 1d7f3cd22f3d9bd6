#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "app/challenge_service.h"
#include "settings/settings_controls.h"

namespace skimbolt {

class Clock;
class Timer;

// The leaderboard section's working state and its join, save, edit and leave steps. It is not
// a widget: a name check or submission that ends after the settings screen closed still
// finishes its work on the leaderboard client (the pending steps keep the flow alive).
class LeaderboardFlow : public QObject, public std::enable_shared_from_this<LeaderboardFlow> {
    Q_OBJECT
public:
    static constexpr int kNameLength = 20;
    // A board that could not be reached is asked again after this, then after twice as long
    // each time, up to kBoardRetryLongest, while the screen shows.
    static constexpr std::chrono::seconds kBoardRetryFirst{30};
    static constexpr std::chrono::seconds kBoardRetryLongest{480};

    // Without a clock a failed board fetch is only asked again when the screen next shows.
    static std::shared_ptr<LeaderboardFlow> make(ChallengeService& service, Clock* clock = nullptr);
    ~LeaderboardFlow() override;

    ChallengeService& service() const { return service_; }

    QString name() const { return name_; }
    QString country() const { return country_; }
    bool busy() const { return busy_; }
    bool editing() const { return editing_; }
    const std::vector<ChallengeService::Row>& top() const { return top_; }
    int refresh() const { return refresh_; }
    std::optional<QString> nameError() const { return nameError_; }
    // The last board fetch could not reach the board (offline, or no usable reply).
    bool boardUnreachable() const { return boardUnreachable_; }

    // The standings show while joined and not editing; the form otherwise.
    bool showsStandings() const;
    bool canJoin() const;
    // Half opacity only for a name too short; a busy button stays fully drawn.
    qreal joinOpacity() const;
    QString joinLabel() const;

    // Typing clears the name error.
    void setName(const QString& name);
    void setCountry(const QString& code);

    // Asks whether the name (as it will be stored) is free; free: joins or saves and submits.
    void join();
    void cancelEdit();
    void beginEdit();
    void leave();
    // Fetches the top of the board while joined (the screen's appear action).
    void loadTop();
    // Whether the screen shows: only then is an unreachable board asked again.
    void setShown(bool shown);

Q_SIGNALS:
    void changed();

private:
    LeaderboardFlow(ChallengeService& service, Clock* clock);
    void saveProfile(bool free, const QString& stored, const QString& country);
    void refreshTop();
    void scheduleRetry();
    void retry();

    ChallengeService& service_;
    QString name_;
    QString country_;
    bool busy_ = false;
    bool editing_ = false;
    std::vector<ChallengeService::Row> top_;
    int refresh_ = 0;
    std::optional<QString> nameError_;
    bool boardUnreachable_ = false;
    bool shown_ = false;
    std::chrono::seconds retryDelay_ = kBoardRetryFirst;
    std::unique_ptr<Timer> retryTimer_;
};

// The name as it is stored and checked: its first 20 characters as typed, blanks kept.
QString challengeStoredName(const QString& typed);
// Characters once spaces and tabs are removed from both ends.
qsizetype challengeNameLength(const QString& typed);
// The region of the user's locale, "US" when it has none.
QString initialChallengeCountry();
// (code, "<flag> <name>") for every two-letter region with a name in the current language,
// ordered by label (and so by code). Built once per process.
const DisplayPairs& countryOptions();
// The same from given codes and a naming function (codes without a name are left out).
DisplayPairs makeCountryOptions(const QStringList& codes,
                                const std::function<QString(const QString&)>& regionName);

// The place of a board row: medals for the first three, then the position.
QString boardPosition(int index);
// The week's climb "↑3" when the anchor rank is worse than the last one, both known.
std::optional<qint64> weeklyClimb(qint64 weekAnchorRank, qint64 lastRank);

}  // namespace skimbolt
