#include "app/popover_watchers.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>
#include <utility>

#include "core/key_recorder_view_model.h"
#include "core/shortcut_list_view_model.h"
#include "platform/global_mouse_monitor.h"

namespace skimbolt {

bool PopoverWatchers::closeOnMouseUp(const QRect& frame, const QPoint& pointer) {
    if (!frame.isValid()) return true;
    return !frame.adjusted(-kMargin, -kMargin, kMargin, kMargin).contains(pointer);
}

PopoverWatchers::PopoverWatchers(GlobalMouseMonitor& mouse, Hooks hooks, Clock& clock,
                                 QObject* parent)
    : QObject(parent), mouse_(mouse), hooks_(std::move(hooks)), clock_(clock) {}

PopoverWatchers::~PopoverWatchers() {
    remove();
}

void PopoverWatchers::install() {
    remove();
    installed_ = true;
    pressed_ =
        connect(&mouse_, &GlobalMouseMonitor::buttonPressed, this, &PopoverWatchers::mousePressed);
    released_ = connect(&mouse_, &GlobalMouseMonitor::buttonReleased, this,
                        &PopoverWatchers::mouseReleased);
    mouse_.start();
    installedAt_ = clock_.now();
    focusedSinceInstalled_ = false;
    if (qApp) {
        focus_ = connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
            if (window) windowFocused();
        });
        qApp->installEventFilter(this);
        state_ = connect(qApp, &QGuiApplication::applicationStateChanged, this,
                         [this](Qt::ApplicationState state) {
                             if (state != Qt::ApplicationActive) applicationDeactivated();
                         });
    }
}

void PopoverWatchers::remove() {
    if (installed_) {
        disconnect(pressed_);
        disconnect(released_);
        disconnect(state_);
        disconnect(focus_);
        mouse_.stop();
        if (qApp) qApp->removeEventFilter(this);
    }
    installed_ = false;
    mouseSessionActive_ = false;
    pressOnOurs_ = false;
    sessionEndedOpen_.reset();
}

void PopoverWatchers::mousePressed(QPoint at) {
    if (!installed_) return;
    sessionEndedOpen_.reset();
    // Only presses that go to other programs start a mouse session.
    pressOnOurs_ = hooks_.isOurs(at);
    if (!pressOnOurs_) mouseSessionActive_ = true;
}

void PopoverWatchers::mouseReleased(QPoint at) {
    if (!installed_) return;
    const bool hadSession = mouseSessionActive_;
    mouseSessionActive_ = false;
    // The release of a press on our own window is ours too, wherever the pointer went: a drag
    // begun in the popover and let go outside it leaves it open.
    if (std::exchange(pressOnOurs_, false)) return;
    // Our own windows handle their clicks; a release close to the popover leaves it open.
    if (!hooks_.isOurs(at) && hooks_.isShown() && closeOnMouseUp(hooks_.frame(), at)) {
        hooks_.close();
        return;
    }
    if (hadSession) sessionEndedOpen_ = clock_.now();
}

void PopoverWatchers::windowFocused() {
    if (installed_) focusedSinceInstalled_ = true;
}

void PopoverWatchers::applicationDeactivated() {
    if (!installed_ || !hooks_.isShown() || mouseSessionActive_) return;
    if (!focusedSinceInstalled_ && installedAt_.msecsTo(clock_.now()) < kEarlyDeactivation.count())
        return;
    if (sessionEndedOpen_ &&
        sessionEndedOpen_->msecsTo(clock_.now()) <= kLateDeactivation.count()) {
        sessionEndedOpen_.reset();
        return;
    }
    hooks_.close();
}

bool PopoverWatchers::keyPressed(int qtKey) {
    if (!installed_ || qtKey != Qt::Key_Escape) return false;
    if (!hooks_.isShown() || hooks_.captureShowing()) return false;
    hooks_.close();
    return true;
}

bool PopoverWatchers::eventFilter(QObject* watched, QEvent* event) {
    // Every key event reaches the application filter once per receiver up the widget chain;
    // only the one sent to a window counts.
    if (event->type() == QEvent::KeyPress && watched->isWindowType()) {
        // Escape on a menu closes the menu alone; while a key is recorded it ends recording.
        if (static_cast<QWindow*>(watched)->type() == Qt::Popup) return false;
        if (KeyRecorderViewModel::anyRecording()) return false;
        return keyPressed(static_cast<QKeyEvent*>(event)->key());
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace skimbolt
