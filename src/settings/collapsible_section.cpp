/*
 * Builds a titled section whose content is made by a factory when it opens and deleted when it
 * closes, and also reveals or hides single widgets with a short slide. Clicks and keys on the
 * header arrive through the event filter and lead to toggle(), which finishes any running
 * animation, flips the state, updates the chevron and then builds or drops the content. Both kinds
 * of motion animate maximumHeight, and the limit has to be lifted after opening or the widget
 * could not grow later.
 */
#include "settings/collapsible_section.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QVBoxLayout>
#include <QVariant>

#include "ui/drawing.h"
#include "ui/glyph_view.h"
#include "ui/keyboard_focus.h"
#include "ui/theme.h"
#include "ui/themed_label.h"

namespace skimbolt {

namespace {
constexpr int kAnimationMs = 150;
constexpr int kUnlimited = QWIDGETSIZE_MAX;

// The colour is worked out when painting, from the theme handed in, so it follows a theme change.
// The factor scales the alpha already there: 0.5 becomes 0.3.
ThemedLabel::Paint faintSecondary() {
    return [](const Theme& theme, const QRectF&) {
        QColor color = theme.textSecondary;
        color.setAlphaF(color.alphaF() * 0.6);
        return QBrush(color);
    };
}
}  // namespace

// Shows or hides a widget, sliding where possible. While a slide runs, a property on the widget
// holds the state it is heading for, so a repeated call changes nothing and an opposite one turns
// it round.
void CollapsibleSection::animateVisibility(QWidget* widget, bool visible, int durationMs) {
    static const char* const kTarget = "skRevealTarget";
    const QVariant target = widget->property(kTarget);
    // A widget that is sliding shut is not hidden yet, so the target counts before the actual
    // state. isHidden is used because isVisible would also be false under a hidden parent.
    const bool going = target.isValid() ? target.toBool() : !widget->isHidden();
    if (going == visible) return;
    auto* running = widget->findChild<QPropertyAnimation*>(QStringLiteral("skReveal"),
                                                           Qt::FindDirectChildrenOnly);
    // Stopping midway does not emit finished, so the old end state is never applied. Deleting it
    // at once keeps the name free for the next animation.
    if (running) running->stop();
    delete running;
    // A part that is not on screen yet (its section being built) takes its state at once.
    const bool onScreen = widget->parentWidget() && widget->parentWidget()->isVisible();
    bool animated = true;
    // The nearest enclosing section decides whether to animate; a widget outside any section is
    // animated.
    for (QWidget* outer = widget->parentWidget(); outer; outer = outer->parentWidget())
        if (const auto* section = qobject_cast<CollapsibleSection*>(outer)) {
            animated = section->animated_;
            break;
        }
    if (!animated || !onScreen) {
        widget->setProperty(kTarget, QVariant());
        // An interrupted slide may have left a height limit behind.
        widget->setMaximumHeight(kUnlimited);
        widget->setVisible(visible);
        return;
    }
    widget->setProperty(kTarget, visible);
    const int full = std::max(widget->sizeHint().height(), 1);
    // A reversed slide goes on from the current height: a widget 40 high out of 100 closes from
    // 40, not from 100.
    const int from = widget->isHidden() ? 0 : std::min(widget->height(), full);
    if (visible) {
        // The limit is set before showing, or the widget would appear at full height for a moment.
        widget->setMaximumHeight(from);
        widget->show();
    }
    auto* change = new QPropertyAnimation(widget, "maximumHeight", widget);
    change->setObjectName(QStringLiteral("skReveal"));
    change->setDuration(durationMs);
    change->setEasingCurve(QEasingCurve::InOutQuad);
    change->setStartValue(from);
    change->setEndValue(visible ? full : 0);
    QPointer<QWidget> guarded(widget);
    connect(change, &QPropertyAnimation::finished, widget, [guarded, visible] {
        if (!guarded) return;
        guarded->setProperty(kTarget, QVariant());
        // Hiding comes before lifting the limit, or a closed widget would spring back to full
        // height first.
        guarded->setVisible(visible);
        guarded->setMaximumHeight(kUnlimited);
    });
    change->start(QAbstractAnimation::DeleteWhenStopped);
}

CollapsibleSection::CollapsibleSection(const QString& title, bool collapsible, bool expanded,
                                       Content content, QWidget* parent)
    : QWidget(parent),
      title_(title),
      collapsible_(collapsible),
      expanded_(expanded),
      factory_(std::move(content)) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(9);

