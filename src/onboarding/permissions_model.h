#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "platform/permission_probes.h"

namespace skimbolt {

// The permissions step's memory between ticks: the last answers and whether the Accessibility
// row should suggest that the request did not take.
class PermissionPoller {
public:
    static constexpr qint64 kStaleAfterMs = 12000;

    PermissionPoller(bool accessibilityOK, bool screenRecordingOK)
        : accessibilityOK_(accessibilityOK), screenRecordingOK_(screenRecordingOK) {}

    // The Accessibility "Enable" was pressed; each press starts the wait again.
    void requested(const QDateTime& now) { requestedAt_ = now; }
    // One re-read of both permissions.
    void tick(const QDateTime& now, bool accessibilityOK, bool screenRecordingOK);

    bool accessibilityOK() const { return accessibilityOK_; }
    bool screenRecordingOK() const { return screenRecordingOK_; }
    bool showStaleHint() const { return showStaleHint_; }

private:
    bool accessibilityOK_;
    bool screenRecordingOK_;
    std::optional<QDateTime> requestedAt_;
    bool showStaleHint_ = false;
};

// What one permission row shows.
struct PermissionRowModel {
    QString icon;
    QString title;
    QString subtitle;
    bool granted = false;
    bool illustration = false;  // the "without / with" previews picture
    QString helpLink;           // empty: none

    bool operator==(const PermissionRowModel&) const = default;
};

// `missing` is what the probe last found missing; the stale hint names it.
PermissionRowModel accessibilityRowModel(bool granted, bool staleHint, ControlGap missing);
// `variant` is the installation's copy variant, "a" or "b".
PermissionRowModel screenRecordingRowModel(const QString& variant, bool granted);
QString permissionsExplanation(const QString& variant);
QString permissionsTrustNote();

}  // namespace skimbolt
