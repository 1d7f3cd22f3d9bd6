#pragma once

#include "core/quick_capture_service.h"

namespace skimbolt {

class JumpRecorder;

// Quick capture while the program has no capture card: logs the file it was given and marks
// the feature "drop" as used, and shows nothing.
class LoggingQuickCapture final : public QuickCaptureService {
public:
    // Counts into `jumps`, or into the shared recorder of the moment when null.
    explicit LoggingQuickCapture(JumpRecorder* jumps = nullptr);

    void present(const QString& path) override;
    bool isShowing() const override { return false; }

    // The name the card shows for a path: the file name, without ".app" or ".desktop".
    static QString displayName(const QString& path);

private:
    JumpRecorder* jumps_;
};

}  // namespace skimbolt
