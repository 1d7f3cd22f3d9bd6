#include "ui/themed_picker.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "support/widget_events.h"
#include "ui/theme.h"

namespace skimbolt {
namespace {

class ThemedPickerTest : public ::testing::Test {
protected:
    ThemedPickerTest() {
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        // Another field of the page has the focus, as a settings page's search field may.
        field = new QLineEdit(page);
        column->addWidget(field);
        column->addSpacing(300);
        picker = new ThemedPicker(page);
        for (const char* name : {"United States", "Uruguay", "Uzbekistan"})
            picker->addItem(QString::fromLatin1(name));
        column->addWidget(picker);
        column->addSpacing(900);
        scroll.setWidget(page);
        scroll.setWidgetResizable(true);
        scroll.resize(300, 400);
        scroll.show();
        QApplication::setActiveWindow(&scroll);
        field->setFocus();
        // The pointer rests on the picker when the page has scrolled it under the pointer.
        scroll.ensureWidgetVisible(picker);
    }

    QScrollArea scroll;
    QLineEdit* field = nullptr;
    ThemedPicker* picker = nullptr;
};

TEST_F(ThemedPickerTest, TheWheelOverTheClosedPickerScrollsThePage) {
    ASSERT_TRUE(field->hasFocus());
    EXPECT_FALSE(testing::wheelTaken(picker, -120)) << "left to the page, which scrolls";
    EXPECT_FALSE(testing::wheelTaken(picker, -120));
    EXPECT_EQ(picker->currentIndex(), 0) << "two notches over an unfocused picker pick nothing";
    EXPECT_FALSE(picker->hasFocus()) << "the wheel gives no focus";

    // Its list opened and closed again (Escape) leaves the picker with focus: the wheel still
    // goes to the page.
    picker->showPopup();
    picker->hidePopup();
    picker->setFocus(Qt::PopupFocusReason);
    ASSERT_TRUE(picker->hasFocus());
    EXPECT_FALSE(testing::wheelTaken(picker, -120));
    EXPECT_FALSE(testing::wheelTaken(picker, -120));
    EXPECT_EQ(picker->currentIndex(), 0);
}

// Also when the desktop gives the program a style sheet (qt6ct's own "fusion-fixes" names QFrame,
// which the open list is): Qt's style-sheet style then takes its colours from the desktop.
TEST_F(ThemedPickerTest, TheOpenListTakesTheThemeOfTheViewItOpensOver) {
    for (const char* sheet : {"", "QMenuBar, QMenu, QFrame { border: none; }"}) {
        qApp->setStyleSheet(QString::fromLatin1(sheet));
        for (const AppTheme mode : allAppThemes) {
            SCOPED_TRACE(rawValue(mode).toStdString() + " with style sheet '" + sheet + "'");
            setEnvironmentTheme(&scroll, mode);
            picker->showPopup();
            const QPalette expected = menuPalette(Theme(mode));
            for (const QWidget* w :
                 {static_cast<QWidget*>(picker->view()), picker->view()->window()}) {
                EXPECT_EQ(w->palette().color(QPalette::Base), expected.color(QPalette::Base));
                EXPECT_EQ(w->palette().color(QPalette::Text), expected.color(QPalette::Text));
            }
            // The list as drawn: below its last row lies its ground.
            const QImage drawn = picker->view()->window()->grab().toImage();
            const QColor ground = drawn.pixelColor(drawn.width() / 2, drawn.height() - 3);
            EXPECT_EQ(qGray(ground.rgb()) > 160, !Theme(mode).isDark)
                << ground.name().toStdString();
            // With SKIMBOLT_SCREENSHOT_DIR set, the open list and the picker are kept to look at.
            const QByteArray dir = qgetenv("SKIMBOLT_SCREENSHOT_DIR");
            if (!dir.isEmpty() && !*sheet) {
                const QString name = QString::fromLocal8Bit(dir) + "/picker-" + rawValue(mode);
                picker->view()->window()->grab().save(name + "-list.png");
                picker->grab().save(name + ".png");
            }
            picker->hidePopup();
        }
    }
    qApp->setStyleSheet(QString());
}

}  // namespace
}  // namespace skimbolt
