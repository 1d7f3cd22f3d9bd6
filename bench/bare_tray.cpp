// A bare Qt tray program: an icon and nothing else, the reference the launch benchmark
// measures beside the program on the same machine at the same moment. Its icon's window has
// the program's name, so the benchmark finds it the same way. A click on the icon shows (and
// the next hides) a bare frameless tool window of the popover's size: the floor of the
// popover's opening.
#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

namespace {

class BareWindow final : public QWidget {
public:
    BareWindow() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
        setWindowTitle(QStringLiteral("Skimbolt"));
        resize(360, 480);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::darkGreen); }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Skimbolt"));
    QApplication::setQuitOnLastWindowClosed(false);
    QPixmap pixmap(36, 36);
    pixmap.fill(Qt::darkGreen);
    QSystemTrayIcon icon{QIcon(pixmap)};
    BareWindow window;
    QObject::connect(
        &icon, &QSystemTrayIcon::activated, &window, [&](QSystemTrayIcon::ActivationReason reason) {
            if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick)
                return;
            if (window.isVisible()) {
                window.hide();
                return;
            }
            const QRect at = icon.geometry();
            window.move(at.left(), at.bottom() + 3);
            window.show();
            window.raise();
            window.activateWindow();
        });
    icon.show();
    return QApplication::exec();
}
