#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

namespace skimbolt {

// The program's in-process notifications, posted and observed on the main thread. Each
// named notification is a signal of its own; `posted` carries every one by name.
class AppEvents : public QObject {
    Q_OBJECT
public:
    static AppEvents& shared();

    // Asks the application shell to close the popover (after a shortcut was opened).
    static QString closePopoverName() { return QStringLiteral("Skimbolt.closePopover"); }
    // Asks the application shell to show or close the popover (quick capture's gesture).
    static QString toggleMainPopoverName() { return QStringLiteral("Skimbolt.toggleMainPopover"); }
    // The menu-bar icon was changed; the object is the new icon name.
    static QString menuBarIconChangedName() {
        return QStringLiteral("Skimbolt.menuBarIconChanged");
    }

    // The window switcher was turned on or off; the object is whether it is on.
    static QString windowSwitcherChangedName() {
        return QStringLiteral("Skimbolt.windowSwitcherChanged");
    }

    // Posts a notification by name; a known name also emits its own signal.
    void post(const QString& name, const QVariant& object = {});

Q_SIGNALS:
    void posted(const QString& name, const QVariant& object);
    void closePopover();
    void toggleMainPopover();
    void menuBarIconChanged(const QVariant& object);
    void windowSwitcherChanged(bool on);
};

}  // namespace skimbolt
