/*
 * Runs the popover's home screen from the view model and the services passed in. The view model's
 * signals rebuild the rows, footer and banner slot, and the update checker's signal rebuilds the
 * update banner. The slot is drawn from three optional values, a pending deletion, a milestone and
 * a tip; the handlers change these and then call rebuildSlot, which shows the first one set. Each
 * showing picks the milestone or tip afresh, and the update check follows the first paint through
 * a posted event.
 */
#include "popover/shortcut_list_view.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QVBoxLayout>
#include <cmath>

#include "app/app_events.h"
#include "app/challenge_service.h"
#include "app/jump_stats.h"
#include "app/update_checker.h"
#include "app/updater_bridge.h"
#include "core/debug_log.h"
#include "core/shortcut_list_view_model.h"
#include "core/target_opener.h"
#include "platform/clock.h"
#include "popover/delete_confirm_bar.h"
#include "popover/milestone_banner.h"
#include "popover/popover_header.h"
#include "popover/shortcut_row_view.h"
#include "popover/shortcut_rows_view.h"
#include "popover/tip_banner.h"
#include "popover/update_banner.h"
#include "ui/capsule_button.h"
#include "ui/drawing.h"
#include "ui/glyph.h"
#include "ui/gradient_button.h"
#include "ui/icon_button.h"
#include "ui/scroll_indicator.h"
#include "ui/surface_box.h"
#include "ui/themed_label.h"

namespace skimbolt {
namespace {

// The list screen's own event: time for this opening's update check.
QEvent::Type updateCheckEvent() {
    // Registered once, on the first call; posting and receiving must see the same number, so both
    // sides ask here.
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

// A scroll area as tall as its rows, up to the list's maximum; rows are made as they come
// into view.
class RowsScrollArea : public QScrollArea {
public:
    RowsScrollArea(ShortcutRowsView* rows, QWidget* parent) : QScrollArea(parent), rows_(rows) {
        // The rows lie on the popover's own background.
        setUpBareScroll(*this, rows_);
        // The keyboard chooses rows, not the area: its arrows would scroll without choosing.
        setFocusPolicy(Qt::NoFocus);
        // The maximum is also the least height showVisible asks for, so the two stay in step.
        setMaximumHeight(ShortcutListView::kMaxListHeight);
        // Takes the popover's spare height, up to the maximum.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        // Scrolling brings rows into view that may not exist yet; this makes them as the bar
        // moves.
        connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { showVisible(); });
    }

    QSize sizeHint() const override {
        // Short lists ask for just their own height: rows adding up to 150 give 150, rows adding
        // up to 900 give 420.
        return QSize(360, std::min(rows_->sizeHint().height(), ShortcutListView::kMaxListHeight));
    }
    // A minimum height of 0 lets the layout shrink the list, which can scroll, before it squeezes
    // the banners.
    QSize minimumSizeHint() const override { return QSize(100, 0); }

    // Asks the rows to exist for the visible stretch, in the rows' own coordinates. At scroll
    // value 300 that is from y 300 down to at least y 720, even if the viewport is shorter, as it
    // can be before the first layout.
    void showVisible() {
        rows_->showArea(QRect(0, verticalScrollBar()->value(), viewport()->width(),
                              std::max(viewport()->height(), ShortcutListView::kMaxListHeight)));
    }

protected:
    // A taller or wider viewport uncovers area without moving the scroll bar, so valueChanged
    // alone would miss it.
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        showVisible();
    }

private:
    ShortcutRowsView* rows_;
};

// The gradient tile with the bolt that leads the empty state.
class EmptyIcon : public QWidget {
public:
    explicit EmptyIcon(QWidget* parent) : QWidget(parent) { setFixedSize(56, 56); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRectF frame(rect());
        painter.setOpacity(0.9);
        fillRounded(painter, frame, 16, accentGradientAcross(frame));
        // The glyph's square is centred by hand: its top left corner lies half a side up and left
        // of the tile's centre.
        const qreal side = Glyph::sideFor(24);
        Glyph::paint(
            painter,
            QRectF(frame.center().x() - side / 2, frame.center().y() - side / 2, side, side),
            QStringLiteral("bolt.fill"), QColor(Qt::white));
    }
};

// "⚡︎ 12 min saved this month", in the accent gradient in the brand theme, else the accent.
class StatsLine : public QWidget {
public:
    explicit StatsLine(QWidget* parent) : QWidget(parent) {
        setFont(captionFont());
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    void setText(const QString& text) {
        text_ = text;
        // The size policy is fixed, so the layout must be told that sizeHint has changed, or a
        // longer text would be cut off at the old width.
        updateGeometry();
        update();
    }
    QString text() const { return text_; }

    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        // The bolt, a gap of 3 and the text, rounded up with one pixel to spare so that fractional
        // text widths are not clipped. The paint code uses the same bolt size and gap; change them
        // together.
        return QSize(int(std::ceil(Glyph::sideFor(9) + 3 + metrics.horizontalAdvance(text_))) + 1,
                     int(std::ceil(metrics.height())));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // Looked up at each paint, so a repaint after a theme change picks up the new colours
        // without anything stored here.
        const Theme theme = themeFor(this);
        QPainter painter(this);
        const QRectF frame(rect());
        const QBrush ink = theme.mode == AppTheme::brand ? QBrush(accentGradientAcross(frame))
                                                         : QBrush(theme.accent);
        const qreal side = Glyph::sideFor(9);
        Glyph::paint(painter, QRectF(0, frame.center().y() - side / 2, side, side),
                     QStringLiteral("bolt.fill"), ink);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font());
        // Text takes its colour from the pen, so the gradient brush is wrapped in one. It spans
        // the whole frame, which lets the bolt and the words share a single run of colour.
        painter.setPen(QPen(ink, 1));
        painter.drawText(frame.adjusted(side + 3, 0, 0, 0),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text_);
    }

private:
    QString text_;
};

