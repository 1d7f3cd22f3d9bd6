/*
 * Keeps one screen on show for the current route and draws what lies under and over it: the
 * background, the rim and the drop hint. A route change arrives at setRoute, from a screen through
 * the route binding or from a dropped file, and showScreen then builds a new screen, puts it
 * beneath the overlay and swaps or slides it in. The members screen_, leaving_ and transition_
 * hold the state of that exchange, and finishTransitions settles them before the next one begins.
 * The theme is read from the view model whenever it is needed, and applyTheme hands it on to the
 * child widgets.
 */
#include "popover/popover_content_view.h"

#include <QDragEnterEvent>
#include <QEasingCurve>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QMimeData>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QVBoxLayout>
#include <cmath>

#include "core/shortcut_list_view_model.h"
#include "popover/add_shortcut_inline_view.h"
#include "popover/export_inline_view.h"
#include "popover/import_inline_view.h"
#include "popover/popover_header.h"
#include "ui/drawing.h"
#include "ui/glyph.h"

namespace skimbolt {
namespace {

// The factory is shared by the whole process and created on first use, so it can be installed
// before a view exists. Returning a reference lets the setter and makeScreen work on the same
// object, which is empty until something is installed.
PopoverContentView::ScreenFactory& settingsFactory() {
    static PopoverContentView::ScreenFactory factory;
    return factory;
}

PopoverContentView::ScreenFactory& feedbackFactory() {
    static PopoverContentView::ScreenFactory factory;
    return factory;
}

// The settings and feedback routes of a popover built without the settings library (its own
// tests): the header with its way back.
QWidget* headerOnlyScreen(const QString& title, const PopoverRoute& back,
                          const PopoverRouteBinding& route, QWidget* parent) {
    auto* screen = new QWidget(parent);
    auto* column = new QVBoxLayout(screen);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new PopoverHeader(title, true, back, route, nullptr, screen));
    // The stretch takes the spare height, which keeps the header at the top.
    column->addStretch(1);
    return screen;
}
constexpr int kTransitionMs = 340;
constexpr qreal kCornerRadius = 14;

}  // namespace

