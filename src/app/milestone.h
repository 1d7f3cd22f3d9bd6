#pragma once

#include <QString>
#include <optional>

namespace skimbolt {

// A celebration shown in the list screen's milestone banner. Its id is recorded when the user
// dismisses it, and a recorded id is never offered again.
struct Milestone {
    QString id;
    QString title;
    QString sub;

    bool operator==(const Milestone&) const = default;
};

// A hint at a feature the user has not tried yet, shown in the tip banner.
struct Tip {
    QString id;
    QString title;
    QString sub;
    // Only the leaderboard invitations carry one, always "challenge": the banner then offers
    // to open the settings screen.
    std::optional<QString> action;

    bool operator==(const Tip&) const = default;
};

}  // namespace skimbolt