// A holder whose content is replaced as a whole (the update banner, the banner slot).
QWidget* makeHost(QWidget* parent) {
    auto* host = new QWidget(parent);
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // As tall as its content at the popover's width (wrapped lines); spare height goes to
    // the list instead.
    host->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    return host;
}

// Removes a holder's content now and deletes it once the event that got here is over (the
// content may be the sender of the click being handled).
void clearHost(QWidget* host) {
    // The search returns a list of its own, so taking children out of the host inside the loop
    // does not disturb it. Direct children are enough, as their own children go with them.
    for (QWidget* child : host->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        host->layout()->removeWidget(child);
        child->hide();
        // Without a parent the old content is no longer found in the host, although it lives until
        // the event loop deletes it. Whoever looks into the host right after a rebuild sees the
        // new content alone.
        child->setParent(nullptr);
        child->deleteLater();
    }
}

}  // namespace

// Builds the fixed frame once, from top to bottom, connects the signals and fills the changing
// parts. The shareCopied_ initializer reads the clock through services_, so services_ must stay
// declared before it in the class. The flag belongs to the screen and not to a banner, so it
// outlasts the rebuilding of the slot.
ShortcutListView::ShortcutListView(ShortcutListViewModel* viewModel, PopoverRouteBinding route,
                                   Services services, QWidget* parent)
    : QWidget(parent),
      viewModel_(viewModel),
      route_(std::move(route)),
      services_(std::move(services)),
      shareCopied_(new SharedFlag(clock(), this)) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);

    // 1. Header with the wordmark and the add and settings buttons.
    auto* trailing = new QWidget;
    auto* buttons = new QHBoxLayout(trailing);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(6);
    // A copy for the button handlers, which then need nothing from this object.
    const PopoverRouteBinding routeBinding = route_;
    buttons->addWidget(new IconButton(
        QStringLiteral("plus"), [routeBinding] { routeBinding.assign(PopoverRoute::add()); }));
    buttons->addWidget(new IconButton(QStringLiteral("gearshape"), [routeBinding] {
        routeBinding.assign(PopoverRoute::settings());
    }));
    column_->addWidget(new PopoverHeader(QStringLiteral("Skimbolt"), false, PopoverRoute::list(),
                                         route_, trailing, this));

    // 2. Update banner and 3. the banner slot.
    updateBanner_ = makeHost(this);
    banner_ = makeHost(this);
    column_->addWidget(updateBanner_);
    column_->addWidget(banner_);

    // 4. The rows, or the empty state.
    rows_ = new ShortcutRowsView([this](const ShortcutItem& item, QWidget* parent) {
        const PopoverRouteBinding route = route_;
        auto* row = new ShortcutRowView(
            item, [this, item] { openItem(item); },
            [route, item] { route.assign(PopoverRoute::edit(item)); },
            [this, item] { startDelete(item); }, parent);
        // A row made after the keys were registered missed the hotkeysRegistered signal, so it
        // asks for its failure as it is made.
        if (viewModel_ && item.keyCombo)
            row->setKeyFailure(viewModel_->hotkeyFailure(*item.keyCombo));
        return row;
    });
    scroll_ = new RowsScrollArea(rows_, this);
    // The list (or the empty state) takes the spare height; the banners above keep their own.
    column_->addWidget(scroll_, 1);

    empty_ = new QWidget(this);
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setContentsMargins(0, 44, 0, 44);
    emptyColumn->setSpacing(12);
    empty_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(new EmptyIcon(empty_), 0, Qt::AlignHCenter);
    emptyColumn->addWidget(new ThemedLabel(tr("No shortcuts yet"), uiFont(14, QFont::DemiBold),
                                           ThemedLabel::role(&Theme::textPrimary), empty_),
                           0, Qt::AlignHCenter);
    emptyColumn->addWidget(new ThemedLabel(tr("Add your first app, file, or folder"), captionFont(),
                                           ThemedLabel::role(&Theme::textSecondary), empty_),
                           0, Qt::AlignHCenter);
    emptyColumn->addSpacing(2);
    emptyColumn->addWidget(
        new GradientButton(
            tr("Add shortcut"), QStringLiteral("plus"),
            [routeBinding] { routeBinding.assign(PopoverRoute::add()); }, empty_),
        0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    // Shares the stretch factor with the scroll area; rebuildRows shows one of the two, and that
    // one gets the spare height.
    column_->addWidget(empty_, 1);

    // 5. Divider and 6. footer.
    column_->addWidget(new Hairline(this));
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(14, 9, 14, 9);
    footer->setSpacing(10);
    count_ =
        new ThemedLabel(QString(), captionFont(), ThemedLabel::role(&Theme::textSecondary), this);
    footer->addWidget(count_);
    auto* statsLine = new StatsLine(this);
    stats_ = statsLine;
    footer->addWidget(stats_);
    footer->addStretch(1);
    quit_ = new CapsuleButton(tr("Quit"), captionFont(), ThemedLabel::role(&Theme::textSecondary),
                              nullptr, QMarginsF(), this);
    connect(quit_, &QAbstractButton::clicked, this, [this] {
        if (services_.quit) {
            services_.quit();
        } else {
            // A normal quit, so pending statistics are written on the way out.
            QCoreApplication::quit();
        }
    });
    footer->addWidget(quit_);
    column_->addLayout(footer);

    if (viewModel_) {
        // The footer's count comes from the same list, so both are refreshed together. The banner
        // slot is left alone.
        connect(viewModel_, &ShortcutListViewModel::shortcutsChanged, this, [this] {
            rebuildRows();
            refreshFooter();
        });
        // The root has set the new theme by then: it observes the view model first.
        connect(viewModel_, &ShortcutListViewModel::hotkeysRegistered, this, [this] {
            // Goes through the rows that exist and makes no new ones; the others ask when they are
            // made. Rows without a key combination have nothing to report.
            for (ShortcutRowView* row : rows_->madeRows())
                if (row->item().keyCombo)
                    row->setKeyFailure(viewModel_->hotkeyFailure(*row->item().keyCombo));
        });
        // Banners receive the theme as a constructor argument, so a new theme means building the
        // slot's content again.
        connect(viewModel_, &ShortcutListViewModel::themeChanged, this,
                &ShortcutListView::rebuildSlot);
    }
    connect(&updates(), &UpdateChecker::availableChanged, this,
            &ShortcutListView::rebuildUpdateBanner);
    // First filling. No milestone or tip has been picked yet, so the slot starts hidden; showEvent
    // picks one.
    rebuildRows();
    rebuildUpdateBanner();
    rebuildSlot();
    refreshFooter();
}

