/*
 * Emits a known notification's own signal first and then `posted`, which goes out for unknown
 * names too, so a listener to both hears the specific one first.
 */
#include "app/app_events.h"

namespace skimbolt {

AppEvents& AppEvents::shared() {
    static AppEvents* events = new AppEvents;  // lives for the whole run
    return *events;
}

void AppEvents::post(const QString& name, const QVariant& object) {
    if (name == closePopoverName()) Q_EMIT closePopover();
    if (name == toggleMainPopoverName()) Q_EMIT toggleMainPopover();
    if (name == menuBarIconChangedName()) Q_EMIT menuBarIconChanged(object);
    if (name == windowSwitcherChangedName()) Q_EMIT windowSwitcherChanged(object.toBool());
    Q_EMIT posted(name, object);
}

}  // namespace skimbolt
