#include "platform/main_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <memory>

namespace skimbolt {

void onMain(std::function<void()> work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !work) return;
    // The posting thread's hold on the queued call can outlast the call itself, and whoever
    // lets go last destroys it. The work and all it holds (a connection, a picture) belong to
    // the main thread, so the main thread takes them out and lets them go there.
    auto held = std::make_shared<std::function<void()>>(std::move(work));
    QMetaObject::invokeMethod(
        app,
        [held] {
            const std::function<void()> run = std::move(*held);
            *held = nullptr;
            run();
        },
        Qt::QueuedConnection);
}

void nowOrOnMain(std::function<void()> work) {
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        if (work) work();
        return;
    }
    onMain(std::move(work));
}

}  // namespace skimbolt