ShortcutListView::~ShortcutListView() = default;

QString ShortcutListView::countText(qsizetype count) {
    // The cast makes the argument match %lld whatever type qsizetype is on the platform.
    return QString::asprintf("%lld", static_cast<long long>(count)) + QStringLiteral(" shortcut") +
           (count == 1 ? QString() : QStringLiteral("s"));
}

QString ShortcutListView::countText() const {
    return count_->text();
}

QString ShortcutListView::statsText() const {
    // isHidden reports the line's own state and not that of its parents, so the text can be read
    // even while the whole screen is off screen.
    return stats_->isHidden() ? QString() : static_cast<StatsLine*>(stats_)->text();
}

int ShortcutListView::rowCount() const {
    return rows_->count();
}

ShortcutRowView* ShortcutListView::row(int index) const {
    return rows_->row(index);
}

// Picks what the slot offers, from the first source that has something: a milestone in the
// statistics, the weekly recap, then the leaderboard badge. A tip is asked for when all three come
// back empty. A pending deletion is untouched and still goes first in rebuildSlot.
void ShortcutListView::refreshBanners() {
    ChallengeService& board = challenge();
    // The result is ignored and not waited for; the badge below is judged by the state as it
    // stands now.
    if (board.submissionDue(ChallengeService::kResubmitAge)) board.submit([](bool) {});

    const JumpStats& figures = stats();
    milestone_ = figures.pendingMilestone();
    if (!milestone_) milestone_ = figures.weeklyRecap();
    if (!milestone_) milestone_ = board.rankBadge();
    if (!milestone_) {
        // The tip depends on how many shortcuts there are; without a view model the count is 0.
        const int count = viewModel_ ? int(viewModel_->shortcuts().size()) : 0;
        tip_ = figures.currentTip(count);
    }
    rebuildSlot();
    refreshFooter();
}

