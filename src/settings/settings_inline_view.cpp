/*
 * Builds the settings screen as a scrolling column of sections and carries out the changes those
 * sections ask for. Showing it loads the configuration into state_, fetches the leaderboard and
 * starts a periodic permission check; hiding it stops that check and the leaderboard's retries. A
 * setter typically updates state_ and the view model's configuration, saves, and emits
 * stateChanged where sections must redraw. Permission readings return through takePermissions,
 * which signals only a real difference. Services are optional functions and pointers, so most
 * steps test for them first, and replies that may come late hold a guarded pointer to the view.
 */
#include "settings/settings_inline_view.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/app_events.h"
#include "app/challenge_service.h"
#include "app/jump_stats.h"
#include "core/debug_log.h"
#include "core/shortcut_list_view_model.h"
#include "platform/clock.h"
#include "platform/user_alert.h"
#include "popover/popover_header.h"
#include "settings/appearance_section.h"
#include "settings/backup_section.h"
#include "settings/behavior_section.h"
#include "settings/challenge_section.h"
#include "settings/collapsible_section.h"
#include "settings/help_section.h"
#include "settings/leaderboard_flow.h"
#include "settings/menu_bar_icon_section.h"
#include "settings/stats_sharing.h"
#include "settings/time_saved_section.h"
#include "settings/updates_section.h"
#include "settings/vocabulary_section.h"
#include "settings/voice_search_section.h"
#include "settings/window_switching_section.h"
#include "ui/drawing.h"
#include "ui/scroll_indicator.h"
#include "ui/theme.h"
#include "ui/themed_label.h"

namespace skimbolt {

namespace {

// One row of the table from which the constructor builds the sections: which one it is, its title,
// and whether the user can fold it.
struct SectionPlan {
    SettingsInlineView::Section which;
    QString title;
    bool collapsible;
};

// The vocabulary section's own title.
const QString kVocabularyTitle = QStringLiteral("Vocabulary & aliases");

}  // namespace

SettingsInlineView::SettingsInlineView(ShortcutListViewModel* viewModel, PopoverRouteBinding route,
                                       Services services, QWidget* parent)
    : QWidget(parent),
      viewModel_(viewModel),
      route_(std::move(route)),
      services_(std::move(services)) {
    // The reading gets its own copies of the two probes instead of the view, so it touches no
    // member when it runs in the background. Its result comes back through takePermissions().
    permissions_ = std::make_unique<BackgroundReading<SettingsState::Permissions>>(
        [trusted = services_.accessibilityTrusted, screen = services_.screenCaptureAvailable] {
            // A probe that was not supplied counts as not granted.
            return SettingsState::Permissions{trusted && trusted(), screen && screen()};
        },
        services_.runInBackground,
        [this](const SettingsState::Permissions& permissions) { takePermissions(permissions); });
    // Without a challenge service there is no flow, and the code below tests challengeFlow_ before
    // using it.
    if (services_.challenge)
        challengeFlow_ = LeaderboardFlow::make(*services_.challenge, services_.clock);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The header must stay the column's first item, because sizeHint() reads its height from
    // position 0.
    column->addWidget(
        new PopoverHeader(tr("Settings"), true, PopoverRoute::list(), route_, nullptr, this));

    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(20);

    // Without a source for the standing, the challenge title is made as for someone who has not
    // joined, with rank 0.
    const auto standing =
        services_.challengeStanding ? services_.challengeStanding() : std::make_pair(false, 0LL);
    // The order here must follow the values of Section: section() uses the enum value as an index
    // into the list built from this table. An entry inserted in one place only would make it
    // return the wrong section.
    const std::vector<SectionPlan> plans{
        {Section::timeSaved, QStringLiteral("Your time saved"), false},
        {Section::challenge, challengeTitle(standing.first, standing.second), true},
        {Section::appearance, QStringLiteral("Appearance"), true},
        {Section::menuBarIcon, QStringLiteral("Tray icon"), true},
        {Section::behavior, QStringLiteral("Behavior"), true},
        {Section::windowSwitching, QStringLiteral("Window switching"), true},
        {Section::voiceSearch, QStringLiteral("Voice search"), true},
        {Section::vocabulary, kVocabularyTitle, true},
        {Section::updates, QStringLiteral("Updates"), true},
        {Section::backup, QStringLiteral("Backup shortcuts & settings"), true},
        {Section::help, QStringLiteral("Help & feedback"), false},
    };
    for (const SectionPlan& plan : plans) {
        // Copied because the callback below outlives both the loop variable and the table, which
        // are gone once the constructor returns.
        const Section which = plan.which;
        // The body is handed over as a callback to makeBody(), so the section decides when it is
        // built.
        auto* section = new CollapsibleSection(
            plan.title, plan.collapsible, !plan.collapsible,
            [this, which] { return makeBody(which); }, content);
        section->setAnimated(services_.animated);
        sections_.push_back(section);
        stack->addWidget(section);
    }

    footer_ = new ThemedLabel(
        versionFooter(services_.app), uiFont(10),
        [](const Theme& theme, const QRectF&) {
            // Worked out from the theme it is given, so the footer follows a theme change. The
            // factor scales the colour's own alpha: an opaque colour ends at 0.7, one at 0.5 ends
            // at 0.35.
            QColor color = theme.textSecondary;
            color.setAlphaF(color.alphaF() * 0.7);
            return QBrush(color);
        },
        content);
    auto* footerRow = new QHBoxLayout;
    footerRow->setContentsMargins(0, 2, 0, 0);
    footerRow->addStretch(1);
    footerRow->addWidget(footer_);
    footerRow->addStretch(1);
    stack->addLayout(footerRow);
    stack->addStretch(1);

    scroll_ = new QScrollArea(this);
    // The sections lie on the popover's own background.
    setUpBareScroll(*scroll_, content, false);
    scroll_->setMaximumHeight(kMaxScrollHeight);
    scroll_->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }"
        "QScrollBar::handle:vertical { background: rgba(128,128,128,110); border-radius: 2px;"
        " min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
    column->addWidget(scroll_, 1);

