/*
 * Builds the banner for a reached milestone, with a button that copies a share text, a close
 * button and confetti that falls over the whole window. Whether "Copied!" shows is kept in a
 * SharedFlag outside the banner: a press sets it and schedules its reset, and its signal updates
 * the label. The confetti starts as a child of the banner and moves to the window on show, so the
 * banner has to resize, hide and delete it itself.
 */
#include "popover/milestone_banner.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <memory>

#include "app/web_service.h"
#include "platform/clock.h"
#include "ui/capsule_button.h"
#include "ui/confetti_burst.h"
#include "ui/drawing.h"
#include "ui/glyph.h"
#include "ui/themed_label.h"

namespace skimbolt {
namespace {

// The close button: a bare "xmark" symbol.
class CloseGlyphButton : public QAbstractButton {
public:
    explicit CloseGlyphButton(QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(QStringLiteral("xmark"));
        setFixedSize(int(Glyph::sideFor(9)), int(Glyph::sideFor(9)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        Glyph::paint(painter, QRectF(rect()), QStringLiteral("xmark"),
                     themeFor(this).textSecondary);
    }
};

// Without a base address the share text ends in a fixed host name.
QString webSiteHost() {
    const auto base = WebService::baseAddress();
    return base ? base->host() : QStringLiteral("skimbolt.app");
}

}  // namespace

SharedFlag::SharedFlag(Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {}

SharedFlag::~SharedFlag() = default;

void SharedFlag::setValue(bool value) {
    // An unchanged value sends no signal, so pressing Share again while the flag is up, or a reset
    // when it is already down, does not touch the labels.
    if (value == value_) return;
    value_ = value;
    Q_EMIT valueChanged(value);
}

void SharedFlag::resetAfter(std::chrono::milliseconds delay) {
    // Finished timers are cleared out here and not in their own callback, which would destroy a
    // timer while it runs. Running ones stay, and a new call does not postpone them: with calls at
    // 0 and 1000 and a delay of 2000, the flag falls at 2000.
    std::erase_if(resets_, [](const std::unique_ptr<Timer>& t) { return !t->isActive(); });
    resets_.push_back(clock_.createTimer());
    resets_.back()->start(delay, false, [this] { setValue(false); });
}

MilestoneBanner::MilestoneBanner(const Milestone& milestone, const Theme& theme, SharedFlag* copied,
                                 std::function<void()> onDismiss, QWidget* parent, Clock& clock)
    : BannerFrame(
          theme,
          [](const Theme&, const QRectF& rect) { return QBrush(accentGradientAcross(rect)); }, 1.5,
          parent),
      milestone_(milestone),
      copied_(copied) {
    // The wrapped line decides the height: as tall as the width needs, not the one-line hint.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row()->addWidget(new ThemedLabel(QStringLiteral("🎉"), uiFont(22),
                                     ThemedLabel::role(&Theme::textPrimary), this),
                     0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    title_ = new ThemedLabel(milestone_.title, uiFont(13, QFont::Bold),
                             ThemedLabel::role(&Theme::textPrimary), this);
    // The title stays on one line and is cut with an ellipsis, so only the wrapping line below it
    // makes the banner taller.
    title_->setElideMode(Qt::ElideRight);
    auto* sub =
        new ThemedLabel(milestone_.sub, uiFont(11), ThemedLabel::role(&Theme::textSecondary), this);
    sub->setWordWrap(true);
    column->addWidget(title_);
    column->addWidget(sub);
    row()->addLayout(column, 1);
    row()->addSpacing(6);

    share_ = new CapsuleButton(
        tr("Share"), uiFont(11, QFont::DemiBold), ThemedLabel::fixed(Qt::white),
        [](const Theme&, const QRectF& rect) { return QBrush(accentGradientAcross(rect)); },
        QMarginsF(10, 5, 10, 5), this);
    row()->addWidget(share_, 0, Qt::AlignVCenter);
    connect(share_, &QAbstractButton::clicked, this, &MilestoneBanner::shareMilestone);

    close_ = new CloseGlyphButton(this);
    row()->addWidget(close_, 0, Qt::AlignVCenter);
    // Calling an empty std::function throws, so the button is connected only when there is
    // something to call.
    if (onDismiss) {
        connect(static_cast<QAbstractButton*>(close_), &QAbstractButton::clicked, this,
                [onDismiss] { onDismiss(); });
    }
    if (copied_) {
        connect(copied_, &SharedFlag::valueChanged, this, &MilestoneBanner::refreshShareLabel);
    }
    // An earlier banner may have set the flag already, and no signal will repeat that for this
    // one.
    refreshShareLabel();

    // Falls through the card with the default colours; clicks pass through to the buttons.
    // It lies over the window, not the banner, so the pieces start above the card and fall
    // on past it over the list; it shows only with the banner.
    confetti_ = new ConfettiBurst({}, clock, this);
    confetti_->hide();
    // Given as a function because the card's place depends on the parent the confetti has when
    // asked. mapTo() needs an ancestor, so with an unrelated parent the card is returned
    // unshifted. In a window where the banner sits at (12, 40), a card starting at (0, 0) is
    // reported at (12, 40).
    confetti_->setArea([this] {
        const QRectF card = cardRect();
        QWidget* host = confetti_ ? confetti_->parentWidget() : nullptr;
        if (!host || (host != this && !host->isAncestorOf(this))) return card;
        return QRectF(QPointF(mapTo(host, QPoint(0, 0))) + card.topLeft(), card.size());
    });
}

ConfettiBurst* MilestoneBanner::confetti() const {
    return confetti_;
}

MilestoneBanner::~MilestoneBanner() {
    // It may lie in the window rather than in this banner.
    delete confetti_.data();
}

void MilestoneBanner::showEvent(QShowEvent* event) {
    BannerFrame::showEvent(event);
    if (!confetti_) return;
    QWidget* host = window();
    // On the first show the parent is still the banner. After a move to another window the old one
    // must no longer be watched. setParent() hides the widget, so the show() below is needed.
    if (confetti_->parentWidget() != host) {
        if (confetti_->parentWidget()) confetti_->parentWidget()->removeEventFilter(this);
        confetti_->setParent(host);
    }
    // Repeating this on every show is harmless, as Qt keeps a filter only once per object.
    host->installEventFilter(this);
    confetti_->setGeometry(host->rect());
    confetti_->raise();
    confetti_->show();  // each appearance falls once
}

void MilestoneBanner::hideEvent(QHideEvent* event) {
    BannerFrame::hideEvent(event);
    // Once it lies in the window, the confetti does not disappear with the banner by itself.
    if (confetti_) confetti_->hide();
}

bool MilestoneBanner::eventFilter(QObject* watched, QEvent* event) {
    // The confetti covers the window without a layout, so its size has to follow each resize here.
    if (confetti_ && watched == confetti_->parentWidget() && event->type() == QEvent::Resize)
        confetti_->setGeometry(confetti_->parentWidget()->rect());
    return BannerFrame::eventFilter(watched, event);
}

QString MilestoneBanner::shareText(const QString& title, const QString& host) {
    QString bare = title;
    // "100 jumps! 🎉" becomes "100 jumps!". An emoji with no space before it, as at the start of a
    // title, stays.
    bare.remove(QStringLiteral(" 🎉"));
    return QStringLiteral("I just hit ") + bare +
           QStringLiteral(" with Skimbolt 🚀 One shortcut - or one word - and I'm there. ") + host;
}

void MilestoneBanner::shareMilestone() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(shareText(milestone_.title, webSiteHost()));
    // The text is copied in any case; without a flag the label simply stays "Share".
    if (!copied_) return;
    copied_->setValue(true);
    copied_->resetAfter(std::chrono::milliseconds(2000));
}

void MilestoneBanner::refreshShareLabel() {
    const bool copied = copied_ && copied_->value();
    share_->setTitle(copied ? tr("Copied!") : tr("Share"));
}

}  // namespace skimbolt
