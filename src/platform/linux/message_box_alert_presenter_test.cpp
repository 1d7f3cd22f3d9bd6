/*
 * Opens real modal message boxes and drives them from inside. A zero timer set before present
 * fires once the box's event loop runs, inspects the active modal widget and clicks a button,
 * which lets the blocked present return.
 */
#include "platform/linux/message_box_alert_presenter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace skimbolt {
namespace {

TEST(MessageBoxAlertPresenter, ShowsOutsideTextPlainAndReportsTheChosenButton) {
    const UserAlert alert{
        "Let Skimbolt switch <b>Evil</b> tabs", "Quit <i>Evil</i> first.", {"OK", "Later"}};
    QStringList labels;
    QList<Qt::TextFormat> formats;
    QMap<QString, bool> bold;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        for (QLabel* label : box->findChildren<QLabel*>()) {
            // Labels without text, such as one that only shows an icon, would upset the exact list
            // compared below.
            if (label->text().isEmpty()) continue;
            labels << label->text();
            formats << label->textFormat();
            bold[label->text()] = label->font().bold();
        }
        for (QAbstractButton* button : box->buttons())
            if (button->text() == "Later") button->click();
    });
    // "Later" is the second title, so its index is 1, counted in the order of alert.buttons and
    // not by place on screen.
    EXPECT_EQ(MessageBoxAlertPresenter().present(alert), 1);
    labels.sort();
    // Sorting makes the order of the child labels irrelevant: "Let" comes before "Quit". The tags
    // must still be there as literal characters.
    EXPECT_EQ(labels, QStringList({alert.messageText, alert.informativeText}));
    for (Qt::TextFormat format : formats) EXPECT_EQ(format, Qt::PlainText);
    EXPECT_TRUE(bold.value(alert.messageText)) << "the headline outweighs the body";
    EXPECT_FALSE(bold.value(alert.informativeText));
}

TEST(MessageBoxAlertPresenter, AWarningCarriesTheWarningSign) {
    for (const auto style : {UserAlert::Style::informational, UserAlert::Style::warning}) {
        // Neither style leads to Critical, so a callback that never read the icon fails the
        // comparison for both.
        QMessageBox::Icon icon = QMessageBox::Critical;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            icon = box->icon();
            box->buttons().front()->click();
        });
        MessageBoxAlertPresenter().present(UserAlert{"File Not Found", "Gone.", {"OK"}, style});
        EXPECT_EQ(icon,
                  style == UserAlert::Style::warning ? QMessageBox::Warning : QMessageBox::NoIcon);
    }
}

}  // namespace
}  // namespace skimbolt
