#include "switcher/switcher_panel.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QBackingStore>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QRegion>
#include <QScreen>
#include <QWindow>

#include "switcher/switcher_bar.h"
#include "switcher/switcher_model.h"
#include "switcher/window_card.h"
#include "ui/drawing.h"

namespace skimbolt {

namespace {
// Qt answers every notice that a top-level window was placed by asking the X server where the
// window is (a round trip) and measuring its frame (four more), on the main thread, each time
// the bar shows, hides or changes size. The panel has no frame and only its own moves and
// resizes place it: a notice that it is where Qt already has it tells nothing and is dropped.
class PanelPlacementNotices final : public QAbstractNativeEventFilter {
public:
    explicit PanelPlacementNotices(const QWidget& panel) : panel_(panel) {}
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // Sent ones (bit 0x80) come from other clients, which Qt does not ask about.
        if (event->response_type != XCB_CONFIGURE_NOTIFY) return false;
        const auto* notice = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        const WId window = panel_.internalWinId();
        if (!window || notice->window != window || notice->event != window) return false;
        const qreal scale = panel_.devicePixelRatioF();
        const QRect placed(panel_.pos() * scale, panel_.size() * scale);
        return QRect(notice->x, notice->y, notice->width, notice->height) == placed;
    }

private:
    const QWidget& panel_;
};
}  // namespace

SwitcherPanel::SwitcherPanel(SwitcherModel* model, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint),
      model_(model) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Skimbolt switcher"));
    bar_ = new SwitcherBar(model, this);
    placementNotices_ = std::make_unique<PanelPlacementNotices>(*this);
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installNativeEventFilter(placementNotices_.get());
    connect(model, &SwitcherModel::changed, this, [this] {
        if (isShownOnScreen()) fitToBar();
    });
    fitToBar();
}

// The filter leaves the application as it is destroyed.
SwitcherPanel::~SwitcherPanel() = default;

void SwitcherPanel::fitToBar() {
    const QSize size = bar_->sizeHint();
    if (size == this->size() && bar_->size() == size) return;
    bar_->setGeometry(QRect(QPoint(), size));
    resize(size);
    shape_ = QRegion(roundedPath(QRectF(QPointF(), QSizeF(size)), SwitcherBar::kRadius)
                         .toFillPolygon()
                         .toPolygon());
    applyShape();
    if (isShownOnScreen()) showPanel();
}

void SwitcherPanel::applyShape() {
    // The window's shape on the X server, not the widget's mask: Qt would clip every paint to
    // the mask's rows, and a fill clipped to more than a few dozen rows is shared out to Qt's
    // thread pool and waited for, which on a busy desktop leaves the bar waiting for those
    // threads to get a processor.
    if (QWindow* window = windowHandle(); window && window->mask() != shape_)
        window->setMask(shape_);
}

namespace {
// Far outside any screen: where the mapped panel waits between sessions. Only an
// override-redirect window stays there; a window manager would pull a managed one back.
constexpr QPoint kParking(-30000, -30000);
}  // namespace

void SwitcherPanel::centre() {
    // Centred on the free area of the screen under the pointer; kept in place without one.
    // Asking where the pointer is waits on the X server: with one screen it is on that one.
    QScreen* screen = QGuiApplication::screens().size() > 1
                          ? QGuiApplication::screenAt(QCursor::pos())
                          : QGuiApplication::primaryScreen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    move(area.center().x() - width() / 2 + 1, area.center().y() - height() / 2 + 1);
}

void SwitcherPanel::showPanel() {
    fitToBar();
    if (parked_ || !isVisible()) {
        parked_ = false;
        centre();
        show();
        applyShape();
    } else {
        centre();
    }
    raise();
}

bool SwitcherPanel::prepare() {
    // Shown for real meanwhile: the press readied what it needed.
    if (isShownOnScreen() || prepared_ >= Step::done) return false;
    const Step step = prepared_;
    prepared_ = Step(int(prepared_) + 1);
    if (step == Step::map) {
        parked_ = true;
        move(kParking);
        show();
        applyShape();
        return true;
    }
    // Parked, the window is never exposed, so nothing paints it before the first press; that
    // paint would load the fonts and glyphs, and make the window's pixel storage, on the way to
    // the bar. Storage for a bar as wide and tall as the screen's window row allows is made now
    // instead (any bar from half its size up reuses it), and such a bar painted aside: a paint
    // into the storage itself would wait for the server to have read the pixels Qt last sent
    // from it.
    SwitcherModel sample;
    if (model_) sample.theme = model_->theme;
    sample.isBrowser = true;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const std::optional<double> visibleWidth =
        screen ? std::optional<double>(screen->availableGeometry().width()) : std::nullopt;
    sample.rowWidth = switcher::WindowCard::rowWidth(visibleWidth);
    sample.cardWidth = switcher::WindowCard::fittingWidth(2, visibleWidth);
    // Titles with the characters most titles are made of, for the glyph caches.
    const QString characters = QStringLiteral(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789 .,:;-–—_/|()[]'\"…·");
    constexpr int kCharactersPerTitle = 16;
    for (qsizetype at = 0; at < characters.size() ||
                           double(sample.windows.size()) * sample.cardWidth < sample.rowWidth;
         at += kCharactersPerTitle) {
        WinVM win;
        win.id = QUuid::createUuid();
        win.title = characters.mid(at, kCharactersPerTitle);
        win.tabCount = 2;
        sample.windows.push_back(win);
        TabVM tab;
        tab.id = win.id;
        tab.title = win.title;
        tab.letter = win.title.left(1);
        sample.tabs.push_back(tab);
    }
    bar_->setModel(&sample);
    sample.level = step == Step::paintWindows ? 0 : 1;
    sample.announce();
    fitToBar();
    if (step == Step::storage) {
        if (QBackingStore* store = backingStore()) store->resize(size());
    } else {
        const qreal scale = devicePixelRatioF();
        QImage aside(size() * scale, QImage::Format_ARGB32_Premultiplied);
        aside.setDevicePixelRatio(scale);
        aside.fill(Qt::transparent);
        render(&aside);
    }
    bar_->setModel(model_);
    return prepared_ < Step::done;
}

void SwitcherPanel::hidePanel() {
    if (!isVisible() || parked_) return;
    // Parked, not unmapped: the bar comes back with a move, its pixels already painted, and no
    // window manager or compositor sees a new window on the way from the key press to the bar.
    parked_ = true;
    move(kParking);
}

}  // namespace skimbolt
