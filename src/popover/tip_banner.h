#pragma once

#include <functional>

#include "app/milestone.h"
#include "popover/banner_frame.h"

namespace skimbolt {

class CapsuleButton;

// Shows one tip with "Got it", or "Join →" and "Not now" for a tip that carries an action.
class TipBanner : public BannerFrame {
    Q_OBJECT
public:
    // `onAction` may be empty: the tip then only offers "Got it".
    TipBanner(const Tip& tip, const Theme& theme, std::function<void()> onDismiss,
              std::function<void()> onAction = {}, QWidget* parent = nullptr);

    const Tip& tip() const { return tip_; }
    // "🌍" for the leaderboard's "challenge", else the general tip emoji.
    static QString emoji(const Tip& tip);
    // Whether the tip offers "Join →" and "Not now" rather than "Got it".
    static bool offersAction(const Tip& tip, bool hasOnAction);

    // Null when not shown.
    CapsuleButton* gotItButton() const { return gotIt_; }
    CapsuleButton* joinButton() const { return join_; }
    CapsuleButton* notNowButton() const { return notNow_; }

private:
    Tip tip_;
    CapsuleButton* gotIt_ = nullptr;
    CapsuleButton* join_ = nullptr;
    CapsuleButton* notNow_ = nullptr;
};

}  // namespace skimbolt
