#pragma once

#include <xcb/xcb.h>

#include <QObject>
#include <memory>
#include <optional>

#include "platform/lifetime_guard.h"

namespace skimbolt {

class X11Connection;

// Whether the desktop has a tray to hold an icon, followed without waiting for anyone: the
// XEmbed tray manager's selection through XFixes notifications on `connection` (read on its
// thread; one question at the start, its answer taken when it comes), and a StatusNotifier
// watcher on the session bus.
class X11TrayPresence : public QObject {
    Q_OBJECT
public:
    explicit X11TrayPresence(X11Connection* connection, QObject* parent = nullptr);
    ~X11TrayPresence() override;

    // Whether an XEmbed tray manager owns the screen's tray selection; nothing until known.
    std::optional<bool> xembedTray() const { return xembedTray_; }
    // Whether a StatusNotifier watcher is on the session bus; nothing until known.
    std::optional<bool> statusNotifierWatcher() const { return watcher_; }

Q_SIGNALS:
    void changed();

private:
    // Selects the owner's changes and asks for the owner, once the selection's atom is known.
    void follow(unsigned int atomSequence);
    void handle(const xcb_generic_event_t* event);
    void setXembedTray(bool present);

    X11Connection* x_;
    int listener_ = 0;
    xcb_atom_t selection_ = XCB_ATOM_NONE;
    int xfixesEvent_ = -1;
    std::optional<bool> xembedTray_;
    std::optional<bool> watcher_;
    LifetimeGuard lifetime_;
};

}  // namespace skimbolt