    header_ = new QWidget(this);
    auto* row = new QHBoxLayout(header_);
    // Room for the keyboard's focus ring around the title.
    row->setContentsMargins(4, 3, 4, 3);
    row->setSpacing(6);
    QFont titleFont = uiFont(10, QFont::Bold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    titleLabel_ = new ThemedLabel(title.toUpper(), titleFont,
                                  ThemedLabel::role(&Theme::textSecondary), header_);
    // The leaderboard's title grows with the rank; it must not widen the screen.
    titleLabel_->setElideMode(Qt::ElideRight);
    row->addWidget(titleLabel_);
    if (collapsible_) {
        chevron_ = new GlyphView(QStringLiteral("chevron.right"), 8, faintSecondary(), header_);
        row->addWidget(chevron_, 0, Qt::AlignVCenter);
        header_->setCursor(Qt::PointingHandCursor);
        // Tab reaches it, and Space or Return opens or closes the section.
        header_->setFocusPolicy(Qt::TabFocus);
        header_->installEventFilter(this);
    }
    row->addStretch(1);
    column_->addWidget(header_);
    updateChevron();
    // A section that starts closed leaves its factory uncalled until the first toggle.
    if (expanded_) buildContent();
}

void CollapsibleSection::setTitle(const QString& title) {
    title_ = title;
    titleLabel_->setText(title.toUpper());
}

QString CollapsibleSection::chevron() const {
    return chevron_ ? chevron_->symbol() : QString();
}

void CollapsibleSection::updateChevron() {
    // A section that cannot collapse has no chevron.
    if (!chevron_) return;
    const QString name =
        expanded_ ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right");
    if (chevron_->symbol() == name) return;
    auto* replacement = new GlyphView(name, 8, faintSecondary(), header_);
    // The layout hands its item for the old widget back to us.
    delete header_->layout()->replaceWidget(chevron_, replacement);
    delete chevron_;
    chevron_ = replacement;
}

// Does nothing if the content exists or there is no factory. A factory that returns null leaves
// the section open but empty, and the next opening asks it again.
void CollapsibleSection::buildContent() {
    if (content_ || !factory_) return;
    QWidget* body = factory_();
    if (!body) return;
    body->setParent(this);
    content_ = body;
    column_->addWidget(body);
    // setParent hides a widget, so it has to be shown explicitly.
    body->show();
}

// Jumping to the end emits finished, so what was due then happens now: an opened body loses its
// limit, a closed one is scheduled for deletion.
void CollapsibleSection::finishAnimation() {
    if (animation_) animation_->setCurrentTime(animation_->totalDuration());
}

void CollapsibleSection::toggle() {
    if (!collapsible_) return;
    // Has to come before the flip, so a quick second toggle starts from a settled height.
    finishAnimation();
    expanded_ = !expanded_;
    updateChevron();
    if (expanded_) {
        buildContent();
        if (content_ && animated_) {
            const int target = content_->sizeHint().height();
            // Owned by the content, so it cannot outlive the widget it resizes.
            auto* grow = new QPropertyAnimation(content_, "maximumHeight", content_);
            grow->setDuration(kAnimationMs);
            grow->setEasingCurve(QEasingCurve::InOutQuad);
            grow->setStartValue(0);
            grow->setEndValue(std::max(target, 1));
            QPointer<QWidget> body = content_;
            connect(grow, &QPropertyAnimation::finished, this, [body] {
                if (body) body->setMaximumHeight(kUnlimited);
            });
            animation_ = grow;
            grow->start(QAbstractAnimation::DeleteWhenStopped);
        }
    } else if (content_) {
        QWidget* body = content_;
        // Cleared before the shrinking ends, so reopening builds a new body instead of reusing the
        // one on its way out.
        content_ = nullptr;
        if (!animated_) {
            delete body;
        } else {
            auto* shrink = new QPropertyAnimation(body, "maximumHeight", this);
            shrink->setDuration(kAnimationMs);
            shrink->setEasingCurve(QEasingCurve::InOutQuad);
            shrink->setStartValue(body->height());
            shrink->setEndValue(0);
            connect(shrink, &QPropertyAnimation::finished, body, &QObject::deleteLater);
            animation_ = shrink;
            shrink->start(QAbstractAnimation::DeleteWhenStopped);
        }
    }
    // Emitted last, so listeners find new content already built; an old body may still be
    // shrinking.
    Q_EMIT expandedChanged(expanded_);
}

bool CollapsibleSection::eventFilter(QObject* watched, QEvent* event) {
    if (watched == header_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool press = key->key() == Qt::Key_Space || key->key() == Qt::Key_Return ||
                           key->key() == Qt::Key_Enter;
        // Enter on the number pad carries the keypad modifier, so that one is allowed;
        // combinations such as Ctrl+Space are left alone.
        if (press && !(key->modifiers() & ~Qt::KeypadModifier)) {
            toggle();
            return true;
        }
    }
    if (watched == header_ &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        header_->update();
    // The header is a bare row: its focus ring is drawn here, over its empty ground.
    if (watched == header_ && event->type() == QEvent::Paint && showsFocusRing(header_)) {
        QPainter painter(header_);
        paintFocusRing(painter, QRectF(header_->rect()), 6, themeFor(header_).accent);
        // Returning false lets the paint event go on to the header.
        return false;
    }
    if (watched == header_ && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Releasing outside the header cancels the click, as with a button.
        if (mouse->button() == Qt::LeftButton &&
            header_->rect().contains(mouse->position().toPoint())) {
            toggle();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace skimbolt
