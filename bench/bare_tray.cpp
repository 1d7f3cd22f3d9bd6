// A bare Qt tray program: an icon and nothing else, the reference the launch benchmark
// measures beside the program on the same machine at the same moment. Its icon's window has
// the program's name, so the benchmark finds it the same way.
#include <QApplication>
#include <QPixmap>
#include <QSystemTrayIcon>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Skimbolt"));
    QApplication::setQuitOnLastWindowClosed(false);
    QPixmap pixmap(36, 36);
    pixmap.fill(Qt::darkGreen);
    QSystemTrayIcon icon{QIcon(pixmap)};
    icon.show();
    return QApplication::exec();
}
