/*
 * Starts an update check and shows its outcome. A click is only passed on to the settings screen;
 * the button title and the status line are read back from the screen's state whenever it signals a
 * change.
 */
#include "settings/updates_section.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "settings/settings_controls.h"
#include "settings/settings_inline_view.h"
#include "ui/themed_label.h"

namespace skimbolt {

UpdatesSection::UpdatesSection(SettingsInlineView& screen, QWidget* parent)
    : QWidget(parent), screen_(screen) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    check_ = new SettingsButton(QStringLiteral("Check for updates"), this);
    connect(check_, &QAbstractButton::clicked, this, [this] { screen_.checkUpdates(); });
    column->addWidget(check_);
    status_ = settingsCaption(QString(), this);
    column->addWidget(status_);
    connect(&screen_, &SettingsInlineView::stateChanged, this, &UpdatesSection::refresh);
    // The signal reports later changes only, so the state at construction, perhaps a check already
    // running, is read here.
    refresh();
}

void UpdatesSection::refresh() {
    const SettingsState& state = screen_.state();
    check_->setTitle(state.checkingUpdate ? QStringLiteral("Checking…")
                                          : QStringLiteral("Check for updates"));
    status_->setText(state.updateStatus.value_or(QString()));
    status_->setVisible(state.updateStatus.has_value());
}

}  // namespace skimbolt