    // Folding or unfolding changes the height that sizeHint() reports, and updateGeometry() makes
    // the surrounding layout ask for it again.
    for (CollapsibleSection* section : sections_)
        connect(section, &CollapsibleSection::expandedChanged, this, [this] { updateGeometry(); });
    // The leaderboard's title names the rank the flow has just learned.
    if (challengeFlow_)
        connect(challengeFlow_.get(), &LeaderboardFlow::changed, this, [this] {
            // services_.challenge cannot be null here, since the flow exists only when it was
            // given.
            const ChallengeService::State& state = services_.challenge->state;
            section(Section::challenge)->setTitle(challengeTitle(state.joined, state.lastRank));
        });
}

SettingsInlineView::~SettingsInlineView() {
    // A join still under way keeps the flow alive; it asks the board no more once we are gone.
    if (challengeFlow_) challengeFlow_->setShown(false);
}

CollapsibleSection* SettingsInlineView::section(Section which) const {
    const auto index = size_t(which);
    // An index past the end gives null, so a section asked for before it is built is not read out
    // of bounds.
    return index < sections_.size() ? sections_[index] : nullptr;
}

QString SettingsInlineView::footerText() const {
    return footer_->text();
}

// The height follows the content up to kMaxScrollHeight; beyond that the view stops growing and
// the content scrolls. The width asked for is fixed at 360.
QSize SettingsInlineView::sizeHint() const {
    const int header = layout()->itemAt(0)->sizeHint().height();
    const int body = scroll_->widget() ? scroll_->widget()->sizeHint().height() : 0;
    return QSize(360, header + std::min(body, kMaxScrollHeight));
}

