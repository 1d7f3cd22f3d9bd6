#include "core/quick_capture_service.h"

#include <atomic>

namespace skimbolt {

namespace {

// Until the launch installs the real capture (and in tests of other parts): nothing shows.
class AbsentQuickCapture final : public QuickCaptureService {
public:
    void present(const QString&) override {}
    bool isShowing() const override { return false; }
};

std::atomic<QuickCaptureService*>& installed() {
    static std::atomic<QuickCaptureService*> capture{nullptr};
    return capture;
}

}  // namespace

QuickCaptureService& QuickCaptureService::shared() {
    static AbsentQuickCapture absent;
    QuickCaptureService* capture = installed().load();
    return capture ? *capture : absent;
}

void QuickCaptureService::setShared(QuickCaptureService* capture) {
    installed().store(capture);
}

}  // namespace skimbolt
