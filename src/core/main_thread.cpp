/*
 * Posts work to the application object's event queue; without an application, or with empty work,
 * nothing happens.
 */
#include "core/main_thread.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace skimbolt {

void onMain(std::function<void()> work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !work) return;
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

}  // namespace skimbolt
