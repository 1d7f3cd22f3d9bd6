#pragma once

#include <functional>

#include "app/milestone.h"
#include "popover/banner_frame.h"

namespace skimbolt {

class CapsuleButton;

// Shows one tip: "Join →" and "Not now" when the tip carries an action and the screen gives
// `onAction`, else "Got it". It records the tip nowhere.
class TipBanner : public BannerFrame {
    Q_OBJECT
public:
    TipBanner(const Tip& tip, const Theme& theme, std::function<void()> onDismiss,
              std::function<void()> onAction = nullptr, QWidget* parent = nullptr);

    const Tip& tip() const { return tip_; }
    // "🌍" for the leaderboard tips, the general tip emoji otherwise.
    static QString emoji(const Tip& tip);
    // Null when that button is not offered.
    CapsuleButton* joinButton() const { return join_; }
    CapsuleButton* notNowButton() const { return notNow_; }
    CapsuleButton* gotItButton() const { return gotIt_; }

private:
    Tip tip_;
    CapsuleButton* join_ = nullptr;
    CapsuleButton* notNow_ = nullptr;
    CapsuleButton* gotIt_ = nullptr;
};

}  // namespace skimbolt