// Makes the body widget for one section. The challenge section has none when no service was given,
// and null is returned for it. The switch has no default, so a compiler can warn when a new
// Section value is not handled.
QWidget* SettingsInlineView::makeBody(Section which) {
    switch (which) {
        case Section::timeSaved:
            return new TimeSavedSection(*this);
        case Section::challenge:
            return challengeFlow_ ? new ChallengeSection(*this, challengeFlow_) : nullptr;
        case Section::appearance:
            return new AppearanceSection(*this);
        case Section::menuBarIcon:
            return new MenuBarIconSection(*this);
        case Section::behavior:
            return new BehaviorSection(*this);
        case Section::windowSwitching:
            return new WindowSwitchingSection(*this);
        case Section::voiceSearch:
            return new VoiceSearchSection(*this);
        case Section::vocabulary:
            return new VocabularySection(*this);
        case Section::updates:
            return new UpdatesSection(*this);
        case Section::backup:
            return new BackupSection(*this);
        case Section::help:
            return new HelpSection(*this);
    }
    return nullptr;
}

void SettingsInlineView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    loadFromConfiguration();
    // The board is fetched on every display, whether its section is open or not.
    if (challengeFlow_) {
        // Comes before loadTop(), because a failed fetch arms its retry only while the flow counts
        // as shown. It also puts the retry delay back to its first value.
        challengeFlow_->setShown(true);
        challengeFlow_->loadTop();
    }
    // Created on the first display and kept for later ones; without a clock the permissions are
    // not polled.
    if (!permissionTimer_ && services_.clock) permissionTimer_ = services_.clock->createTimer();
    if (permissionTimer_) {
        QPointer<SettingsInlineView> self(this);
        // The second argument makes the timer repeat, so a permission granted elsewhere while the
        // screen is open is noticed without reopening it.
        permissionTimer_->start(kPermissionPeriod, true, [self] {
            if (self) self->refreshPermissions();
        });
    }
}

void SettingsInlineView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The timer is only stopped, not destroyed, and the next showEvent() starts it again.
    if (permissionTimer_) permissionTimer_->stop();
    if (challengeFlow_) challengeFlow_->setShown(false);
}

// Without a view model nothing is loaded and no reading is asked for here, though the periodic
// timer still reads the permissions.
void SettingsInlineView::loadFromConfiguration() {
    if (!viewModel_) return;
    // The login item is asked for its actual state, which may differ from the saved launchAtLogin
    // value if it was changed outside the program.
    const bool login = services_.loginItemEnabled && services_.loginItemEnabled();
    // The permissions as last read until the probes answer.
    state_.load(viewModel_->config(), login, {state_.accessibilityOK, state_.screenRecordingOK});
    // Both signals go out before the new reading is asked for, so listeners first see the fresh
    // configuration with the old permissions. takePermissions() signals again if the answer
    // differs.
    Q_EMIT reloaded();
    Q_EMIT stateChanged();
    permissions_->read(kFirstAnswerWait);
}

void SettingsInlineView::refreshPermissions() {
    permissions_->read();
}

void SettingsInlineView::takePermissions(const SettingsState::Permissions& permissions) {
    // The flag is cleared as it is tested, so one request logs one line and the periodic checks
    // stay silent. This stands before the comparison below so that a request which changed nothing
    // is logged as well.
    if (std::exchange(logAccessibility_, false))
        debugLog(QStringLiteral("settings: accessibility re-checked (trusted=%1)")
                     .arg(permissions.accessibility ? "true" : "false"));
    if (std::exchange(logScreen_, false))
        debugLog(QStringLiteral("settings: screen capture re-checked (available=%1)")
                     .arg(permissions.screenRecording ? "true" : "false"));
    // Most periodic readings repeat the last one; returning here spares the sections a needless
    // refresh every period.
    if (permissions.accessibility == state_.accessibilityOK &&
        permissions.screenRecording == state_.screenRecordingOK)
        return;
    state_.accessibilityOK = permissions.accessibility;
    state_.screenRecordingOK = permissions.screenRecording;
    Q_EMIT stateChanged();
}

