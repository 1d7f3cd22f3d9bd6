/*
 * Builds one clickable row of icon, name and badge, and turns mouse, keyboard and menu input into
 * the three callbacks given at construction. Hover and focus changes only record state and ask for
 * a repaint; paintEvent then decides whether there is anything to draw. A press and its release
 * are tied together through pressed_. setKeyFailure can be called repeatedly to swap the badge for
 * a red label and back. Each callback is tested before it is called, so an empty one turns its
 * action into a no-op.
 */
#include "popover/shortcut_row_view.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionMenuItem>

#include "platform/hotkey_center.h"
#include "popover/target_icon_view.h"
#include "ui/drawing.h"
#include "ui/key_combo_badge_view.h"
#include "ui/keyboard_focus.h"
#include "ui/theme.h"
#include "ui/themed_label.h"

namespace skimbolt {
namespace {

// Dynamic property that makeContextMenu sets on an action and RowMenu reads back. An action
// without it yields an invalid QVariant, whose toBool() is false, so it keeps the normal colour.
constexpr const char* kDestructive = "skDestructive";

// Draws actions marked destructive in red.
class RowMenu : public QMenu {
public:
    using QMenu::QMenu;

protected:
    // The base class has to fill the option first, or it would overwrite the red. Three roles are
    // set because styles differ in which one they take menu text from.
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override {
        QMenu::initStyleOption(option, action);
        if (action && action->property(kDestructive).toBool()) {
            const QColor red(229, 72, 77);
            for (const auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
                option->palette.setColor(role, red);
            }
        }
    }
};

}  // namespace

ShortcutRowView::ShortcutRowView(const ShortcutItem& item, Action onOpen, Action onEdit,
                                 Action onDelete, QWidget* parent)
    : QWidget(parent),
      item_(item),
      onOpen_(std::move(onOpen)),
      onEdit_(std::move(onEdit)),
      onDelete_(std::move(onDelete)) {
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Tab can reach the row but a click does not give it focus.
    setFocusPolicy(Qt::TabFocus);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 7, 10, 7);
    layout->setSpacing(10);

    // item_ is the row's own copy, so the caller's item need not outlive the constructor.
    icon_ = new TargetIconView(item_, kIconSide, this);
    layout->addWidget(icon_);

    name_ = new ThemedLabel(item_.name, uiFont(13), ThemedLabel::role(&Theme::textPrimary), this);
    name_->setElideMode(Qt::ElideMiddle);
    layout->addWidget(name_);
    // The stretch takes the spare width and pushes whatever follows, badge or failure label, to
    // the right edge.
    layout->addStretch(1);

    // Only the opening combination is shown; a hide combination never is.
    if (item_.keyCombo) {
        badge_ = new KeyComboBadgeView(*item_.keyCombo, this);
        layout->addWidget(badge_);
    }
    // Children pass clicks and hovering to the row: the whole rectangle is the hit area.
    for (QWidget* child : findChildren<QWidget*>()) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

void ShortcutRowView::setKeyFailure(int status) {
    // Without a badge there is no opening combination, so this return also guards the dereferences
    // of item_.keyCombo below.
    if (!badge_) return;
    const bool failed = status != HotkeyCenter::kNoErr;
    badge_->setVisible(!failed);
    if (!failed) {
        if (keyFailure_) keyFailure_->hide();
        setToolTip(QString());
        return;
    }
    const QString combo = item_.keyCombo->displayString();
    const bool taken = status == HotkeyCenter::kEventHotKeyExistsErr;
    const QString text = combo + (taken ? tr(" in use") : tr(" unavailable"));
    if (!keyFailure_) {
        keyFailure_ = new ThemedLabel(text, uiFont(11, QFont::DemiBold),
                                      ThemedLabel::fixed(QColor(229, 72, 77)), this);
        // The constructor's loop ran before this label existed, so it needs the attribute itself,
        // or it would take clicks meant for the row.
        keyFailure_->setAttribute(Qt::WA_TransparentForMouseEvents);
        static_cast<QHBoxLayout*>(layout())->addWidget(keyFailure_);
    }
    // Needed when the label is reused: the status may have changed from "unavailable" to "in use"
    // since the last failure.
    keyFailure_->setText(text);
    keyFailure_->show();
    setToolTip(taken ? tr("%1 is held by another program, so it does not open this shortcut. "
                          "Choose another key.")
                           .arg(item_.keyCombo->longDisplayString())
                     : tr("%1 could not be registered (status %2).")
                           .arg(item_.keyCombo->longDisplayString())
                           .arg(status));
}

QMenu* ShortcutRowView::makeContextMenu(QWidget* parent) {
    auto* menu = new RowMenu(parent);
    // The theme is looked up from the row, not from the menu's parent, which may be null.
    setMenuTheme(menu, themeFor(this));
    // The actions may outlive the row (a menu still open when the list is rebuilt).
    const QPointer<ShortcutRowView> self(this);
    // Takes a pointer to the member, not a copy of the callback, so the callback is reached
    // through the guarded row at trigger time and is skipped once the row is gone.
    const auto call = [self](Action ShortcutRowView::*member) {
        return [self, member] {
            if (self && self->*member) (self->*member)();
        };
    };
    menu->addAction(tr("Open"), menu, call(&ShortcutRowView::onOpen_));
    menu->addAction(tr("Edit…"), menu, call(&ShortcutRowView::onEdit_));
    menu->addSeparator();
    QAction* remove = menu->addAction(tr("Delete"), menu, call(&ShortcutRowView::onDelete_));
    remove->setProperty(kDestructive, true);
    return menu;
}

void ShortcutRowView::paintEvent(QPaintEvent*) {
    const bool focusRing = showsFocusRing(this);
    if (!hover_ && !focusRing) return;
    const Theme theme = themeFor(this);
    QPainter painter(this);
    fillRounded(painter, QRectF(rect()), kRadius, theme.surfaceHover);
    if (focusRing) paintFocusRing(painter, QRectF(rect()), kRadius, theme.accent);
}

void ShortcutRowView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // Enter on the keypad carries KeypadModifier, so that bit is masked out. Other
            // modifiers, as in Ctrl+Return, fall through to the base class, which ignores the
            // event and so leaves it to the parent.
            if (event->modifiers() & ~Qt::KeypadModifier) break;
            event->accept();
            if (onOpen_) onOpen_();
            return;
        default:
            break;
    }
    QWidget::keyPressEvent(event);
}

void ShortcutRowView::focusInEvent(QFocusEvent* event) {
    update();
    QWidget::focusInEvent(event);
}

void ShortcutRowView::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

void ShortcutRowView::enterEvent(QEnterEvent* event) {
    hover_ = true;
    update();
    QWidget::enterEvent(event);
}

void ShortcutRowView::leaveEvent(QEvent* event) {
    hover_ = false;
    update();
    QWidget::leaveEvent(event);
}

void ShortcutRowView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ShortcutRowView::mouseReleaseEvent(QMouseEvent* event) {
    // Qt sends the release to the widget that took the press even when the pointer has left it,
    // hence the test against rect().
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    // Cleared whatever the outcome, so a press dragged out of the row cannot turn a later release
    // into a click.
    pressed_ = false;
    if (click) {
        event->accept();
        if (onOpen_) onOpen_();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ShortcutRowView::contextMenuEvent(QContextMenuEvent* event) {
    // popup() returns at once, so the menu must live on the heap; it deletes itself on closing, or
    // goes with the row that is its parent.
    QMenu* menu = makeContextMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

}  // namespace skimbolt
