#pragma once

#include <sys/types.h>

#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/running_app.h"

namespace skimbolt {

// Pictures of other programs' windows, read on a connection of its own. One instance per
// thread; every call blocks on the window system.
class WindowPictures {
public:
    struct Window {
        uint32_t id = 0;
        pid_t pid = 0;  // the process that shows it
        QString title;
        QRect frame;  // on the screen, without the window manager's decoration
        bool isOnScreen = false;
    };

    virtual ~WindowPictures() = default;

    // Whether the window system can hand out window contents (the Composite extension).
    virtual bool isAvailable() = 0;
    // Every window the window manager manages.
    virtual std::vector<uint32_t> managedWindows() = 0;
    // The application's ordinary windows, of every process of it (RunningApp::isSameApplication;
    // other desktops and minimised ones included), in the window manager's order.
    virtual std::vector<Window> windowsOf(const RunningApp& app) = 0;
    // The window's contents at its own size, its own pixels only: read from the storage the
    // window system keeps for it (see keepContents), else from the screen where nothing
    // covers it. Null when neither can be had (an unmapped or covered window).
    virtual QImage picture(uint32_t window) = 0;

    // Pictures on a new connection to the display; none without one.
    static std::unique_ptr<WindowPictures> open();
    // From now until the returned object is gone, every window the window manager manages
    // (ours excepted) draws into storage of its own, so that a covered window's picture is
    // still its own. Runs on the calling thread's event loop; none without Composite.
    static std::unique_ptr<QObject> keepContents();

    // From the way out on, a read in progress ends at its next piece and gives nothing, as does
    // every later one: a picture nobody will see must not hold the program.
    static void endReads() { readsEnded_.store(true); }
    static bool readsEnded() { return readsEnded_.load(); }

private:
    static inline std::atomic<bool> readsEnded_{false};
};

}  // namespace skimbolt
