#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>
#include <vector>

#include "switcher/card_pictures.h"
#include "ui/theme.h"

namespace skimbolt {

// One window card of the bar.
struct WinVM {
    QUuid id;
    QString title;
    QImage image;         // the thumbnail; null until one was taken
    QImage fallbackIcon;  // the application's icon, drawn without a thumbnail
    std::optional<int> tabCount;
    CardPictures pictures;  // the thumbnail ready-cut for the card, when the capture made it
};

// One tab chip.
struct TabVM {
    QUuid id;
    QString title;
    QString letter;
};

// One search hit.
struct ResultVM {
    QUuid id;
    QString title;
    QString domain;
    QString winName;
    QString letter;
};

// What the switcher's bar shows. The controller is its only writer and announces each
// publication with changed(); the bar only reads it and reports clicks and hovers through the
// callbacks. Main thread only.
class SwitcherModel : public QObject {
    Q_OBJECT
public:
    explicit SwitcherModel(QObject* parent = nullptr) : QObject(parent) {}

    Theme theme{AppTheme::brand};
    int level = 0;  // 0 windows, 1 tabs, 2 search
    bool isBrowser = false;
    QString appName = QStringLiteral("App");
    QImage appIcon;
    double cardWidth = 200;
    double rowWidth = 0;  // the widest the window row is shown; a longer row scrolls (0: any)
    std::vector<WinVM> windows;
    int selWin = 0;
    std::vector<TabVM> tabs;
    int selTab = 0;
    QString drillWinName;
    QString query;
    std::vector<ResultVM> results;
    int selResult = 0;
    int totalTabs = 0;

    std::function<void(int)> onPickWindow;
    std::function<void(int)> onPickTab;
    std::function<void(int)> onPickResult;
    std::function<void(int)> onHoverWindow;

    // The tab grid's height: three chips to a row, at most 360.
    static double tabGridHeight(int tabCount);
    // The result list's height: at most 300.
    static double resultListHeight(int resultCount);

    void announce() { Q_EMIT changed(); }

Q_SIGNALS:
    void changed();
};

}  // namespace skimbolt
