/*
 * Builds the permissions page and keeps its two rows in step with the desktop while it is shown.
 * The constructor fills in missing services, sets up the timer and the background reading, builds
 * the widgets and then asks for a first answer. After that both the timer and the second row's
 * button go through readPermissions(), and answers come back in take(), which updates the poller,
 * redraws the rows and signals a change of accessibility. Showing the page starts the timer and
 * turns on launch at login; hiding it stops the timer. The rows must exist before an answer
 * arrives, because take() writes to them.
 */
#include "onboarding/permissions_step.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QShowEvent>
#include <QThreadPool>
#include <QVBoxLayout>
#include <chrono>

#include "app/previews_url.h"
#include "core/debug_log.h"
#include "core/login_item.h"
#include "core/open_url_string.h"
#include "core/perm_copy_variant.h"
#include "core/shortcut_list_view_model.h"
#include "onboarding/demo_paint.h"
#include "onboarding/feature_header.h"
#include "platform/clock.h"
#include "platform/permission_probes.h"
#include "ui/capsule_button.h"
#include "ui/drawing.h"
#include "ui/glyph.h"
#include "ui/system_colors.h"
#include "ui/theme.h"
#include "ui/themed_label.h"

namespace skimbolt {

namespace {

using DemoPaint::withAlpha;

// "without": three identical app tiles; "with": three real-looking window pictures.
class PreviewsIllustration : public QWidget {
public:
    explicit PreviewsIllustration(QWidget* parent) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        // The tiles' 21, a gap of 3 and one caption line. The cast drops the fraction and the 1
        // makes up for it: a caption 10.4 high gives 34.4, then 34, then 35, so its bottom edge is
        // not cut off.
        return QSize(260, int(21 + 3 + DemoPaint::textHeight(uiFont(8.5))) + 1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Theme theme = themeFor(this);
        const QFont captionFont = uiFont(8.5);
        const qreal captionTop = 21 + 3;
        // Three tiles of 30 and two gaps of 3 make 96. The step of 33 in the loops is one tile
        // plus one gap.
        const qreal groupW = 3 * 30 + 2 * 3;
        qreal x = 0;
        for (int i = 0; i < 3; ++i) {
            const QRectF tile(x + i * 33, 0, 30, 21);
            fillRounded(p, tile, 4, theme.surfaceHover);
            const qreal side = Glyph::sideFor(8);
            Glyph::paint(p, QRectF(tile.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                         QStringLiteral("app.fill"), withAlpha(theme.textSecondary, 0.5));
        }
        DemoPaint::paintText(p, QRectF(x, captionTop, groupW, 14), QStringLiteral("without"),
                             captionFont, theme.textSecondary, Qt::AlignHCenter | Qt::AlignTop);
        x += groupW + 10;
        const qreal arrow = Glyph::sideFor(10);
        // 10.5 is half the tile height, so the arrow is centred on the tiles and not on the whole
        // widget with its caption.
        const QRectF arrowRect(x, 10.5 - arrow / 2, arrow, arrow);
        Glyph::paint(p, arrowRect, QStringLiteral("arrow.right"), accentGradientAcross(arrowRect));
        x += arrow + 10;
        const QColor colours[] = {QColor(59, 130, 246), QColor(255, 138, 0), QColor(34, 197, 94)};
        for (int i = 0; i < 3; ++i) {
            const QRectF thumb(x + i * 33, 0, 30, 21);
            p.save();
            // The clip rounds the outer corners while the line between the two bars stays
            // straight. It has to be undone by restore(), or the last picture's clip would hide
            // the caption drawn afterwards.
            p.setClipPath(roundedPath(thumb, 4));
            p.fillRect(QRectF(thumb.left(), thumb.top(), 30, 4), withAlpha(Qt::white, 0.25));
            p.fillRect(QRectF(thumb.left(), thumb.top() + 4, 30, 17), withAlpha(colours[i], 0.55));
            p.restore();
        }
        const QString with = QStringLiteral("with - your real windows");
        // This caption is longer than its group, so its box reaches 20 past both sides: 136 wide
        // around the same middle.
        DemoPaint::paintText(p, QRectF(x - 20, captionTop, groupW + 40, 14), with, captionFont,
                             theme.textSecondary, Qt::AlignHCenter | Qt::AlignTop);
    }
};

// Wrapped text must not be squeezed below the lines it needs: the window grows instead.
QSizePolicy keepWrappedHeight() {
    // Minimum makes the size hint the least height while still allowing more, and the flag below
    // says that the height depends on the width, as it does for wrapped text.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    return policy;
}

// The note's green-tinted box.
class TrustNote : public QWidget {
public:
    explicit TrustNote(QWidget* parent) : QWidget(parent) { setSizePolicy(keepWrappedHeight()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        fillRounded(p, rect(), 10, withAlpha(systemGreen(), 0.05));
        strokeRoundedInside(p, rect(), 10, withAlpha(systemGreen(), 0.2), 1);
    }
};

// The stand-by for callers that supply no function of their own. It answers with the login item's
// state after the attempt and does not simply repeat `on`.
bool defaultSetLaunchAtLogin(bool on) {
    setLaunchAtLogin(on);
    return LoginItem::isEnabled();
}

}  // namespace

// Creates the parts for every state once; setModel() then only changes texts and visibility, so
// both permissions can use this class. Both callbacks are called without a check on a click, so
// they must not be empty; a row without a link passes a function that does nothing.
PermissionStepRow::PermissionStepRow(std::function<void()> enable, std::function<void()> openHelp,
                                     QWidget* parent)
    : QWidget(parent) {
    setSizePolicy(keepWrappedHeight());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(13, 11, 13, 11);
    column->setSpacing(9);
    auto* top = new QHBoxLayout;
    top->setSpacing(11);
    icon_ = new ThemedLabel(QString(), uiFont(17), ThemedLabel::role(&Theme::textPrimary), this);
    top->addWidget(icon_);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    title_ = new ThemedLabel(QString(), uiFont(13.5, QFont::Bold),
                             ThemedLabel::role(&Theme::textPrimary), this);
    subtitle_ =
        new ThemedLabel(QString(), uiFont(11), ThemedLabel::role(&Theme::textSecondary), this);
    subtitle_->setWordWrap(true);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    // The stretch gives the texts all the spare width and keeps the mark or button at the right
    // edge.
    top->addLayout(texts, 1);
    // Shares its place with the "Enable" button: setModel() shows exactly one of the two.
    on_ = new ThemedLabel(QStringLiteral("\u2713 On"), uiFont(12, QFont::Bold),
                          ThemedLabel::fixed(systemGreen()), this);
    enable_ = new CapsuleButton(
        QStringLiteral("Enable"), uiFont(12, QFont::Bold),
        [](const Theme& theme, const QRectF&) { return QBrush(theme.accent); }, nullptr,
        QMarginsF(2, 2, 2, 2), this);
    connect(enable_, &QAbstractButton::clicked, this, [enable] { enable(); });
    top->addWidget(on_);
    top->addWidget(enable_);
    column->addLayout(top);

    illustration_ = new PreviewsIllustration(this);
    auto* pictureRow = new QHBoxLayout;
    pictureRow->setContentsMargins(39, 0, 0, 0);
    pictureRow->addWidget(illustration_);
    column->addLayout(pictureRow);

    help_ = new CapsuleButton(
        QString(), uiFont(10.5, QFont::DemiBold),
        [](const Theme& theme, const QRectF&) { return QBrush(theme.textSecondary); }, nullptr,
        QMarginsF(0, 0, 0, 0), this);
    connect(help_, &QAbstractButton::clicked, this, [openHelp] { openHelp(); });
    auto* helpRow = new QHBoxLayout;
    helpRow->setContentsMargins(39, 0, 0, 0);
    helpRow->setSpacing(4);
    helpRow->addWidget(help_);
    // An empty widget that only reserves room: the row's paintEvent() draws the arrow there. Its
    // object name is how setModel() finds it again, so the two strings must stay equal.
    auto* arrow = new QWidget(this);
    arrow->setFixedSize(10, 10);
    arrow->setObjectName(QStringLiteral("helpArrow"));
    helpRow->addWidget(arrow);
    helpRow->addStretch(1);
    column->addLayout(helpRow);
    // Applies an empty model, so the mark, the picture and the link are already hidden before the
    // first real one arrives.
    setModel({});
}

void PermissionStepRow::setModel(const PermissionRowModel& model) {
    model_ = model;
    icon_->setText(model.icon);
    title_->setText(model.title);
    subtitle_->setText(model.subtitle);
    on_->setVisible(model.granted);
    enable_->setVisible(!model.granted);
    illustration_->setVisible(model.illustration);
    help_->setVisible(!model.helpLink.isEmpty());
    help_->setTitle(model.helpLink);
    if (auto* arrow = findChild<QWidget*>(QStringLiteral("helpArrow")))
        arrow->setVisible(!model.helpLink.isEmpty());
    // The labels repaint themselves, but the border colour and the arrow are drawn by the row,
    // which would otherwise keep the old ones.
    update();
}

void PermissionStepRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme theme = themeFor(this);
    fillRounded(p, rect(), 12, theme.surface);
    strokeRoundedInside(p, rect(), 12,
                        model_.granted ? withAlpha(systemGreen(), 0.35) : theme.border, 1);
    if (help_->isVisible()) {
        const qreal side = Glyph::sideFor(8);
        // Converted to QRectF, whose right() is the true edge, one more than QRect's. Adding 4,
        // the spacing of the link's layout, therefore lands on the left edge of the room kept for
        // the arrow.
        const QRectF r = help_->geometry();
        Glyph::paint(p, QRectF(r.right() + 4, r.center().y() - side / 2, side, side),
                     QStringLiteral("arrow.up.right"), theme.textSecondary);
    }
}

// `variant_` is read from `services_`, since the parameter has been moved from by then, so
// `services_` has to be declared first in the class. The poller starts with both answers off, so a
// first answer of "on" counts as a change. If that answer arrives during construction nobody is
// connected to the signal yet, and the owner has to ask for the state itself.
PermissionsStep::PermissionsStep(ShortcutListViewModel* viewModel, Services services,
                                 QWidget* parent)
    : QWidget(parent),
      viewModel_(viewModel),
      services_(std::move(services)),
      variant_(services_.copyVariant.isEmpty() ? permCopyVariant() : services_.copyVariant),
      poller_(false, false) {
    // The defaults come before the timer and the reading are made, because those use the clock,
    // the probes and the background runner straight away.
    if (!services_.probes) services_.probes = &PermissionProbes::system();
    if (!services_.clock) services_.clock = &Clock::system();
    if (!services_.setLaunchAtLogin) services_.setLaunchAtLogin = defaultSetLaunchAtLogin;
    if (!services_.openURLString)
        services_.openURLString = [](const QString& text) { openURLString(text); };
    if (!services_.previewsURL) services_.previewsURL = previewsURL;
    if (!services_.runInBackground)
        services_.runInBackground = [](std::function<void()> work) {
            QThreadPool::globalInstance()->start(std::move(work));
        };
    timer_ = services_.clock->createTimer();
    // The probing function may run on a pool thread, so it captures the probes pointer and not the
    // step; the probes must outlive it. The function that receives the answer changes widgets and
    // belongs on the main thread.
    reading_ = std::make_unique<BackgroundReading<Reading>>(
        [probes = services_.probes] {
            return Reading{probes->windowControlGap(), probes->screenCaptureAvailable()};
        },
        services_.runInBackground, [this](const Reading& reading) { take(reading); });

    // Tighter than the other steps: with the previews picture and the longer wording the
    // rows need the room to show their whole text in a 600 high window.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 48, 0, 0);
    column->setSpacing(16);
    column->addWidget(new FeatureHeader(QStringLiteral("Unlock 100% of Skimbolt"),
                                        QStringLiteral("100% of Skimbolt"), {},
                                        permissionsExplanation(variant_), this));
    // Shares the spare height equally with the stretch at the end, so the rows and notes float
    // between the header and the bottom.
    column->addStretch(1);

    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(44, 0, 44, 0);
    rows->setSpacing(12);
    // This row's model never has a help link, so its second callback does nothing.
    accessibilityRow_ = new PermissionStepRow([this] { enableAccessibility(); }, [] {}, this);
    screenRecordingRow_ =
        new PermissionStepRow([this] { requestScreenRecording(); }, [this] { openHelp(); }, this);
    rows->addWidget(accessibilityRow_);
    rows->addWidget(screenRecordingRow_);
    column->addLayout(rows);

    auto* note = new TrustNote(this);
    auto* noteColumn = new QVBoxLayout(note);
    noteColumn->setContentsMargins(12, 12, 12, 12);
    noteColumn->setSpacing(3);
    noteColumn->addWidget(new ThemedLabel(QStringLiteral("Why trust this?"),
                                          uiFont(11, QFont::Bold),
                                          ThemedLabel::fixed(systemGreen()), note));
    auto* noteText = new ThemedLabel(permissionsTrustNote(), uiFont(11),
                                     ThemedLabel::role(&Theme::textSecondary), note);
    noteText->setWordWrap(true);
    noteColumn->addWidget(noteText);
    auto* noteRow = new QHBoxLayout;
    noteRow->setContentsMargins(44, 0, 44, 0);
    noteRow->addWidget(note);
    column->addLayout(noteRow);

    auto* hint = new ThemedLabel(
        QStringLiteral("Skimbolt lives in your system tray - always one jump away."), uiFont(10.5),
        ThemedLabel::role(&Theme::textSecondary), this);
    column->addWidget(hint, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // Gives the rows their texts as "not granted" first, so they are complete even if the first
    // answer takes longer than the wait below.
    refreshRows();
    // Comes last because the answer may be handled before this returns, and take() needs the
    // finished rows. The short wait lets a quick answer reach them before the page is first drawn.
    readPermissions(std::chrono::milliseconds(kFirstAnswerWaitMs));
}

PermissionsStep::~PermissionsStep() = default;

void PermissionsStep::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window restored from its icon shows its step again (a spontaneous show): that is no
    // new appearance of the step.
    if (!event->spontaneous()) enableLaunchAtLogin();
    // Outside the check above on purpose: hideEvent() stops the timer for any kind of hide, so a
    // restored window has to start it again too.
    timer_->start(std::chrono::milliseconds(kPollMs), true, [this] { pollPermissions(); });
}

void PermissionsStep::hideEvent(QHideEvent* event) {
    timer_->stop();
    QWidget::hideEvent(event);
}

// The attempt is made even when the view model is gone; just the recording of its result needs
// one. It runs on each arrival, so coming back to this step writes the configuration again.
void PermissionsStep::enableLaunchAtLogin() {
    // What the login item says after the attempt, so the setting never claims an entry that
    // could not be written.
    const bool enabled = services_.setLaunchAtLogin(true);
    if (!viewModel_) return;
    viewModel_->config().launchAtLogin = enabled;
    viewModel_->saveConfiguration();
}

// The timer's regular reading, with the default wait and not the longer-lived one of the first
// reading.
void PermissionsStep::pollPermissions() {
    readPermissions();
}

void PermissionsStep::readPermissions(std::chrono::milliseconds wait) {
    reading_->read(wait);
}

// The old answer is taken before tick() overwrites it, and the signal goes out last, when the
// poller and the rows already agree. Two readings without a gap in a row signal once, at the
// first. A change of screen capture alone redraws its row and signals nothing.
void PermissionsStep::take(const Reading& reading) {
    const ControlGap missing = reading.missing;
    const bool screenCapture = reading.screenCapture;
    const bool wasOn = poller_.accessibilityOK();
    missing_ = missing;
    // Accessibility counts as on only when no gap at all is reported: a missing window manager
    // turns it off just as a missing bus does.
    poller_.tick(services_.clock->now(), missing_ == ControlGap::none, screenCapture);
    // Set by a press and cleared by the next answer, so the regular readings do not fill the log.
    if (logScreenCheck_) {
        logScreenCheck_ = false;
        debugLog(QStringLiteral("onboarding: screen capture re-checked (available=%1)")
                     .arg(screenCapture ? QStringLiteral("true") : QStringLiteral("false")));
    }
    refreshRows();
    if (poller_.accessibilityOK() != wasOn) Q_EMIT accessibilityChanged(poller_.accessibilityOK());
}

// The time is noted before the request is handed over, so the 12 seconds run from the press and
// not from the end of the call. The rows are not redrawn here: a hint from an earlier press stays
// until the next answer.
void PermissionsStep::enableAccessibility() {
    poller_.requested(services_.clock->now());
    // Switching the bus on is a call on the session bus; the next read sees the answer.
    // No settings pane grants it on this desktop: nothing is opened.
    services_.runInBackground([probes = services_.probes] { probes->requestAccessibility(); });
}

// The press itself changes nothing on the page; the row changes if the new reading finds window
// capture available.
void PermissionsStep::requestScreenRecording() {
    // X11 grants nothing here: asking again is all there is.
    logScreenCheck_ = true;
    readPermissions();
}

void PermissionsStep::openHelp() {
    // With no address to show, the click does nothing.
    if (const auto url = services_.previewsURL()) services_.openURLString(url->toString());
}

// Rebuilds both rows completely from the stored answers without asking the probes, so it may be
// called at any time once the rows exist.
void PermissionsStep::refreshRows() {
    accessibilityRow_->setModel(
        accessibilityRowModel(poller_.accessibilityOK(), poller_.showStaleHint(), missing_));
    screenRecordingRow_->setModel(screenRecordingRowModel(variant_, poller_.screenRecordingOK()));
}

}  // namespace skimbolt
