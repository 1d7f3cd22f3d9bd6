/*
 * Keeps the process's quick capture as a bare pointer in a shared slot; callers must check
 * shared() for null.
 */
#include "core/quick_capture_service.h"

#include <atomic>

#include "core/installed_service.h"

namespace skimbolt {

QuickCaptureService* QuickCaptureService::shared() {
    return installedService<QuickCaptureService>().load();
}

void QuickCaptureService::setShared(QuickCaptureService* capture) {
    installedService<QuickCaptureService>().store(capture);
}

}  // namespace skimbolt