// The layers over the screen: the brand rim and the drop hint. Takes no mouse events.
class PopoverContentView::Overlay : public QWidget {
public:
    explicit Overlay(PopoverContentView* root) : QWidget(root), root_(root) {
        // The overlay covers the whole view, so without this attribute it would take the clicks
        // meant for the screen beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const Theme theme = root_->theme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds(rect());
        const bool brand = theme.mode == AppTheme::brand;
        if (brand) {
            strokeRoundedInside(painter, bounds.adjusted(0.75, 0.75, -0.75, -0.75), kCornerRadius,
                                accentGradientAcross(bounds), 1.5);
        } else {
            strokeRoundedInside(painter, bounds, kCornerRadius, plainEdge(theme), 1);
        }
        // The rim or edge above is painted at all times; what follows is only for a drag that
        // hovers over the view.
        if (!root_->dropTargeted()) return;

        QColor veil = theme.background;
        veil.setAlphaF(0.86f);
        fillRounded(painter, bounds, kCornerRadius, veil);
        const QRectF dashed = bounds.adjusted(8, 8, -8, -8);
        const QBrush edge = brand ? QBrush(accentGradientAcross(dashed)) : QBrush(theme.accent);
        QPen pen(edge, 2, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        // Qt counts dashes in pen widths: with a pen 2 wide, 3.5 and 2.5 give dashes of 7 and gaps
        // of 5.
        pen.setDashPattern({7.0 / 2, 5.0 / 2});  // in line widths
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path. Moving the path in by 1, half the pen's width, keeps the
        // line inside the dashed rectangle, and the corner radius shrinks from 12 to 11 to match.
        painter.drawPath(roundedPath(dashed.adjusted(1, 1, -1, -1), 12 - 1));

        const QFont font = uiFont(14, QFont::DemiBold);
        const QFontMetricsF metrics(font);
        const qreal symbol = Glyph::sideFor(30);
        // Symbol, a gap of 8 and one line of text are centred as one block, so the top lies half
        // their total height above the middle.
        const qreal height = symbol + 8 + metrics.height();
        const qreal top = bounds.center().y() - height / 2;
        Glyph::paint(painter, QRectF(bounds.center().x() - symbol / 2, top, symbol, symbol),
                     QStringLiteral("arrow.down.doc.fill"), theme.accent);
        painter.setFont(font);
        painter.setPen(theme.textPrimary);
        painter.drawText(QRectF(bounds.left(), top + symbol + 8, bounds.width(), metrics.height()),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                         tr("Drop to create a shortcut"));
    }

private:
    PopoverContentView* root_;
};

// The order of the body matters: showScreen raises the overlay, so that must exist by then, and
// applyTheme runs first so that the theme is in place when the first screen is built. A null view
// model is accepted; the theme then falls back to brand.
PopoverContentView::PopoverContentView(ShortcutListViewModel* viewModel, const PopoverRoute& route,
                                       bool dropTargeted, ShortcutListView::Services listServices,
                                       QWidget* parent)
    : QWidget(parent),
      viewModel_(viewModel),
      route_(route),
      dropTargeted_(dropTargeted),
      listServices_(std::move(listServices)) {
    setAcceptDrops(true);
    // Menus and other windows opened from the popover take its colour scheme.
    setAttribute(Qt::WA_WindowPropagation);
    // The delegate knows nothing of this class: it reports hovering through the first callback,
    // changes the route through the binding and brings the window forward through the last one.
    // The callbacks hold a plain this, which fits because the view owns the delegate.
    drop_ = std::make_unique<FileDropDelegate>([this](bool targeted) { setDropTargeted(targeted); },
                                               routeBinding(),
                                               [this] {
                                                   window()->raise();
                                                   window()->activateWindow();
                                               });
    overlay_ = new Overlay(this);
    if (viewModel_) {
        connect(viewModel_, &ShortcutListViewModel::themeChanged, this,
                &PopoverContentView::applyTheme);
    }
    applyTheme();
    showScreen(false);
}

PopoverContentView::~PopoverContentView() {
    // Ends a running slide while the screens it moves still exist; they are children and go later,
    // in the base class destructor.
    if (transition_) transition_->stop();
}

PopoverRouteBinding PopoverContentView::routeBinding() {
    // The guarded pointer covers a binding that outlives the view: reading it then gives the list
    // route, and writing to it does nothing.
    const QPointer<PopoverContentView> self(this);
    return {[self] { return self ? self->route() : PopoverRoute::list(); },
            [self](const PopoverRoute& route) {
                if (self) self->setRoute(route);
            }};
}

void PopoverContentView::setRoute(const PopoverRoute& route) {
    // An equal route keeps the present screen and whatever state it holds, since going on would
    // build a new one.
    if (route == route_) return;
    route_ = route;
    // The route is stored first because showScreen reads it, and the signal goes out last so that
    // listeners find both the new route and its screen. A hidden view swaps without a slide.
    showScreen(animated_ && isVisible());
    Q_EMIT routeChanged();
}

Theme PopoverContentView::theme() const {
    return Theme(viewModel_ ? viewModel_->theme() : AppTheme::brand);
}

// Takes effect the next time a settings screen is built; one already on show stays. An empty
// factory brings back the screen with only a header.
void PopoverContentView::setSettingsScreenFactory(ScreenFactory factory) {
    settingsFactory() = std::move(factory);
}

void PopoverContentView::setFeedbackScreenFactory(ScreenFactory factory) {
    feedbackFactory() = std::move(factory);
}

int PopoverContentView::transitionEdge(const PopoverRoute& route) {
    return route.kind() == PopoverRoute::Case::list ? -1 : 1;
}

// Setting a role without a colour group sets it for the active, inactive and disabled groups
// alike, so disabled controls get the same colours. Roles not listed here are left to the palette
// the widget inherits.
QPalette PopoverContentView::colorSchemePalette(bool dark) {
    QPalette palette;
    const auto set = [&palette](QPalette::ColorRole role, QColor colour) {
        palette.setColor(role, colour);
    };
    if (dark) {
        set(QPalette::Window, QColor(40, 40, 46));
        set(QPalette::WindowText, QColor(235, 235, 240));
        set(QPalette::Base, QColor(30, 30, 36));
        set(QPalette::AlternateBase, QColor(44, 44, 52));
        set(QPalette::Text, QColor(235, 235, 240));
        set(QPalette::Button, QColor(48, 48, 56));
        set(QPalette::ButtonText, QColor(235, 235, 240));
        set(QPalette::Highlight, QColor(70, 110, 200));
        set(QPalette::HighlightedText, Qt::white);
        set(QPalette::ToolTipBase, QColor(48, 48, 56));
        set(QPalette::ToolTipText, QColor(235, 235, 240));
        set(QPalette::Mid, QColor(70, 70, 80));
        set(QPalette::Dark, QColor(20, 20, 24));
        set(QPalette::Light, QColor(80, 80, 90));
    } else {
        set(QPalette::Window, QColor(246, 246, 248));
        set(QPalette::WindowText, QColor(26, 26, 26));
        set(QPalette::Base, Qt::white);
        set(QPalette::AlternateBase, QColor(243, 243, 246));
        set(QPalette::Text, QColor(26, 26, 26));
        set(QPalette::Button, QColor(240, 240, 243));
        set(QPalette::ButtonText, QColor(26, 26, 26));
        set(QPalette::Highlight, QColor(50, 110, 230));
        set(QPalette::HighlightedText, Qt::white);
        set(QPalette::ToolTipBase, QColor(255, 255, 240));
        set(QPalette::ToolTipText, QColor(26, 26, 26));
    }
    return palette;
}

// Asks the screen for its height at the fixed width, not at the view's present one, and never goes
// below the standard height: a screen that needs 500 gives 360 by 500, one that needs 300 gives
// 360 by 420.
QSize PopoverContentView::sizeHint() const {
    if (!screen_) return QSize(kWidth, kHeight);
    const int height = screen_->hasHeightForWidth() ? screen_->heightForWidth(kWidth)
                                                    : screen_->sizeHint().height();
    return QSize(kWidth, std::max(height, kHeight));
}

void PopoverContentView::applyTheme() {
    const Theme current = theme();
    setEnvironmentTheme(this, current.mode);
    setPalette(colorSchemePalette(current.isDark));
    // The background is painted by hand from the theme, so it needs a repaint of its own beside
    // the palette change.
    update();
}

void PopoverContentView::setDropTargeted(bool targeted) {
    if (targeted == dropTargeted_) return;
    dropTargeted_ = targeted;
    // Only the overlay draws the hint, so the view itself need not be asked to repaint.
    overlay_->update();
}

// Builds a new widget on each call, as a child of this view, and keeps no reference to it;
// showScreen decides when it goes. The model passed on can be null. The two dereferences rely on
// the route's kind: addPrefilled carries a URL and edit carries an item.
QWidget* PopoverContentView::makeScreen(const PopoverRoute& route) {
    ShortcutListViewModel* model = viewModel_.data();
    const PopoverRouteBinding binding = routeBinding();
    switch (route.kind()) {
        case PopoverRoute::Case::addPrefilled:
            return new AddShortcutInlineView(model, std::nullopt, *route.url(), binding, this);
        case PopoverRoute::Case::edit:
            return new AddShortcutInlineView(model, *route.item(), std::nullopt, binding, this);
        case PopoverRoute::Case::list:
            return new ShortcutListView(model, binding, listServices_, this);
        case PopoverRoute::Case::add:
            return new AddShortcutInlineView(model, std::nullopt, std::nullopt, binding, this);
        case PopoverRoute::Case::importList:
            return new ImportInlineView(model, binding, this);
        case PopoverRoute::Case::exportFile:
            return new ExportInlineView(model, binding, this);
        case PopoverRoute::Case::settings:
            if (settingsFactory()) return settingsFactory()(model, binding, this);
            return headerOnlyScreen(QStringLiteral("Settings"), PopoverRoute::list(), binding,
                                    this);
        case PopoverRoute::Case::feedback:
            break;
    }
    // Reached only by the feedback route, whose way back leads to the settings and not to the
    // list.
    if (feedbackFactory()) return feedbackFactory()(model, binding, this);
    return headerOnlyScreen(QStringLiteral("Send feedback"), PopoverRoute::settings(), binding,
                            this);
}

// Replaces the current screen with a new one for route_. The first call, from the constructor, has
// nothing to replace and stops early, without a signal.
void PopoverContentView::showScreen(bool animated) {
    // A second route change during a slide would otherwise overwrite leaving_ and strand the
    // screen that was still on its way out.
    finishTransitions();
    QWidget* previous = screen_;
    screen_ = makeScreen(route_);
    // The edge is kept on the screen itself because route_ has already moved on by the time the
    // screen leaves; it is read back below as outEdge.
    screen_->setProperty("skEdge", transitionEdge(route_));
    screen_->installEventFilter(this);
    screen_->setGeometry(rect());
    screen_->show();
    // A new child is stacked above its siblings, so without this the screen would cover the rim
    // and the drop hint.
    overlay_->raise();
    if (!previous) return;
    previous->removeEventFilter(this);
    // By now screen_ is the incoming screen, so a listener that reads the size hint gets the new
    // height before the slide starts.
    updateGeometry();
    Q_EMIT preferredSizeChanged();
    if (!animated) {
        previous->hide();
        // The change may come from a click on a button inside this very screen, whose handler is
        // still running. Deletion therefore waits for the event loop.
        previous->deleteLater();
        return;
    }

    // The incoming screen comes from its edge; the outgoing one leaves towards its own.
    const int inEdge = transitionEdge(route_);
    const int outEdge = previous->property("skEdge").toInt();
    const int w = width();
    auto* group = new QParallelAnimationGroup(this);
    const auto slide = [&](QWidget* target, QPoint from, QPoint to, qreal fromOpacity,
                           qreal toOpacity) {
        auto* fade = new QGraphicsOpacityEffect(target);
        // The target owns the effect, so taking the effect off in finishTransitions also deletes
        // it.
        fade->setOpacity(fromOpacity);
        target->setGraphicsEffect(fade);
        auto* move = new QPropertyAnimation(target, "pos", group);
        move->setStartValue(from);
        move->setEndValue(to);
        move->setDuration(kTransitionMs);
        move->setEasingCurve(QEasingCurve::OutCubic);
        auto* opacity = new QPropertyAnimation(fade, "opacity", group);
        opacity->setStartValue(fromOpacity);
        opacity->setEndValue(toOpacity);
        opacity->setDuration(kTransitionMs);
        opacity->setEasingCurve(QEasingCurve::OutCubic);
        group->addAnimation(move);
        group->addAnimation(opacity);
    };
    // At a width of 360, going from the list to the settings moves the settings from x = 360 to 0
    // and the list from 0 to -360. Going back runs the other way, each screen keeping its own
    // edge.
    slide(screen_, QPoint(inEdge * w, 0), QPoint(0, 0), 0.0, 1.0);
    slide(previous, QPoint(0, 0), QPoint(outEdge * w, 0), 1.0, 0.0);
    // Both members are set before the start because finishTransitions works from them, whether the
    // slide ends by itself or is cut short.
    leaving_ = previous;
    transition_ = group;
    connect(group, &QAbstractAnimation::finished, this, [this] { finishTransitions(); });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void PopoverContentView::finishTransitions() {
    if (transition_) {
        QParallelAnimationGroup* group = transition_;
        // The pointer is cleared and the connection cut before the stop, so stopping cannot lead
        // back into this function. The group then deletes itself, as it was started with
        // DeleteWhenStopped.
        transition_.clear();
        group->disconnect(this);
        group->stop();
    }
    if (leaving_) {
        leaving_->hide();
        leaving_->deleteLater();
        leaving_.clear();
    }
    if (screen_) {
        // A slide that was cut short leaves the screen somewhere between its start and end.
        // Removing the effect restores full opacity and the geometry puts it in place; with no
        // slide running, both lines do no harm.
        screen_->setGraphicsEffect(nullptr);
        screen_->setGeometry(rect());
    }
}

void PopoverContentView::paintEvent(QPaintEvent*) {
    const Theme current = theme();
    QPainter painter(this);
    painter.fillRect(rect(), current.background);
    if (current.mode != AppTheme::brand) return;
    painter.setRenderHint(QPainter::Antialiasing);
    // The blobs are placed from the middle, so they move with the view's size: at 360 by 420 the
    // middle is (180, 210) and the first blob lies around (70, 60).
    const QPointF centre = QRectF(rect()).center();
    paintBlurredCircle(painter, centre + QPointF(-110, -150), 320, 110, 0.3, brandAccent());
    paintBlurredCircle(painter, centre + QPointF(130, 200), 300, 110, 0.26, orangeAccent());
    paintBlurredCircle(painter, centre + QPointF(60, -40), 180, 120, 0.1, goldAccent());
}

void PopoverContentView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    overlay_->setGeometry(rect());
    // While a slide runs, its animation sets the position, and a new geometry here would throw the
    // screen to its end place. finishTransitions fits it to the new size afterwards.
    if (screen_ && !transition_) screen_->setGeometry(rect());
}

bool PopoverContentView::eventFilter(QObject* watched, QEvent* event) {
    // Qt sends this request when the layout inside the screen needs redoing, which may mean
    // another height. The event is only observed and still reaches the screen.
    if (watched == screen_ && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        Q_EMIT preferredSizeChanged();
    }
    return QWidget::eventFilter(watched, event);
}

void PopoverContentView::dragEnterEvent(QDragEnterEvent* event) {
    if (!drop_->validateDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    drop_->dropEntered();
    // The delegate chooses the action, so the event is accepted with accept();
    // acceptProposedAction() would put the source's proposal back in its place.
    event->setDropAction(drop_->dropUpdated());
    event->accept();
}

void PopoverContentView::dragMoveEvent(QDragMoveEvent* event) {
    if (!drop_->validateDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(drop_->dropUpdated());
    event->accept();
}

void PopoverContentView::dragLeaveEvent(QDragLeaveEvent* event) {
    drop_->dropExited();
    event->accept();
}

void PopoverContentView::dropEvent(QDropEvent* event) {
    if (drop_->performDrop(event->mimeData())) {
        // Reporting a copy tells the source that its file stays; after a move, a source may delete
        // the original.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

}  // namespace skimbolt
