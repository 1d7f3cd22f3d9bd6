#include "platform/linux/window_keyboard_grab.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QWindow>
#include <atomic>
#include <utility>

#include "platform/crash_cleanup.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_keyboard_grab.h"

namespace skimbolt {

namespace {

// The socket of Qt's connection while a window grab is held, for the crash handler.
std::atomic<int> windowGrabSocket{-1};

void releaseWindowGrabOnCrash() {
    X11KeyboardGrab::writeUngrabRequest(windowGrabSocket.load());
}

}  // namespace

WindowGrab* WindowGrab::create(QObject* parent) {
    return new WindowKeyboardGrab(parent);
}

WindowKeyboardGrab::WindowKeyboardGrab(QObject* parent) : WindowGrab(parent) {
    registerCrashCleanup(&releaseWindowGrabOnCrash);
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                [this] { release(); });
}

WindowKeyboardGrab::~WindowKeyboardGrab() {
    release();
}

bool WindowKeyboardGrab::grab(QWindow* window) {
    if (held_ && window_ == window && window) return true;
    release();
    xcb_connection_t* connection = qtConnection();
    if (!window || !connection || !window->isVisible()) return false;
    // Qt asks the server and waits for its answer: a refusal is known here.
    if (!window->setKeyboardGrabEnabled(true)) return false;
    window_ = window;
    held_ = true;
    windowGrabSocket.store(xcb_get_file_descriptor(connection));
    return true;
}

void WindowKeyboardGrab::release() {
    if (!held_) return;
    held_ = false;
    windowGrabSocket.store(-1);
    // A window gone already took its grab with it.
    if (const QPointer<QWindow> window = std::exchange(window_, nullptr))
        window->setKeyboardGrabEnabled(false);
    // Sent now, not when the event loop next runs: the keyboard is the desktop's again.
    if (xcb_connection_t* connection = qtConnection()) xcb_flush(connection);
}

}  // namespace skimbolt
