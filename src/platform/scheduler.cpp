/*
 * Hands work to a Qt single-shot timer with the application object as context, so it runs in that
 * object's thread while it exists.
 */
#include "platform/scheduler.h"

#include <QCoreApplication>
#include <QTimer>

namespace skimbolt {

namespace {
class EventLoopScheduler : public Scheduler {
public:
    void after(std::chrono::milliseconds delay, std::function<void()> work) override {
        QTimer::singleShot(delay, QCoreApplication::instance(), std::move(work));
    }
};
}  // namespace

Scheduler& Scheduler::main() {
    static EventLoopScheduler scheduler;
    return scheduler;
}

}  // namespace skimbolt
