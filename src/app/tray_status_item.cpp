#include "app/tray_status_item.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPalette>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <utility>

#include "app/status_icon.h"
#include "platform/linux/x11_connection.h"

namespace skimbolt {

namespace {

void flushQtConnection() {
    if (xcb_connection_t* connection = qtConnection()) xcb_flush(connection);
}

}  // namespace

TrayStatusItem::TrayStatusItem(QObject* parent) : TrayStatusItem(X11Connection::main(), parent) {}

TrayStatusItem::TrayStatusItem(X11Connection* connection, QObject* parent)
    : StatusItem(parent), presence_(connection) {
    connect(&icon_, &QSystemTrayIcon::activated, this, &TrayStatusItem::onActivated);
}

bool TrayStatusItem::hasButton() const {
    // Qt asks the server for the XEmbed tray's owner on each call while there is none, and may
    // wait long for a busy server: the owner followed answers without waiting. Where a
    // StatusNotifier watcher is (or is not known yet to be) there, Qt's own answer serves.
    const std::optional<bool> watcher = presence_.statusNotifierWatcher();
    const std::optional<bool> xembed = presence_.xembedTray();
    if (watcher && !*watcher && xembed) return *xembed;
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayStatusItem::setImage(const QImage& image, bool isTemplate) {
    if (image.isNull()) {
        icon_.setIcon(QIcon());
        icon_.hide();
        return;
    }
    // Templates take the text colour of the desktop's palette, as a panel's own glyphs do.
    // The panel's own colour is unknown to a tray client: a rim in the opposite tone keeps
    // the icon readable on dark and on light panels.
    const QColor ink = QApplication::palette().color(QPalette::WindowText);
    const StatusIcon::Picture picture{image, isTemplate, {}};
    const QImage drawn = StatusIcon::tinted(picture, ink);
    const QColor halo = StatusIcon::haloFor(StatusIcon::glyphColor(picture, ink));
    const QIcon icon(QPixmap::fromImage(StatusIcon::withHalo(drawn, halo)));
    icon_.setIcon(icon);
    const bool shown = icon_.isVisible();
    const QWindowList before = shown ? QWindowList() : QGuiApplication::allWindows();
    icon_.show();
    if (shown) return;
    // The windows the icon brought are its own (not top-level ones to Qt once the tray holds
    // them): their first exposure is the icon shown.
    for (QWindow* window : QGuiApplication::allWindows())
        if (!before.contains(window)) {
            iconWindows_.emplace_back(window);
            window->installEventFilter(this);
        }
    // Qt makes the icon's window anew when it hears of a tray itself, which may be after we
    // did: such a window is told by its widget's class when it is first exposed.
    if (qApp) {
        awaitingIconWindow_ = true;
        qApp->installEventFilter(this);
    }
    // The icon's new window and its dock request go to the X server at once: the launch's
    // later work (the popover's rows above all) would otherwise hold them in Qt's output
    // buffer until its next round trip, and the tray would find the icon only then.
    flushQtConnection();
}

bool TrayStatusItem::isLateIconWindow(const QWindow* window) const {
    if (!awaitingIconWindow_ || !window) return false;
    const QWidgetList widgets = QApplication::topLevelWidgets();
    return std::any_of(widgets.begin(), widgets.end(), [window](const QWidget* widget) {
        return widget->windowHandle() == window &&
               qstrcmp(widget->metaObject()->className(), "QSystemTrayIconSys") == 0;
    });
}

bool TrayStatusItem::eventFilter(QObject* watched, QEvent* event) {
    auto* window = qobject_cast<QWindow*>(watched);
    const auto own = [window](const QPointer<QWindow>& kept) { return kept == window; };
    if (event->type() == QEvent::Expose && window && window->isExposed() &&
        (std::any_of(iconWindows_.begin(), iconWindows_.end(), own) || isLateIconWindow(window))) {
        for (const QPointer<QWindow>& kept : std::exchange(iconWindows_, {}))
            if (kept) kept->removeEventFilter(this);
        if (std::exchange(awaitingIconWindow_, false)) qApp->removeEventFilter(this);
        Q_EMIT shown();
    }
    return StatusItem::eventFilter(watched, event);
}

void TrayStatusItem::setToolTip(const QString& text) {
    icon_.setToolTip(text);
}

QRect TrayStatusItem::geometry() const {
    return icon_.geometry();
}

void TrayStatusItem::popUpMenu(QMenu* menu) {
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QRect where = geometry();
    menu->popup(where.isValid() ? where.bottomLeft() + QPoint(0, 1) : QCursor::pos());
}

void TrayStatusItem::showMessage(const QString& title, const QString& body) {
    // Long enough to read an instruction such as a package to install.
    icon_.showMessage(title, body, QSystemTrayIcon::Information, 15000);
}

void TrayStatusItem::onActivated(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
        case QSystemTrayIcon::Trigger:
        case QSystemTrayIcon::DoubleClick:
            // Qt reports the second of two quick clicks as a double click only: it is a click too.
            Q_EMIT clicked(Click::primary, QApplication::queryKeyboardModifiers());
            break;
        case QSystemTrayIcon::Context:
            Q_EMIT clicked(Click::secondary, QApplication::queryKeyboardModifiers());
            break;
        default:
            break;  // the middle button has no action
    }
}

}  // namespace skimbolt
