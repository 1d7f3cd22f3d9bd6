/*
 * Turns permission answers into the texts and flags the permissions step displays, without
 * touching a widget. The poller remembers the last answers and the time of the last press, and
 * works out at each tick whether the hint is due. The functions after it depend on their arguments
 * alone, so rows can be rebuilt after any reading.
 */
#include "onboarding/permissions_model.h"

namespace skimbolt {

// The hint is worked out afresh each time, so a grant or a newer press clears it at the next tick.
// The comparison is strict: 12000 ms after the press shows nothing, 12001 ms does. A grant does
// not erase the press time, so if the permission is lost later the hint can return at once. `now`
// must come from the same clock as the time given to requested().
void PermissionPoller::tick(const QDateTime& now, bool accessibilityOK, bool screenRecordingOK) {
    accessibilityOK_ = accessibilityOK;
    screenRecordingOK_ = screenRecordingOK;
    showStaleHint_ = requestedAt_ && !accessibilityOK && requestedAt_->msecsTo(now) > kStaleAfterMs;
}

namespace {

// On X11 nothing keeps an old entry: the hint names the piece of the desktop that is missing.
QString staleHintFor(ControlGap missing) {
    // There is no default label, so a compiler can warn when a new gap has no text here.
    switch (missing) {
        case ControlGap::xSession:
            return QStringLiteral(
                "Still off? Skimbolt needs an X11 session - log in to one, then relaunch.");
        case ControlGap::xExtensions:
            return QStringLiteral(
                "Still off? This X server lacks XTEST or XInput 2, which Skimbolt needs to "
                "raise windows.");
        case ControlGap::windowManager:
            return QStringLiteral(
                "Still off? No window manager is running - start one and this turns on.");
        case ControlGap::none:
        case ControlGap::accessibilityBus:
            break;
    }
    // Reached for the accessibility bus and also for `none`, so a hint is never empty.
    return QStringLiteral(
        "Still off? The accessibility bus did not start - install at-spi2-core, then press "
        "Enable again.");
}

}  // namespace

// `missing` matters only together with `staleHint`; otherwise the subtitle is the same for every
// gap.
PermissionRowModel accessibilityRowModel(bool granted, bool staleHint, ControlGap missing) {
    PermissionRowModel row;
    row.icon = QStringLiteral("\U0001FA84");
    row.title = QStringLiteral("Accessibility");
    row.subtitle =
        staleHint ? staleHintFor(missing) : QStringLiteral("Raises the right window instantly.");
    row.granted = granted;
    return row;
}

PermissionRowModel screenRecordingRowModel(const QString& variant, bool granted) {
    // Any variant other than exactly "b" gets the "a" wording.
    const bool b = variant == QLatin1String("b");
    PermissionRowModel row;
    row.icon = QStringLiteral("\U0001FA9F");
    // Window pictures come from the X server's Composite extension, no screen recording.
    row.title = b ? QStringLiteral("Window previews") : QStringLiteral("Window pictures");
    row.subtitle = b ? QStringLiteral(
                           "See your real windows instead of four identical app icons. The X "
                           "server's Composite extension draws them - nothing is ever recorded.")
                     : QStringLiteral(
                           "Only powers the little window previews, so you pick by seeing. "
                           "Nothing is recorded - ever.");
    row.granted = granted;
    // The picture depends on the grant alone, the link on the variant too: "a" without the grant
    // has a picture and no link, "b" has both, and a granted row has neither.
    row.illustration = !granted;
    if (b && !granted) row.helpLink = QStringLiteral("How does it work?");
    return row;
}

QString permissionsExplanation(const QString& variant) {
    if (variant == QLatin1String("b"))
        return QStringLiteral(
            "Two desktop switches make Skimbolt show you where you are jumping, "
            "instead of a row of identical app icons. Both are optional - "
            "everything works without them, and you can turn them on any "
            "time later.");
    return QStringLiteral(
        "Window previews and tab search need two desktop permissions. Both are "
        "optional - jumping already works without them, and you can grant "
        "them any time later in Settings.");
}

QString permissionsTrustNote() {
    return QStringLiteral(
        "Skimbolt needs no account and reads no content; voice stays on this "
        "computer. It sends anonymous update checks, usage counts and crash "
        "reports tagged with a random install id.");
}

}  // namespace skimbolt
