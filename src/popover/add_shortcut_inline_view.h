#pragma once

#include <QUrl>
#include <QWidget>
#include <optional>

#include "core/shortcut_item.h"
#include "popover/popover_route.h"

namespace skimbolt {

class KeyRecorderView;
class KeyRecorderViewModel;
class ShortcutListViewModel;

// The add and edit screen. Until its search and saving exist it shows its header, the target
// it was opened for and its own key recorder, and navigates only through the route.
class AddShortcutInlineView : public QWidget {
    Q_OBJECT
public:
    AddShortcutInlineView(ShortcutListViewModel* viewModel, std::optional<ShortcutItem> editing,
                          std::optional<QUrl> prefill, PopoverRouteBinding route,
                          QWidget* parent = nullptr);

    const std::optional<ShortcutItem>& editing() const { return editing_; }
    const std::optional<QUrl>& prefill() const { return prefill_; }
    KeyRecorderViewModel* recorder() const { return recorder_; }

private:
    std::optional<ShortcutItem> editing_;
    std::optional<QUrl> prefill_;
    KeyRecorderViewModel* recorder_;
};

}  // namespace skimbolt
