/*
 * Lays out a feedback button over a pair of help and mail buttons; the first changes the popover's
 * route itself, while the other two call back into the settings screen.
 */
#include "settings/help_section.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "settings/settings_controls.h"
#include "settings/settings_inline_view.h"
#include "ui/themed_label.h"

namespace skimbolt {

HelpSection::HelpSection(SettingsInlineView& screen, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    feedback_ = new SettingsButton(QStringLiteral("Send feedback"), this);
    const PopoverRouteBinding route = screen.route();
    // The lambda holds its own copy of the route binding, so it needs no reference to the screen.
    connect(feedback_, &QAbstractButton::clicked, this,
            [route] { route.assign(PopoverRoute::feedback()); });
    column->addWidget(feedback_);
    column->addWidget(settingsCaption(
        QStringLiteral("Bugs, ideas, or a hello - it goes straight to Evrand."), this));
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    help_ = new SettingsButton(QStringLiteral("Help Center"), this);
    mail_ = new SettingsButton(QStringLiteral("Email Support"), this);
    // Equal stretch shares the spare width evenly between the two buttons.
    row->addWidget(help_, 1);
    row->addWidget(mail_, 1);
    column->addLayout(row);
    // The lambdas hold a guarded pointer, so a click after the screen is gone does nothing.
    QPointer<SettingsInlineView> owner(&screen);
    connect(help_, &QAbstractButton::clicked, this, [owner] {
        if (owner) owner->openHelpCenter();
    });
    connect(mail_, &QAbstractButton::clicked, this, [owner] {
        if (owner) owner->openSupportMail();
    });
    auto* address = settingsCaption(screen.services().supportAddress, this);
    column->addWidget(address);
}

}  // namespace skimbolt
