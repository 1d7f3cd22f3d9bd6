#pragma once

#include <QDateTime>
#include <optional>

namespace skimbolt {

// What a recorded jump needs of the leaderboard client: whether the user takes part, when the
// totals were last accepted, and a submission that reports nothing back.
class LeaderboardPush {
public:
    virtual ~LeaderboardPush() = default;
    virtual bool joined() const = 0;
    virtual std::optional<QDateTime> lastSubmit() const = 0;
    virtual void submitNow() = 0;
};

}  // namespace skimbolt
