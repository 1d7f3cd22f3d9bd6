#pragma once

#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "app/milestone.h"
#include "platform/clock.h"
#include "popover/banner_frame.h"

namespace skimbolt {

class CapsuleButton;
class Clock;
class ConfettiBurst;
class ThemedLabel;
class Timer;

// A Bool the list screen owns and lends to the milestone banner, which sets it and schedules
// its reset; the resets live (and die) with the flag, not with the banner.
class SharedFlag : public QObject {
    Q_OBJECT
public:
    explicit SharedFlag(Clock& clock, QObject* parent = nullptr);
    ~SharedFlag() override;

    bool value() const { return value_; }
    void setValue(bool value);
    // Sets the flag back to false `delay` from now; earlier resets are not cancelled.
    void resetAfter(std::chrono::milliseconds delay);

Q_SIGNALS:
    void valueChanged(bool value);

private:
    Clock& clock_;
    bool value_ = false;
    std::vector<std::unique_ptr<Timer>> resets_;
};

// Celebrates one milestone: its title and line, "Share" (copies a brag text and shows
// "Copied!" for 2 s through `copied`) and a close button, with a confetti burst falling over
// it each time it is shown. It records the milestone nowhere.
class MilestoneBanner : public BannerFrame {
    Q_OBJECT
public:
    MilestoneBanner(const Milestone& milestone, const Theme& theme, SharedFlag* copied,
                    std::function<void()> onDismiss, QWidget* parent = nullptr,
                    Clock& clock = Clock::system());

    const Milestone& milestone() const { return milestone_; }
    // "I just hit <title without " 🎉"> with Skimbolt 🚀 One shortcut - or one word - and
    // I'm there. <host>"
    static QString shareText(const QString& title, const QString& host);
    void shareMilestone();

    CapsuleButton* shareButton() const { return share_; }
    QWidget* closeButton() const { return close_; }
    ThemedLabel* titleLabel() const { return title_; }
    ~MilestoneBanner() override;

    // Lies over the whole window, falls through the card's area and takes no clicks.
    ConfettiBurst* confetti() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshShareLabel();

    Milestone milestone_;
    QPointer<SharedFlag> copied_;
    ThemedLabel* title_;
    CapsuleButton* share_;
    QWidget* close_;
    QPointer<ConfettiBurst> confetti_;
};

}  // namespace skimbolt