// A function given in the services takes the place of the shared opener. Its returned bool is not
// used.
void ShortcutListView::openItem(const ShortcutItem& item) {
    if (services_.openShortcut) {
        services_.openShortcut(item);
    } else {
        TargetOpener::shared().openShortcut(item);
    }
    // Closed whatever the opener did, also after its missing-target alert.
    AppEvents::shared().post(AppEvents::closePopoverName());
}

// Stores a copy and asks; the list itself is not changed until confirmDelete.
void ShortcutListView::startDelete(const ShortcutItem& item) {
    pendingDelete_ = item;
    rebuildSlot();
}

void ShortcutListView::cancelDelete() {
    pendingDelete_.reset();
    rebuildSlot();
}

// Removes the shortcut by id, so it is found even if its name or key has changed since the
// question was asked; if the id is already gone, nothing is removed. The view model is given the
// shortened list first and saves second, so the save contains the deletion.
void ShortcutListView::confirmDelete(const ShortcutItem& item) {
    if (viewModel_) {
        std::vector<ShortcutItem> remaining = viewModel_->shortcuts();
        std::erase_if(remaining, [&](const ShortcutItem& s) { return s.id == item.id; });
        viewModel_->setShortcuts(std::move(remaining));
        viewModel_->persistShortcuts();
    }
    // The item may belong to the callback of the confirm bar being replaced. That stays valid
    // here, because clearHost puts off the bar's destruction until the event is over.
    pendingDelete_.reset();
    rebuildSlot();
}

// The id decides where the dismissal is recorded: "ch.10" goes into the leaderboard state, which
// is then saved, while "j100" is marked in the jump statistics.
void ShortcutListView::dismissMilestone(const Milestone& milestone) {
    if (milestone.id.startsWith(QLatin1String("ch."))) {
        ChallengeService& board = challenge();
        board.state.awarded.append(milestone.id);
        board.saveState();
    } else {
        stats().markCelebrated(milestone.id);
    }
    // Cleared after the last use of the argument, since a caller may pass the very value held in
    // milestone_.
    milestone_.reset();
    rebuildSlot();
}

// Records the id before clearing tip_, for the same reason: the argument may refer to the stored
// tip.
void ShortcutListView::dismissTip(const Tip& tip) {
    stats().markCelebrated(tip.id);
    tip_.reset();
    rebuildSlot();
}

// Using a tip counts as having seen it. The route changes last, when the record and the slot are
// already in order for leaving the screen.
void ShortcutListView::performTipAction(const Tip& tip) {
    stats().markCelebrated(tip.id);
    tip_.reset();
    rebuildSlot();
    route_.assign(PopoverRoute::settings());
}

void ShortcutListView::startUpdateDownload() {
    debugLog(QStringLiteral("update: banner → opening the release page"));
    if (services_.startUpdateDownload) {
        services_.startUpdateDownload();
    } else {
        UpdaterBridge::shared().checkForUpdates();
    }
}

void ShortcutListView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Set again at each showing, so the next paint asks for one update check; event() does the
    // asking.
    checkAfterPaint_ = true;
    refreshBanners();
}

