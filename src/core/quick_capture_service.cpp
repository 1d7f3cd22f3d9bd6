#include "core/quick_capture_service.h"

#include <atomic>

#include "core/installed_service.h"

namespace skimbolt {

namespace {

// Until the launch installs the real capture (and in tests of other parts): nothing shows.
class AbsentQuickCapture final : public QuickCaptureService {
public:
    void present(const QString&) override {}
    bool isShowing() const override { return false; }
};

}  // namespace

QuickCaptureService& QuickCaptureService::shared() {
    static AbsentQuickCapture absent;
    QuickCaptureService* capture = installedService<QuickCaptureService>().load();
    return capture ? *capture : absent;
}

void QuickCaptureService::setShared(QuickCaptureService* capture) {
    installedService<QuickCaptureService>().store(capture);
}

}  // namespace skimbolt
