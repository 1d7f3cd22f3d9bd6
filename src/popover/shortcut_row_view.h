#pragma once

#include <QWidget>
#include <functional>

#include "core/shortcut_item.h"

class QMenu;

namespace skimbolt {

class ThemedLabel;
class KeyComboBadgeView;
class TargetIconView;

// One line of the shortcut list: icon, name and the opening combination's badge. A click, or
// Return or Space while the keyboard has chosen it, opens; the context menu (also the Menu key)
// offers Open, Edit… and Delete. The row changes nothing itself; Up and Down are left to the
// list around it.
class ShortcutRowView : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    ShortcutRowView(const ShortcutItem& item, Action onOpen, Action onEdit, Action onDelete,
                    QWidget* parent = nullptr);

    const ShortcutItem& item() const { return item_; }
    bool hover() const { return hover_; }
    // Null when the shortcut has no opening combination.
    KeyComboBadgeView* badge() const { return badge_; }
    ThemedLabel* nameLabel() const { return name_; }
    // HotkeyCenter's status of the opening combination's registration. A combination that
    // could not be registered shows as such, not as a badge that looks like a working key.
    void setKeyFailure(int status);
    // Null while the opening combination is registered.
    ThemedLabel* keyFailureLabel() const { return keyFailure_; }

    // The context menu: "Open", "Edit…", a separator, "Delete" (destructive). The caller owns it.
    QMenu* makeContextMenu(QWidget* parent = nullptr);

    static constexpr int kIconSide = 22;
    static constexpr qreal kRadius = 9;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    ShortcutItem item_;
    Action onOpen_;
    Action onEdit_;
    Action onDelete_;
    bool hover_ = false;
    bool pressed_ = false;
    TargetIconView* icon_ = nullptr;
    ThemedLabel* name_ = nullptr;
    KeyComboBadgeView* badge_ = nullptr;
    ThemedLabel* keyFailure_ = nullptr;
};

}  // namespace skimbolt
