#pragma once

#include <QSystemTrayIcon>

#include "platform/status_item.h"

namespace skimbolt {

// The status item as a system tray icon (XEmbed or StatusNotifierItem, whichever the desktop
// offers).
class TrayStatusItem final : public StatusItem {
    Q_OBJECT
public:
    explicit TrayStatusItem(QObject* parent = nullptr);

    bool hasButton() const override;
    void setImage(const QImage& image, bool isTemplate) override;
    void setToolTip(const QString& text) override;
    QRect geometry() const override;
    void popUpMenu(QMenu* menu) override;
    void showMessage(const QString& title, const QString& body) override;

private:
    void onActivated(QSystemTrayIcon::ActivationReason reason);

    QSystemTrayIcon icon_;
};

}  // namespace skimbolt