// The single path for writing the configuration to storage from the setters here. Pass true for
// rebinds when the change affects which hot keys should be registered; the keys are taken up after
// the save.
void SettingsInlineView::saveSettings(bool rebinds) {
    if (!viewModel_) return;
    viewModel_->saveConfiguration();
    // registerHotkeys does nothing while quick capture holds the keys suspended.
    if (rebinds) viewModel_->registerHotkeys();
}

void SettingsInlineView::setMenuBarIcon(const QString& name) {
    if (!viewModel_) return;
    // Updating the view model's name is what makes the icon tiles repaint. The configuration is
    // changed separately, and the event is posted only after the save, so a listener finds the new
    // name in both places.
    viewModel_->setMenuBarIconName(name);
    viewModel_->config().menuBarIconName = name;
    saveSettings(false);
    AppEvents::shared().post(AppEvents::menuBarIconChangedName(), name);
}

void SettingsInlineView::applyLaunchAtLogin(bool enabled) {
    if (!viewModel_) return;
    // The system is asked first, and the configuration then records what the user wanted.
    if (services_.setLaunchAtLogin) services_.setLaunchAtLogin(enabled);
    viewModel_->config().launchAtLogin = enabled;
    saveSettings(false);
    // Read back from the system rather than taken from the argument, so if the change did not take
    // effect the toggle shows the real state. Any open question about turning it off is closed at
    // the same time.
    state_.launchAtLogin = services_.loginItemEnabled && services_.loginItemEnabled();
    state_.confirmLoginOff = false;
    Q_EMIT stateChanged();
}

void SettingsInlineView::askToTurnOffLogin() {
    // A second request while the question is already showing changes nothing and sends no signal.
    if (state_.confirmLoginOff) return;
    state_.confirmLoginOff = true;
    Q_EMIT stateChanged();
}

void SettingsInlineView::keepLoginOn() {
    state_.confirmLoginOff = false;
    Q_EMIT stateChanged();
}

void SettingsInlineView::setShiftToHide(bool on) {
    if (!viewModel_) return;
    state_.shiftToHide = on;
    viewModel_->config().shiftToHide = on;
    // Hot keys are registered again because this setting decides whether the hiding combinations
    // are wanted.
    saveSettings(true);
    Q_EMIT stateChanged();
}

void SettingsInlineView::setHideModifier(uint32_t raw) {
    if (!viewModel_) return;
    state_.hideModifierRaw = raw;
    // The modifier goes through the view model's own setter instead of config(), and the keys are
    // then registered again so that the new modifier takes effect at once.
    viewModel_->setHideModifier(raw);
    viewModel_->registerHotkeys();
    Q_EMIT stateChanged();
}

// No stateChanged here, nor in setFileManagerCopy() and setBrowserTabSwitching(): a section that
// shows these values elsewhere would not be told.
void SettingsInlineView::setQuickCapture(bool on) {
    if (!viewModel_) return;
    state_.quickCapture = on;
    viewModel_->config().quickCapture = on;
    saveSettings(false);
}

void SettingsInlineView::setFileManagerCopy(bool on) {
    if (!viewModel_) return;
    state_.fileManagerCopy = on;
    viewModel_->config().fileManagerCopy = on;
    saveSettings(false);
}

void SettingsInlineView::setWindowSwitcher(bool on) {
    if (!viewModel_) return;
    state_.windowSwitcher = on;
    viewModel_->config().windowSwitcher = on;
    // This flag is static, shared by all view models, so it has to be kept in step with the
    // configuration by hand. It is set before the event is posted, so listeners already read the
    // new value.
    ShortcutListViewModel::windowSwitcherEnabled = on;
    saveSettings(false);
    AppEvents::shared().post(AppEvents::windowSwitcherChangedName(), on);
    Q_EMIT stateChanged();
}

