#include "platform/linux/message_box_alert_presenter.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

namespace skimbolt {

AlertPresenter& AlertPresenter::shared() {
    static MessageBoxAlertPresenter messageBoxes;
    return messageBoxes;
}

int MessageBoxAlertPresenter::present(const UserAlert& alert) {
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("Skimbolt"));
    box.setText(alert.messageText);
    box.setInformativeText(alert.informativeText);
    if (alert.style == UserAlert::Style::warning) box.setIcon(QMessageBox::Warning);
    // Names in alerts come from outside the program: never rich text, in any of the labels.
    box.setTextFormat(Qt::PlainText);
    for (QLabel* label : box.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
    // The headline stands above the explanation: bold, as plain text cannot mark it up.
    if (auto* headline = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        QFont bold = headline->font();
        bold.setBold(true);
        headline->setFont(bold);
    }
    std::vector<QAbstractButton*> buttons;
    for (const QString& title : alert.buttons)
        buttons.push_back(box.addButton(
            title, buttons.empty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    if (!buttons.empty()) box.setDefaultButton(static_cast<QPushButton*>(buttons.front()));
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.show();
    box.raise();
    box.activateWindow();
    box.exec();
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i]) return int(i);
    return -1;
}

}  // namespace skimbolt
