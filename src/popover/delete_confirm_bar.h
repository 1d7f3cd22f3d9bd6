#pragma once

#include <functional>

#include "core/shortcut_item.h"
#include "popover/banner_frame.h"

namespace skimbolt {

class CapsuleButton;
class ThemedLabel;

// Asks to confirm a shortcut's deletion with "Keep" and "Delete"; changes nothing itself.
class DeleteConfirmBar : public BannerFrame {
    Q_OBJECT
public:
    DeleteConfirmBar(const ShortcutItem& item, const Theme& theme, std::function<void()> onDelete,
                     std::function<void()> onCancel, QWidget* parent = nullptr);

    const ShortcutItem& item() const { return item_; }
    // "Delete “name”?"
    static QString question(const QString& name);
    ThemedLabel* questionLabel() const { return question_; }
    CapsuleButton* keepButton() const { return keep_; }
    CapsuleButton* deleteButton() const { return delete_; }

private:
    ShortcutItem item_;
    ThemedLabel* question_;
    CapsuleButton* keep_;
    CapsuleButton* delete_;
};

}  // namespace skimbolt