void SettingsInlineView::setBrowserTabSwitching(bool on) {
    if (!viewModel_) return;
    state_.browserTabs = on;
    viewModel_->config().browserTabSwitching = on;
    // Static like windowSwitcherEnabled, and set by hand for the same reason; no event is posted
    // for this one.
    ShortcutListViewModel::tabSwitchingEnabled = on;
    saveSettings(false);
}

void SettingsInlineView::requestAccessibility() {
    // No desktop prompts for this: what the program may switch on itself (the accessibility
    // bus, a call on the session bus) is switched on, the probe runs again and the row
    // explains what is missing.
    state_.accessibilityRequested = true;
    Q_EMIT stateChanged();
    // Set before the reading starts, because the answer may arrive while read() is still running
    // and would otherwise go unlogged.
    logAccessibility_ = true;
    // An unset request function is replaced by one that does nothing, so the reading always gets a
    // step it can call.
    permissions_->read(kFirstAnswerWait, services_.requestAccessibility
                                             ? services_.requestAccessibility
                                             : std::function<void()>([] {}));
}

void SettingsInlineView::requestScreenRecording() {
    state_.screenRecordingRequested = true;
    Q_EMIT stateChanged();
    logScreen_ = true;
    // There is nothing to switch on for screen capture, so the step is empty and only the probe
    // runs again.
    permissions_->read(kFirstAnswerWait, [] {});
}

void SettingsInlineView::checkUpdates() {
    // One check at a time: further clicks are ignored until showUpdateResult() clears the flag.
    if (state_.checkingUpdate) return;
    state_.checkingUpdate = true;
    // Clears the previous outcome so that it is not shown beside the check now under way.
    state_.updateStatus.reset();
    Q_EMIT stateChanged();
    if (!services_.checkForUpdates) return;
    // A reply after the screen is gone reaches nothing.
    QPointer<SettingsInlineView> self(this);
    services_.checkForUpdates([self](UpdateChecker::CheckOutcome outcome) {
        if (self) self->showUpdateResult(outcome);
    });
}

void SettingsInlineView::showUpdateResult(const UpdateChecker::CheckOutcome& outcome) {
    // Both fields change before the signal, so a listener sees the check ended and its text
    // together.
    state_.checkingUpdate = false;
    state_.updateStatus = updateStatusText(outcome);
    Q_EMIT stateChanged();
}

void SettingsInlineView::setVoiceEnabled(bool on) {
    if (!viewModel_) return;
    state_.voiceEnabled = on;
    viewModel_->config().voiceSearch = on;
    // Saves and registers the hot keys first, so the gesture applied next works from the updated
    // configuration.
    saveSettings(true);
    // The double tap follows at once, as the hot key does.
    viewModel_->applyVoiceGesture();
    Q_EMIT stateChanged();
}

void SettingsInlineView::openWebLeaderboard() {
    // Without a service base the URL may come back empty, and the click then does nothing.
    const auto url = servicePageUrl(services_.serviceBase ? services_.serviceBase() : std::nullopt,
                                    QStringLiteral("/leaderboard.php"));
    if (url) openOrExplain(*url);
}

void SettingsInlineView::openHelpCenter() {
    const auto url = helpCenterUrl(services_.serviceBase ? services_.serviceBase() : std::nullopt);
    if (url) openOrExplain(*url);
}

void SettingsInlineView::openSupportMail() {
    // The program and system versions are passed along so that they can be part of the prepared
    // message.
    const auto url = supportMailUrl(services_.supportAddress, services_.app, services_.osVersion);
    if (url) openOrExplain(*url);
}

