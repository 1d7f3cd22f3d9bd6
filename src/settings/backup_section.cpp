/*
 * Offers export and import as two buttons over a caption. No file is touched here: a click only
 * assigns a popover route, and the work is left to the screen behind it.
 */
#include "settings/backup_section.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "settings/settings_controls.h"
#include "settings/settings_inline_view.h"
#include "ui/themed_label.h"

namespace skimbolt {

BackupSection::BackupSection(SettingsInlineView& screen, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    export_ = new SettingsButton(QStringLiteral("Export…"), this);
    import_ = new SettingsButton(QStringLiteral("Import…"), this);
    // Equal stretch splits the row in halves: at a width of 290 each button gets (290 - 10) / 2 =
    // 140.
    row->addWidget(export_, 1);
    row->addWidget(import_, 1);
    column->addLayout(row);
    // Each lambda keeps its own copy of the binding, because this local is gone when the
    // constructor returns.
    const PopoverRouteBinding route = screen.route();
    connect(export_, &QAbstractButton::clicked, this,
            [route] { route.assign(PopoverRoute::exportFile()); });
    connect(import_, &QAbstractButton::clicked, this,
            [route] { route.assign(PopoverRoute::importList()); });
    column->addWidget(settingsCaption(
        QStringLiteral("One file with all your shortcuts and settings - for a new computer, a "
                       "backup, or moving between Sprout and Summit."),
        this));
}

}  // namespace skimbolt
