#pragma once

#include <QPointer>
#include <functional>

#include "app/milestone.h"
#include "platform/clock.h"
#include "platform/scheduler.h"
#include "popover/banner_frame.h"
#include "popover/observable_flag.h"

namespace skimbolt {

class CapsuleButton;
class ConfettiBurst;
class SymbolButton;
class ThemedLabel;

// Celebrates one milestone with a confetti burst, a Share button that copies a brag text to
// the clipboard, and a close button.
class MilestoneBanner : public BannerFrame {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kCopiedFor{2000};

    // `copied` belongs to the list screen, so "Copied!" outlives a rebuilt banner.
    MilestoneBanner(const Milestone& milestone, const Theme& theme, ObservableFlag* copied,
                    std::function<void()> onDismiss, Scheduler& scheduler = Scheduler::main(),
                    Clock& clock = Clock::system(), QWidget* parent = nullptr);

    const Milestone& milestone() const { return milestone_; }
    // "I just hit " + the title without any " 🎉" + the invitation + the bare host name.
    static QString shareText(const QString& title, const QString& host);
    // The product web service's host name, as the end of the share text.
    static QString webServiceHost();

    // The Share button's action: the text onto the clipboard, "Copied!" for 2.0 s.
    void shareMilestone();

    CapsuleButton* shareButton() const { return share_; }
    SymbolButton* closeButton() const { return close_; }
    ConfettiBurst* confetti() const { return confetti_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showCopied(bool copied);

    Milestone milestone_;
    QPointer<ObservableFlag> copied_;
    Scheduler& scheduler_;
    CapsuleButton* share_;
    SymbolButton* close_;
    ConfettiBurst* confetti_;
};

}  // namespace skimbolt