// Handles the arrow keys that no focused child has used, and just while no row is chosen. With
// three rows, Down chooses index 0 and Up index 2. The visibility and count tests keep the empty
// state out of this.
void ShortcutListView::keyPressEvent(QKeyEvent* event) {
    const bool down = event->key() == Qt::Key_Down;
    if ((down || event->key() == Qt::Key_Up) && scroll_->isVisible() && rows_->count() > 0 &&
        rows_->chosenRow() < 0) {
        rows_->chooseRow(down ? 0 : rows_->count() - 1);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ShortcutListView::event(QEvent* event) {
    if (event->type() == updateCheckEvent()) {
        updates().check({});
        return true;
    }
    if (event->type() == QEvent::Paint && checkAfterPaint_) {
        // Cleared before posting, so later repaints of the same showing do not ask again.
        checkAfterPaint_ = false;
        // Asked once the popover is drawn and nothing more pressing waits: the check starts a
        // helper process, which would otherwise compete with the first picture.
        QCoreApplication::postEvent(this, new QEvent(updateCheckEvent()), Qt::LowEventPriority);
    }
    return QWidget::event(event);
}

void ShortcutListView::rebuildRows() {
    std::vector<ShortcutItem> shortcuts =
        viewModel_ ? viewModel_->shortcuts() : std::vector<ShortcutItem>{};
    // Must be read before the next line moves the list away.
    const bool empty = shortcuts.empty();
    rows_->setShortcuts(std::move(shortcuts));
    scroll_->setVisible(!empty);
    empty_->setVisible(empty);
    scroll_->updateGeometry();
    // New rows may need making although neither the scroll bar nor the size has changed, so the
    // visible stretch is asked for directly.
    static_cast<RowsScrollArea*>(scroll_)->showVisible();
}

// Starts from an empty holder each time, so repeated signals cannot stack banners. With no release
// available the holder is hidden and takes no room.
void ShortcutListView::rebuildUpdateBanner() {
    clearHost(updateBanner_);
    const auto& release = updates().available();
    if (release) {
        updateBanner_->layout()->addWidget(new UpdateBanner(
            release->version, [this] { startUpdateDownload(); }, updateBanner_));
    }
    updateBanner_->setVisible(release.has_value());
}

// Clears the slot and builds the one banner that applies: a deletion before a milestone, a
// milestone before a tip. What loses is kept, so cancelling a deletion brings the milestone back.
void ShortcutListView::rebuildSlot() {
    clearHost(banner_);
    const Theme theme = themeFor(this);
    QWidget* shown = nullptr;
    if (pendingDelete_) {
        // Copied out of the optional because the handlers reset it while they run; a reference
        // into it would be left dangling. The milestone and the tip are copied for the same
        // reason.
        const ShortcutItem item = *pendingDelete_;
        shown = new DeleteConfirmBar(
            item, theme, [this, item] { confirmDelete(item); }, [this] { cancelDelete(); },
            banner_);
    } else if (milestone_) {
        const Milestone m = *milestone_;
        shown = new MilestoneBanner(
            m, theme, shareCopied_, [this, m] { dismissMilestone(m); }, banner_);
    } else if (tip_) {
        const Tip t = *tip_;
        std::function<void()> action;
        // Stays an empty function for a tip without an action, which is how the banner learns that
        // there is nothing to offer.
        if (t.action) action = [this, t] { performTipAction(t); };
        shown = new TipBanner(
            t, theme, [this, t] { dismissTip(t); }, action, banner_);
    }
    if (shown) {
        banner_->layout()->addWidget(shown);
        // A widget made under a parent already on screen starts hidden, so it is shown here at
        // once.
        shown->show();
    }
    banner_->setVisible(shown != nullptr);
}

void ShortcutListView::refreshFooter() {
    const qsizetype count = viewModel_ ? qsizetype(viewModel_->shortcuts().size()) : 0;
    count_->setText(countText(count));
    // With no jumps this month the text is emptied and the line hidden, so the footer shows the
    // count and Quit alone.
    const qint64 month = stats().jumpsThisMonth();
    auto* line = static_cast<StatsLine*>(stats_);
    line->setText(month > 0 ? timeSavedText(month) + QStringLiteral(" saved this month")
                            : QString());
    stats_->setVisible(month > 0);
}

}  // namespace skimbolt
