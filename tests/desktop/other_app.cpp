// One plain window of an application other than the test window program, for the desktop
// tests that need a second application to switch from and back to.
//
//   skimbolt_test_other [TITLE]
#include <QApplication>
#include <QLabel>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("skimbolt-test-other"));
    const QStringList args = QApplication::arguments();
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
