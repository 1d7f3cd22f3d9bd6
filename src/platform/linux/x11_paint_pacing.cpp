#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <QApplication>
#include <QBackingStore>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "platform/linux/x11_connection.h"
#include "platform/paint_pacing.h"

namespace skimbolt {

namespace {

constexpr int kAnswerPollMs = 4;
// An answer this quick says the server is not busy now, so a wait for it will be short.
constexpr qint64 kCalmAnswerMs = 30;
constexpr int kAnswersToKnowAServer = 5;
constexpr int kMostSlowAnswers = 100;

class PaintPacer final : public QObject {
public:
    explicit PaintPacer(xcb_connection_t* connection) : connection_(connection) {
        poll_.setInterval(kAnswerPollMs);
        connect(&poll_, &QTimer::timeout, this, [this] { readAnswers(); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (!widget->isWindow()) return false;
            if (!probes_.empty() && !takePass(widget)) {
                defer(widget);
                return true;
            }
            paintedThisTurn(widget);
        } else if (event->type() == QEvent::Expose && watched->isWindowType()) {
            // An exposure sends the kept pixels again, painted or not.
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (widget->windowHandle() == watched) paintedThisTurn(widget);
        } else if (event->type() == QEvent::Move && watched->isWidgetType()) {
            // A window moved out of sight (parked between uses) is settled for its return.
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow() && widget->isVisible() && outOfSight(widget))
                paintedThisTurn(widget);
        }
        return false;
    }

private:
    // A repaint let go when the server caught up paints even if another window's paint has
    // asked a new question since.
    bool takePass(QWidget* widget) {
        for (auto it = passes_.begin(); it != passes_.end(); ++it)
            if (*it == widget) {
                passes_.erase(it);
                return true;
            }
        return false;
    }

    void defer(QWidget* widget) {
        for (const QPointer<QWidget>& waiting : deferred_)
            if (waiting == widget) return;
        deferred_.emplace_back(widget);
    }

    // The pixels go out as the event is handled: the question follows on a later turn, behind
    // them on the same connection. Only a window out of sight waits to be settled: one in sight
    // paints again soon or never, and its next paint waits as a settling would.
    void paintedThisTurn(QWidget* widget) {
        bool known = false;
        for (const QPointer<QWidget>& sent : unsettled_) known = known || sent == widget;
        if (!known && outOfSight(widget)) unsettled_.emplace_back(widget);
        if (askQueued_) return;
        askQueued_ = true;
        QMetaObject::invokeMethod(
            this, [this] { ask(); }, Qt::QueuedConnection);
    }

    void ask() {
        askQueued_ = false;
        probes_.push_back(xcb_get_input_focus(connection_).sequence);
        xcb_flush(connection_);
        lastAsked_.start();
        if (!poll_.isActive()) poll_.start();
    }

    void readAnswers() {
        // Qt's own reader thread takes the answers off the socket; this only looks for them.
        while (!probes_.empty()) {
            void* reply = nullptr;
            xcb_generic_error_t* error = nullptr;
            if (!xcb_poll_for_reply(connection_, probes_.front(), &reply, &error)) return;
            std::free(reply);
            std::free(error);
            probes_.pop_front();
        }
        poll_.stop();
        caughtUp();
    }

    void caughtUp() {
        std::vector<QPointer<QWidget>> deferred;
        deferred.swap(deferred_);
        std::vector<QPointer<QWidget>> unsettled;
        unsettled.swap(unsettled_);
        const bool calm = lastAsked_.elapsed() < kCalmAnswerMs;
        for (const QPointer<QWidget>& widget : unsettled) {
            bool repaints = false;
            for (const QPointer<QWidget>& waiting : deferred)
                repaints = repaints || waiting == widget;
            // A repaint waits for the server the same way, right now; a window back in sight is
            // left as one that never left.
            if (!widget || repaints || !outOfSight(widget)) continue;
            // Settled when the server answers at once; asked again while it is busy.
            if (calm)
                settle(widget);
            else
                unsettled_.push_back(widget);
        }
        if (!unsettled_.empty()) ask();
        passes_.clear();
        for (const QPointer<QWidget>& widget : deferred) {
            if (!widget) continue;
            passes_.push_back(widget);
            QCoreApplication::postEvent(widget, new QEvent(QEvent::UpdateRequest),
                                        Qt::LowEventPriority);
        }
    }

