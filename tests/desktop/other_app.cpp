// One plain window of an application other than the test window program, for the desktop
// tests that need a second application to switch from and back to.
//
//   skimbolt_test_other [--wm-class CLASS] [TITLE]
//
// With --wm-class its window's WM_CLASS class is CLASS: two copies are then two applications
// of one program.
#include <QApplication>
#include <QLabel>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QStringList args = QApplication::arguments();
    QString wmClass = QStringLiteral("skimbolt-test-other");
    if (args.size() > 2 && args[1] == QLatin1String("--wm-class")) {
        wmClass = args[2];
        args.remove(1, 2);
    }
    // The window's class is the application's name.
    QApplication::setApplicationName(wmClass);
    const QString title = args.size() > 1 ? args[1] : QStringLiteral("Skimbolt Other Window");
    QLabel window(title);
    window.setWindowTitle(title);
    window.resize(300, 160);
    window.move(600, 500);
    window.show();
    std::printf("ready %lld\n", static_cast<long long>(QApplication::applicationPid()));
    std::fflush(stdout);
    return QApplication::exec();
}
