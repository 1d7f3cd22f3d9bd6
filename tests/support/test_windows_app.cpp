// Opens a number of titled windows from one process, each with a Window menu that lists
// every window and checks the active one, for the desktop tests.
//
//   skimbolt_test_windows [--count N] [--prefix PREFIX] [--colours C1,C2,…]
//
// The windows are titled "PREFIX 1" … "PREFIX N" (default prefix "Skimbolt Test Window"),
// filled with the colours given (by name or #rrggbb) in turn. Ctrl+E in a window adds
// " (Ctrl+E)" to its title, to show that a key combination reached it.
// (Not "--title": Qt takes that option for itself.)
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPalette>
#include <QWindow>
#include <cstdio>
#include <vector>

namespace {

struct Window {
    QMainWindow* widget = nullptr;
    std::vector<QAction*> entries;  // this window's menu entries, one per window
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("skimbolt-test-windows"));
    QGuiApplication::setDesktopFileName(QStringLiteral("skimbolt-test-windows"));

    int count = 2;
    QString prefix = QStringLiteral("Skimbolt Test Window");
    QStringList colours;
    const QStringList args = QApplication::arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--count"))
            count = qBound(1, args[++i].toInt(), 20);
        else if (args[i] == QLatin1String("--prefix"))
            prefix = args[++i];
        else if (args[i] == QLatin1String("--colours"))
            colours = args[++i].split(QLatin1Char(','), Qt::SkipEmptyParts);
    }

    std::vector<Window> windows(size_t(count), Window{});
    QStringList titles;
    for (int i = 0; i < count; ++i) titles << QStringLiteral("%1 %2").arg(prefix).arg(i + 1);

    auto markActive = [&windows]() {
        QWidget* active = QApplication::activeWindow();
        for (auto& w : windows)
            for (size_t k = 0; k < w.entries.size(); ++k)
                w.entries[k]->setChecked(windows[k].widget == active);
    };

    for (int i = 0; i < count; ++i) {
        auto* widget = new QMainWindow;
        widget->setWindowTitle(titles[i]);
        auto* label = new QLabel(titles[i]);
        if (!colours.isEmpty()) {
            label->setAutoFillBackground(true);
            QPalette palette = label->palette();
            palette.setColor(QPalette::Window, QColor(colours[i % colours.size()]));
            label->setPalette(palette);
            label->setText(QString());
        }
        widget->setCentralWidget(label);
        auto* mark = new QAction(widget);
        mark->setShortcut(QKeySequence(QStringLiteral("Ctrl+E")));
        QObject::connect(mark, &QAction::triggered, widget, [widget] {
            widget->setWindowTitle(widget->windowTitle() + QStringLiteral(" (Ctrl+E)"));
        });
        widget->addAction(mark);
        widget->resize(320, 200);
        widget->move(40 + 30 * i, 40 + 30 * i);
        windows[size_t(i)].widget = widget;
    }
    for (int i = 0; i < count; ++i) {
        QMainWindow* widget = windows[size_t(i)].widget;
        QMenuBar* bar = widget->menuBar();
        bar->setNativeMenuBar(false);
        bar->addMenu(QStringLiteral("File"))
            ->addAction(QStringLiteral("Close"), widget, &QWidget::close);
        QMenu* menu = bar->addMenu(QStringLiteral("Window"));
        menu->addAction(QStringLiteral("Minimize"), widget, &QWidget::showMinimized);
        menu->addAction(QStringLiteral("Zoom"), widget, &QWidget::showMaximized);
        menu->addSeparator();
        menu->addAction(QStringLiteral("Bring All to Front"));
        menu->addSeparator();
        auto* group = new QActionGroup(widget);
        for (int k = 0; k < count; ++k) {
            QAction* entry = menu->addAction(titles[k]);
            entry->setCheckable(true);
            group->addAction(entry);
            QMainWindow* target = windows[size_t(k)].widget;
            QObject::connect(entry, &QAction::triggered, target, [target] {
                target->showNormal();
                target->raise();
                target->activateWindow();
            });
            windows[size_t(i)].entries.push_back(entry);
        }
        bar->addMenu(QStringLiteral("Help"))->addAction(QStringLiteral("About"));
        widget->show();
    }
    QObject::connect(&app, &QGuiApplication::focusWindowChanged, &app, markActive);
    markActive();

    std::printf("ready %lld\n", static_cast<long long>(QApplication::applicationPid()));
    std::fflush(stdout);
    return app.exec();
}
