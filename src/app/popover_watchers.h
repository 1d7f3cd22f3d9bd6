#pragma once

#include <QDateTime>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <chrono>
#include <functional>
#include <optional>

#include "platform/clock.h"

namespace skimbolt {

class GlobalMouseMonitor;

// What closes the shown popover: a mouse button released elsewhere, Escape, and the program
// losing the active window. A drag that begins in another program and ends on the popover (or
// within 8 pixels of it) leaves it open.
class PopoverWatchers : public QObject {
    Q_OBJECT
public:
    static constexpr int kMargin = 8;
    // X reports the loss of the active window a little after the click that caused it: a loss
    // this soon after a mouse session that left the popover open still belongs to it.
    static constexpr std::chrono::milliseconds kLateDeactivation{500};
    // Qt reports the loss of the active window a moment after our window that had it went (in
    // case another of ours takes it): a loss this soon after showing, before the popover took
    // the focus, is that earlier window's.
    static constexpr std::chrono::milliseconds kEarlyDeactivation{1000};

    struct Hooks {
        std::function<bool()> isShown;
        std::function<QRect()> frame;               // the popover window, on screen
        std::function<bool(const QPoint&)> isOurs;  // over one of our own windows
        std::function<bool()> captureShowing;       // quick capture's card is up
        std::function<void()> close;
    };

    // True when a mouse-up at `pointer` closes a popover whose window is `frame`: the pointer
    // lies outside the frame grown by 8 on every side (or there is no frame).
    static bool closeOnMouseUp(const QRect& frame, const QPoint& pointer);

    PopoverWatchers(GlobalMouseMonitor& mouse, Hooks hooks, Clock& clock = Clock::system(),
                    QObject* parent = nullptr);
    ~PopoverWatchers() override;

    // Installs every watcher, removing earlier ones first.
    void install();
    void remove();
    bool installed() const { return installed_; }
    bool mouseSessionActive() const { return mouseSessionActive_; }

    // The watchers' reactions, also reached directly by tests.
    // `at`: where the pointer was as the button went.
    void mousePressed(QPoint at);
    void mouseReleased(QPoint at);
    void applicationDeactivated();
    // One of our windows took the focus.
    void windowFocused();
    // True when the key was taken (the popover closed).
    bool keyPressed(int qtKey);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    GlobalMouseMonitor& mouse_;
    Hooks hooks_;
    Clock& clock_;
    std::optional<QDateTime> sessionEndedOpen_;
    QDateTime installedAt_;
    bool focusedSinceInstalled_ = false;
    bool installed_ = false;
    bool mouseSessionActive_ = false;
    bool pressOnOurs_ = false;  // the button now down went to one of our windows
    QMetaObject::Connection pressed_;
    QMetaObject::Connection released_;
    QMetaObject::Connection state_;
    QMetaObject::Connection focus_;
};

}  // namespace skimbolt
