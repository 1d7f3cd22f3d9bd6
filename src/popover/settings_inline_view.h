#pragma once

#include <QPointer>
#include <QWidget>

#include "popover/popover_route.h"

namespace skimbolt {

class CapsuleButton;
class ShortcutListViewModel;
class ThemeSelector;

// The settings screen. Until its sections exist it offers the theme picker and the ways on to
// the import, export and feedback screens; navigates only through the route.
class SettingsInlineView : public QWidget {
    Q_OBJECT
public:
    SettingsInlineView(ShortcutListViewModel* viewModel, PopoverRouteBinding route,
                       QWidget* parent = nullptr);

    ThemeSelector* themeSelector() const { return selector_; }
    CapsuleButton* importButton() const { return import_; }
    CapsuleButton* exportButton() const { return export_; }
    CapsuleButton* feedbackButton() const { return feedback_; }

private:
    QPointer<ShortcutListViewModel> viewModel_;
    ThemeSelector* selector_;
    CapsuleButton* import_;
    CapsuleButton* export_;
    CapsuleButton* feedback_;
};

}  // namespace skimbolt
