#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/milestone.h"
#include "core/shortcut_item.h"
#include "popover/popover_route.h"

class QAbstractButton;
class QScrollArea;
class QVBoxLayout;

namespace skimbolt {

class ChallengeService;
class Clock;
class JumpStats;
class SharedFlag;
class ShortcutListViewModel;
class ShortcutRowView;
class ShortcutRowsView;
class ThemedLabel;
class UpdateChecker;

// The popover's home screen: header, update banner, one banner slot (a pending deletion, else
// a milestone, else a tip), the shortcut rows or the empty state, and the footer with the
// count, the time saved this month and "Quit". Each time it is shown it asks for an update
// check, re-submits the leaderboard totals when due and picks its milestone or tip.
class ShortcutListView : public QWidget {
    Q_OBJECT
public:
    // The services the screen reads and calls; empty functions are the program's shared ones.
    struct Services {
        JumpStats& stats;
        UpdateChecker& updates;
        ChallengeService& challenge;
        Clock& clock;
        std::function<bool(const ShortcutItem&)> openShortcut;
        std::function<void()> startUpdateDownload;
        std::function<void()> quit;
    };

    ShortcutListView(ShortcutListViewModel* viewModel, PopoverRouteBinding route, Services services,
                     QWidget* parent = nullptr);
    ~ShortcutListView() override;

    void refreshBanners();
    void openItem(const ShortcutItem& item);
    void startDelete(const ShortcutItem& item);
    void cancelDelete();
    void confirmDelete(const ShortcutItem& item);
    void dismissMilestone(const Milestone& milestone);
    void dismissTip(const Tip& tip);
    void performTipAction(const Tip& tip);
    void startUpdateDownload();

    const std::optional<ShortcutItem>& pendingDelete() const { return pendingDelete_; }
    const std::optional<Milestone>& milestone() const { return milestone_; }
    const std::optional<Tip>& tip() const { return tip_; }

    // What is on screen, for the shell's tests and the benchmarks. A row is made when it
    // first comes into view; row() makes it at once.
    int rowCount() const;
    ShortcutRowView* row(int index) const;
    ShortcutRowsView* rowsView() const { return rows_; }
    QWidget* updateBanner() const { return updateBanner_; }
    QWidget* bannerSlot() const { return banner_; }
    QWidget* emptyState() const { return empty_; }
    QScrollArea* scrollArea() const { return scroll_; }
    QString countText() const;
    // Empty while there is no stats line.
    QString statsText() const;
    QAbstractButton* quitButton() const { return quit_; }

    // "1 shortcut", "0 shortcuts", "25 shortcuts".
    static QString countText(qsizetype count);
    static constexpr int kMaxListHeight = 420;

protected:
    void showEvent(QShowEvent* event) override;
    // Down and Up from outside the rows choose the first or the last row.
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    JumpStats& stats() const { return services_.stats; }
    UpdateChecker& updates() const { return services_.updates; }
    ChallengeService& challenge() const { return services_.challenge; }
    Clock& clock() const { return services_.clock; }

    void rebuildRows();
    void rebuildUpdateBanner();
    void rebuildSlot();
    void refreshFooter();

    QPointer<ShortcutListViewModel> viewModel_;
    PopoverRouteBinding route_;
    Services services_;

    std::optional<Milestone> milestone_;
    std::optional<Tip> tip_;
    std::optional<ShortcutItem> pendingDelete_;
    SharedFlag* shareCopied_;

    QVBoxLayout* column_ = nullptr;
    QWidget* updateBanner_ = nullptr;
    QWidget* banner_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    ShortcutRowsView* rows_ = nullptr;
    QWidget* empty_ = nullptr;
    ThemedLabel* count_ = nullptr;
    QWidget* stats_ = nullptr;
    ThemedLabel* statsLabel_ = nullptr;
    QAbstractButton* quit_ = nullptr;
    // The update check of this opening waits for its first picture.
    bool checkAfterPaint_ = false;
};

}  // namespace skimbolt
