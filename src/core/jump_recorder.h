#pragma once

#include <QString>

namespace skimbolt {

// Where the opener and the shortcut actions count jumps and used features. The statistics
// store fills it at launch; until then nothing is counted.
class JumpRecorder {
public:
    virtual ~JumpRecorder() = default;
    // One keyboard jump to a shortcut's target, under the shortcut's name.
    virtual void recordKeyboardJump(const QString& name) = 0;
    // A feature the user has used ("hide", "drop", "capture").
    virtual void markUsed(const QString& feature) = 0;

    // The installed recorder; one that counts nothing while none is installed.
    static JumpRecorder& shared();
    // Installs `recorder` (kept by the caller for the rest of the run); null uninstalls.
    static void setShared(JumpRecorder* recorder);
};

}  // namespace skimbolt
