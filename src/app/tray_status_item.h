#pragma once

#include <QPointer>
#include <QSystemTrayIcon>
#include <QWindow>
#include <vector>

#include "platform/linux/x11_tray_presence.h"
#include "platform/status_item.h"

namespace skimbolt {

class X11Connection;

// The status item as a system tray icon (XEmbed or StatusNotifierItem, whichever the desktop
// offers).
class TrayStatusItem final : public StatusItem {
    Q_OBJECT
public:
    // The tray followed on the main thread's connection.
    explicit TrayStatusItem(QObject* parent = nullptr);
    // The tray followed on `connection`, read on this thread.
    explicit TrayStatusItem(X11Connection* connection, QObject* parent = nullptr);

    bool hasButton() const override;
    void setImage(const QImage& image, bool isTemplate) override;
    void setToolTip(const QString& text) override;
    QRect geometry() const override;
    void popUpMenu(QMenu* menu) override;
    void showMessage(const QString& title, const QString& body) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A window Qt made for the icon after it was shown.
    bool isLateIconWindow(const QWindow* window) const;
    void onActivated(QSystemTrayIcon::ActivationReason reason);

    QSystemTrayIcon icon_;
    X11TrayPresence presence_;
    // The icon's own windows, watched until it is first exposed.
    std::vector<QPointer<QWindow>> iconWindows_;
    // Whether the application's events are watched for the icon's window, made late.
    bool awaitingIconWindow_ = false;
};

}  // namespace skimbolt
