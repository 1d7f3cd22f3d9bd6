/*
 * Builds the settings column: a header that leads back to the list, the theme picker and three
 * buttons that change the route. A chosen theme goes to the view model, and the picker is updated
 * from the view model's themeChanged signal, so a change made elsewhere shows here too. Without a
 * view model the picker still appears, but a choice is not stored.
 */
#include "popover/settings_inline_view.h"

#include <QVBoxLayout>

#include "core/shortcut_list_view_model.h"
#include "ui/capsule_button.h"
#include "ui/drawing.h"
#include "popover/popover_header.h"
#include "popover/theme_selector.h"
#include "ui/themed_label.h"

namespace skimbolt {

SettingsInlineView::SettingsInlineView(ShortcutListViewModel* viewModel, PopoverRouteBinding route,
                                       QWidget* parent)
    : QWidget(parent), viewModel_(viewModel) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(
        new PopoverHeader(tr("Settings"), true, PopoverRoute::list(), route, nullptr, this));

    auto* body = new QVBoxLayout;
    body->setContentsMargins(14, 12, 14, 14);
    body->setSpacing(10);
    body->addWidget(new ThemedLabel(tr("Appearance"), uiFont(12, QFont::DemiBold),
                                    ThemedLabel::role(&Theme::textSecondary), this));
    const AppTheme mode = viewModel_ ? viewModel_->theme() : AppTheme::brand;
    selector_ = new ThemeSelector(
        Theme(mode), mode,
        [this](AppTheme chosen) {
            // Tested at each choice, because the pointer becomes null if the view model is
            // destroyed before this screen.
            if (viewModel_) viewModel_->setTheme(chosen);
        },
        this);
    body->addWidget(selector_);
    if (viewModel_) {
        connect(viewModel_, &ShortcutListViewModel::themeChanged, this, [this] {
            selector_->setTheme(Theme(viewModel_->theme()));
            selector_->setSelected(viewModel_->theme());
        });
    }

    body->addSpacing(6);
    // The click handler copies the route and its target: it runs long after the constructor's
    // locals are gone.
    const auto link = [&](const QString& title, PopoverRoute target) {
        auto* button = new CapsuleButton(
            title, uiFont(12, QFont::DemiBold), ThemedLabel::role(&Theme::textPrimary),
            ThemedLabel::role(&Theme::surface), QMarginsF(12, 6, 12, 6), this);
        connect(button, &QAbstractButton::clicked, this, [route, target] { route.assign(target); });
        body->addWidget(button, 0, Qt::AlignLeft);
        return button;
    };
    import_ = link(tr("Import shortcuts…"), PopoverRoute::importList());
    export_ = link(tr("Export shortcuts…"), PopoverRoute::exportFile());
    feedback_ = link(tr("Send feedback…"), PopoverRoute::feedback());
    body->addStretch(1);
    column->addLayout(body, 1);
}

}  // namespace skimbolt
