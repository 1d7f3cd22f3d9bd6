#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "popover/file_drop_delegate.h"
#include "popover/popover_route.h"
#include "popover/shortcut_list_view.h"
#include "ui/theme.h"

class QParallelAnimationGroup;

namespace skimbolt {

class ShortcutListViewModel;

// The whole content of the popover: the screen of the current route, sliding in (the list
// from the leading edge, every other screen from the trailing edge), over the theme's
// background (in the brand theme with three soft colour blobs and a gradient rim). Every
// screen below reads the theme set here. A file dropped on it opens the add screen with it.
class PopoverContentView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 360;
    // The popover is built 420 high; a screen that needs more makes it taller.
    static constexpr int kHeight = 420;

    // `listServices`: what the list screen reads and calls.
    PopoverContentView(ShortcutListViewModel* viewModel, const PopoverRoute& route,
                       bool dropTargeted, ShortcutListView::Services listServices,
                       QWidget* parent = nullptr);
    ~PopoverContentView() override;

    const PopoverRoute& route() const { return route_; }
    // Shows the route's screen, animated unless it is the route already shown.
    void setRoute(const PopoverRoute& route);
    PopoverRouteBinding routeBinding();

    bool dropTargeted() const { return dropTargeted_; }
    Theme theme() const;
    QWidget* currentScreen() const { return screen_; }
    FileDropDelegate& dropDelegate() { return *drop_; }

    // Ends a running transition at once (its end state, the old screen gone).
    void finishTransitions();
    // Transitions are on by default; off, route changes swap screens at once.
    void setAnimated(bool animated) { animated_ = animated; }

    // The settings and feedback screens live in a library above this one; the program installs
    // their makers at launch. Without one the route shows only the header.
    using ScreenFactory =
        std::function<QWidget*(ShortcutListViewModel*, PopoverRouteBinding, QWidget* parent)>;
    static void setSettingsScreenFactory(ScreenFactory factory);
    static void setFeedbackScreenFactory(ScreenFactory factory);

    // Which edge a route's screen moves in from and out to: -1 leading, +1 trailing.
    static int transitionEdge(const PopoverRoute& route);
    // The palette for the theme's colour scheme (dark for the dark and brand themes).
    static QPalette colorSchemePalette(bool dark);

    QSize sizeHint() const override;

Q_SIGNALS:
    void routeChanged();
    // The current screen wants another height.
    void preferredSizeChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    class Overlay;

    void applyTheme();
    void setDropTargeted(bool targeted);
    QWidget* makeScreen(const PopoverRoute& route);
    void showScreen(bool animated);

    QPointer<ShortcutListViewModel> viewModel_;
    PopoverRoute route_;
    bool dropTargeted_;
    bool animated_ = true;
    ShortcutListView::Services listServices_;
    std::unique_ptr<FileDropDelegate> drop_;
    QWidget* screen_ = nullptr;
    QPointer<QWidget> leaving_;
    QPointer<QParallelAnimationGroup> transition_;
    Overlay* overlay_ = nullptr;
};

}  // namespace skimbolt
