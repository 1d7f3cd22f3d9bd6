// Shows the window switcher's bar with sample windows, tabs or search hits in a window of its
// own, for looking at it without a session; optionally saves a picture of it and exits.
//
//   skimbolt-switcher [--theme light|dark|brand] [--level windows|tabs|search]
//                     [--windows N] [--tabs N] [--query TEXT] [--browser] [--grab FILE.png]

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QPainter>
#include <QTimer>
#include <cstdio>

#include "switcher/switcher_bar.h"
#include "switcher/switcher_model.h"
#include "switcher/window_card.h"
#include "switcher/window_gathering.h"

namespace {

using namespace skimbolt;

// The window loop indexes this with i % 8, so the number there must change along with the entries
// here.
const char* const kTitles[] = {
    "Quarterly report – Draft", "Inbox (3) – Mail", "Release notes", "Design review", "Untitled",
    "Budget 2027.ods",          "Meeting notes",    "Roadmap",
};
// Pairs of title and address. The loops for windows and tabs use i % 11, which must match the
// number of rows; the search loop walks the array itself. The texts hold characters beyond ASCII
// and are therefore read with fromUtf8.
const char* const kTabs[][2] = {
    {"GitHub – Pull requests", "https://github.com/pulls"},
    {"Skimbolt docs", "https://docs.skimbolt.app/"},
    {"Weather – Berlin", "https://www.weather.example/berlin"},
    {"(3) Inbox – Mail", "https://mail.example.com/"},
    {"Qt 6 – QPainter Class", "https://doc.qt.io/qt-6/qpainter.html"},
    {"Hacker News", "https://news.ycombinator.com/"},
    {"Calendar", "https://calendar.example.com/"},
    {"Maps – Route", "https://maps.example.com/"},
    {"Debian packages", "https://packages.debian.org/"},
    {"Translate", "https://translate.example.com/"},
    {"Flight status", "https://www.airline.example/status"},
};

// A thumbnail stand-in: a window-like picture in a colour of its own.
QImage sampleThumbnail(int i) {
    QImage image(480, 300, QImage::Format_RGB32);
    // Steps the hue by 47 degrees from 200: picture 0 has 200, picture 4 has 388 - 360 = 28. As 47
    // and 360 share no factor, no hue returns within the 20 windows allowed.
    const QColor colour = QColor::fromHsv((i * 47 + 200) % 360, 90, 230);
    image.fill(colour.lighter(130));
    QPainter painter(&image);
    painter.fillRect(0, 0, 480, 34, colour.darker(115));
    painter.fillRect(24, 60, 260, 18, colour.darker(130));
    // Six text-like bars whose widths cycle through 420, 360 and 300; the last ends at y = 250,
    // inside the 300 high picture.
    for (int row = 0; row < 6; ++row)
        painter.fillRect(24, 100 + row * 28, 420 - (row % 3) * 60, 10, colour.darker(108));
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Skimbolt"));
    if (QIcon::themeName().isEmpty()) QIcon::setThemeName(QStringLiteral("Adwaita"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Shows the switcher's bar in a window."));
    parser.addHelpOption();
    const QCommandLineOption theme("theme", "light, dark or brand.", "mode", "brand");
    const QCommandLineOption level("level", "windows, tabs or search.", "level", "windows");
    const QCommandLineOption windowCount("windows", "Number of windows.", "n", "4");
    const QCommandLineOption tabCount("tabs", "Tabs at the tabs level.", "n", "11");
    const QCommandLineOption query("query", "The search text.", "text", "in");
    const QCommandLineOption browser("browser", "A browser session (tab counts, the tabs hint).");
    const QCommandLineOption icons("icons", "Application icons instead of thumbnails.");
    const QCommandLineOption grab("grab", "Save a picture to FILE and exit.", "file");
    parser.addOptions({theme, level, windowCount, tabCount, query, browser, icons, grab});
    parser.process(app);

    const auto mode = appThemeFromRaw(parser.value(theme));
    if (!mode) {
        std::fprintf(stderr, "skimbolt-switcher: unknown theme %s\n",
                     qPrintable(parser.value(theme)));
        return 2;
    }
    SwitcherModel model;
    model.theme = Theme(*mode);
    // The tabs and search levels show browser content, so they switch the browser look on even
    // without --browser.
    model.isBrowser = parser.isSet(browser) || parser.value(level) != QLatin1String("windows");
    model.appName = model.isBrowser ? QStringLiteral("Chromium") : QStringLiteral("Text Editor");
    QIcon icon = QIcon::fromTheme(model.isBrowser ? QStringLiteral("web-browser")
                                                  : QStringLiteral("accessories-text-editor"));
    // Falls back in steps: the themed icon, the generic executable icon, and last a built-in image
    // for a system whose icon theme has neither.
    if (icon.isNull()) icon = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    model.appIcon = icon.pixmap(104, 104).toImage();
    if (model.appIcon.isNull()) model.appIcon = switcher::WindowCard::genericAppIcon();
    // Text that is not a number counts as 0, and 50 becomes 20. With 0 the bar is shown without
    // windows.
    const int n = std::clamp(parser.value(windowCount).toInt(), 0, 20);
    for (int i = 0; i < n; ++i) {
        WinVM win;
        win.id = QUuid::createUuid();
        win.title = model.isBrowser ? QString::fromUtf8(kTabs[i % 11][0])
                                    : QString::fromUtf8(kTitles[i % 8]);
        // Windows 3, 7, 11 and so on get no thumbnail, so both kinds of card appear side by side;
        // --icons leaves the thumbnail out of all of them.
        if (!parser.isSet(icons) && i % 4 != 3) win.image = sampleThumbnail(i);
        win.fallbackIcon = model.appIcon;
        // Gives counts from 3 to 11 that differ between neighbours: 3, 8, 4 and 9 for the first
        // four windows, which makes a total of 24 below. Outside a browser the count stays unset
        // and adds 0.
        if (model.isBrowser) win.tabCount = 3 + (i * 5) % 9;
        model.windows.push_back(win);
    }
    // Asks for the width of at least two cards, so no window or a single one gets the same card
    // width as two.
    model.cardWidth = switcher::WindowCard::fittingWidth(std::max(n, 2), 1440);
    model.selWin = n > 1 ? 1 : 0;
    model.totalTabs = 0;
    for (const WinVM& w : model.windows) model.totalTabs += w.tabCount.value_or(0);

    const int tabs = std::clamp(parser.value(tabCount).toInt(), 0, 200);
    if (parser.value(level) == QLatin1String("tabs")) {
        model.level = 1;
        model.drillWinName = QString::fromUtf8(kTabs[0][0]);
        for (int i = 0; i < tabs; ++i) {
            const QString title = QString::fromUtf8(kTabs[i % 11][0]);
            model.tabs.push_back(
                TabVM{QUuid::createUuid(), title, WindowGathering::initialLetter(title)});
        }
        // Picks the fifth tab, or the first when there are fewer than five.
        model.selTab = tabs > 4 ? 4 : 0;
    } else if (parser.value(level) == QLatin1String("search")) {
        model.level = 2;
        model.query = parser.value(query);
        for (const auto& tab : kTabs) {
            const QString title = QString::fromUtf8(tab[0]);
            const QString domain = WindowGathering::domainOf(QString::fromUtf8(tab[1]));
            // A tab stays if its title or its domain contains the query, ignoring case; an empty
            // query keeps them all. The default "in" keeps "Weather – Berlin" and "(3) Inbox –
            // Mail" by their titles.
            if (!model.query.isEmpty() && !title.contains(model.query, Qt::CaseInsensitive) &&
                !domain.contains(model.query, Qt::CaseInsensitive))
                continue;
            model.results.push_back(
                ResultVM{QUuid::createUuid(), title, domain,
                         QStringLiteral("Window %1").arg(model.results.size() % 2 + 1),
                         WindowGathering::initialLetter(title)});
        }
        model.selResult = model.results.size() > 1 ? 1 : 0;
    } else if (parser.value(level) != QLatin1String("windows")) {
        std::fprintf(stderr, "skimbolt-switcher: unknown level %s\n",
                     qPrintable(parser.value(level)));
        return 2;
    }

    // The bar is handed a pointer, so the model has to be complete here and must outlive it.
    SwitcherBar bar(&model);
    bar.setWindowTitle(QStringLiteral("Skimbolt switcher"));
    bar.setWindowFlag(Qt::FramelessWindowHint);
    // Translucency has to be requested before the native window is created, thus before show().
    bar.setAttribute(Qt::WA_TranslucentBackground);
    bar.resize(bar.sizeHint());
    bar.show();
    if (!parser.isSet(grab)) return QApplication::exec();

    QTimer::singleShot(150, &bar, [&] {
        bar.finishAnimations();
        // Twice the size at a ratio of 2 gives a sharp picture on any screen: a bar of 800x200 is
        // saved as 1600x400, while the line printed below says 800x200. The fill is needed because
        // a new QImage has undefined content.
        QImage picture(bar.size() * 2, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(2);
        picture.fill(Qt::transparent);
        // DrawChildren without DrawWindowBackground keeps the window's background out, so areas
        // the bar does not paint stay transparent.
        bar.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        const bool saved = picture.save(parser.value(grab));
        std::printf("%s %s (%dx%d)\n", saved ? "saved" : "could not save",
                    qPrintable(parser.value(grab)), bar.width(), bar.height());
        QApplication::exit(saved ? 0 : 1);
    });
    return QApplication::exec();
}