    static bool outOfSight(const QWidget* widget) {
        const QRect frame = widget->frameGeometry();
        for (const QScreen* screen : QGuiApplication::screens())
            if (screen->geometry().intersects(frame)) return false;
        return true;
    }

    // Qt waits for the server to have read the sent pixels as a paint begins, and then no more
    // until it sends pixels again: a paint begun and ended here, that leaves the pixels as they
    // are (a window with transparency has the painted area cleared as it begins).
    // The paint device is read again after beginPaint: at a device pixel ratio other than 1 the
    // store makes a new image as a paint begins, and the one before is gone.
    static void settle(QWidget* widget) {
        QBackingStore* store = widget->backingStore();
        if (!widget->isVisible() || !store) return;
        const QImage* before = pixels(store);
        if (!before) return;
        const QImage kept = before->hasAlphaChannel() ? before->copy() : QImage();
        store->beginPaint(QRegion(QRect(QPoint(), widget->size())));
        QImage* during = pixels(store);
        if (!kept.isNull() && during) {
            QPainter painter(during);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(QPoint(), kept);
        }
        store->endPaint();
    }

    static QImage* pixels(QBackingStore* store) {
        QPaintDevice* device = store->paintDevice();
        if (!device || device->devType() != QInternal::Image) return nullptr;
        return static_cast<QImage*>(device);
    }

    xcb_connection_t* connection_;
    QTimer poll_;
    QElapsedTimer lastAsked_;
    std::deque<unsigned int> probes_;
    std::vector<QPointer<QWidget>> deferred_;
    std::vector<QPointer<QWidget>> unsettled_;
    std::vector<QPointer<QWidget>> passes_;
    bool askQueued_ = false;
};

// Asks the server the cheapest question there is until one is answered quickly.
class CalmServerWait final : public QObject {
public:
    CalmServerWait(xcb_connection_t* connection, std::function<void()> work, QObject* context)
        : QObject(context), connection_(connection), work_(std::move(work)) {
        poll_.setInterval(kAnswerPollMs);
        connect(&poll_, &QTimer::timeout, this, [this] { readAnswer(); });
        ask();
    }

private:
    void ask() {
        probe_ = xcb_get_input_focus(connection_).sequence;
        xcb_flush(connection_);
        asked_.start();
        poll_.start();
    }

    void readAnswer() {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (!xcb_poll_for_reply(connection_, probe_, &reply, &error)) return;
        std::free(reply);
        std::free(error);
        poll_.stop();
        // Quick, or quick for this server once it has been asked a few times: a display across
        // a network never answers in a few ms. One never quick gets the work all the same.
        const qint64 took = asked_.elapsed();
        const bool quick =
            took < kCalmAnswerMs || (slowAnswers_ >= kAnswersToKnowAServer && took < 2 * fastest_);
        fastest_ = std::min(fastest_, took);
        if (!quick && ++slowAnswers_ < kMostSlowAnswers) {
            ask();
            return;
        }
        deleteLater();
        std::exchange(work_, nullptr)();
    }

    xcb_connection_t* connection_;
    std::function<void()> work_;
    QTimer poll_;
    QElapsedTimer asked_;
    unsigned int probe_ = 0;
    qint64 fastest_ = std::numeric_limits<qint64>::max();
    int slowAnswers_ = 0;
};

}  // namespace

void whenServerAnswers(QObject* context, std::function<void()> work) {
    xcb_connection_t* connection = qtConnection();
    if (!connection) {
        work();
        return;
    }
    new CalmServerWait(connection, std::move(work), context);  // a child: gone with it
}

void paceWindowPaints() {
    static PaintPacer* installed = nullptr;
    xcb_connection_t* connection = qtConnection();
    if (installed || !connection || !qApp) return;
    // Kept for the program's life, beside the application object it filters.
    installed = new PaintPacer(connection);
    qApp->installEventFilter(installed);
}

}  // namespace skimbolt
