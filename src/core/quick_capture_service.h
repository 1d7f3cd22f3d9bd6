#pragma once

#include <QString>

namespace skimbolt {

// What the application shell uses of quick capture: its card for one dropped or offered file,
// folder or application. Main thread only.
class QuickCaptureService {
public:
    virtual ~QuickCaptureService() = default;

    // Shows the capture card for the file at `path`.
    virtual void present(const QString& path) = 0;
    // True exactly while the capture card is shown.
    virtual bool isShowing() const = 0;

    // The quick capture of the process: the installed one, else one that logs and counts.
    static QuickCaptureService& shared();
    // Installs `capture` (kept by the caller for the rest of the run); null uninstalls.
    static void setShared(QuickCaptureService* capture);
};

}  // namespace skimbolt