void SettingsInlineView::openOrExplain(const QUrl& url) {
    // Ends quietly when no opener was given or when the opener reports success; only a refusal
    // leads to the alert.
    if (!services_.openUrl || services_.openUrl(url)) return;
    // No application took the address: the user hears so, not only the log.
    AlertPresenter& alerts = services_.alerts;
    // The mail text names the plain support address rather than the URL, which can also carry a
    // subject and body. For web pages the full URL is shown so that it can be copied by hand.
    const bool mail = url.scheme() == QLatin1String("mailto");
    alerts.present(UserAlert{
        mail ? QStringLiteral("No Mail Program") : QStringLiteral("No Web Browser"),
        mail ? QStringLiteral("No application on this computer is set up to write e-mail. "
                              "Write to %1 from the mail program you use.")
                   .arg(services_.supportAddress)
             : QStringLiteral("No application on this computer is set up to open web pages. "
                              "Open %1 in your browser.")
                   .arg(url.toString()),
        {QStringLiteral("OK")},
        UserAlert::Style::warning});
}

StatsFigures SettingsInlineView::statsFigures() const {
    // Figures whose source is missing keep their defaults, so the result can be used without
    // statistics or a challenge service.
    StatsFigures figures;
    if (const JumpStats* stats = services_.stats) {
        figures.total = stats->store().total;
        figures.month = stats->jumpsThisMonth();
        figures.today = stats->todayCount();
        figures.currentStreak = stats->currentStreak();
        figures.bestStreak = stats->bestStreak();
        figures.firstUse = stats->firstUseDate();
    }
    if (const ChallengeService* challenge = services_.challenge) {
        figures.joined = challenge->state.joined;
        figures.lastRank = challenge->state.lastRank;
    }
    return figures;
}

QString SettingsInlineView::serviceHost() const {
    const std::optional<QUrl> base = services_.serviceBase ? services_.serviceBase() : std::nullopt;
    return base ? base->host() : QString();
}

StatsSummary SettingsInlineView::statsSummary() const {
    // Copied so that the formatter holds its own locale and does not depend on the view.
    const QString locale = services_.dateLocale;
    return StatsSummary::make(statsFigures(), [locale](const QDate& day) {
        return formatDateSkeleton(day, QStringLiteral("dMMM"), locale);
    });
}

StatsCardModel SettingsInlineView::statsCard() const {
    const StatsFigures figures = statsFigures();
    std::optional<qint64> rank;
    // The rank appears only for someone who has joined and has a known rank; a lastRank of 0
    // leaves it out of the card.
    if (figures.joined && figures.lastRank > 0) rank = figures.lastRank;
    std::optional<QDate> since;
    // The day is taken in local time: a first use at 23:30 UTC on 1 March reads as 2 March one
    // hour east of UTC.
    if (figures.firstUse) since = figures.firstUse->toLocalTime().date();
    const QString locale = services_.dateLocale;
    // An empty setting means the default locale for the numbers.
    const QLocale numbers = locale.isEmpty() ? QLocale() : QLocale(locale);
    return StatsCardModel::make(figures.total, timeSavedText(figures.total), figures.bestStreak,
                                since, rank, serviceHost(), numbers, [locale](const QDate& day) {
                                    return formatDateSkeleton(day, QStringLiteral("yMMMd"), locale);
                                });
}

void SettingsInlineView::shareStats() {
    // Without a challenge service the message is made with an empty id.
    const QString id = services_.challenge ? services_.challenge->state.id : QString();
    QPointer<SettingsInlineView> self(this);
    // Sharing may finish after the screen has closed, in which case the confirmation is dropped.
    const auto confirm = [self] {
        if (self) self->confirmCopied();
    };
    shareStatsCard(statsCard(), shareMessage(serviceHost(), id),
                   {services_.shareAnchor, services_.pingShare, confirm, services_.clock, this,
                    services_.runInBackground});
}

void SettingsInlineView::confirmCopied() {
    state_.statsShared = true;
    Q_EMIT stateChanged();
    // Without a clock nothing puts the label back, and statsShared stays set.
    if (!services_.clock) return;
    // Each copy resets the label 2.0 s after itself; a later one does not postpone it.
    QPointer<SettingsInlineView> self(this);
    services_.clock->after(std::chrono::milliseconds(2000), [self] {
        if (!self) return;
        self->state_.statsShared = false;
        Q_EMIT self->stateChanged();
    });
}

}  // namespace skimbolt
