/*
 * Joins the theme picker to the view model in both directions: a click sends the chosen mode to
 * the model, and the model's themeChanged signal brings the theme and the selection back. Without
 * a model the picker shows the brand theme and clicks change nothing.
 */
#include "settings/appearance_section.h"

#include <QVBoxLayout>

#include "core/shortcut_list_view_model.h"
#include "popover/theme_selector.h"
#include "settings/settings_inline_view.h"

namespace skimbolt {

AppearanceSection::AppearanceSection(SettingsInlineView& screen, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Becomes null when the model is destroyed, which the picker's callback checks before each
    // use.
    QPointer<ShortcutListViewModel> model = screen.viewModel();
    const AppTheme mode = model ? model->theme() : AppTheme::brand;
    selector_ = new ThemeSelector(
        Theme(mode), mode,
        [model](AppTheme chosen) {
            if (model) model->setTheme(chosen);
        },
        this);
    column->addWidget(selector_);
    if (model) {
        connect(model, &ShortcutListViewModel::themeChanged, this, [this, model] {
            selector_->setTheme(Theme(model->theme()));
            selector_->setSelected(model->theme());
        });
    }
}

}  // namespace skimbolt
