#include "voice/session/settings_pane_notice.h"

#include "core/debug_log.h"

namespace skimbolt {

SettingsPaneNotice::Advice SettingsPaneNotice::adviceFor(const QString& pane) {
    if (pane == QLatin1String("Microphone"))
        return {QStringLiteral("No microphone found"),
                QStringLiteral("Voice search needs a microphone. Plug one in or switch it on in "
                               "your sound settings, then try again.")};
    // The speech service refuses recognition only when no speech model is installed.
    return {QStringLiteral("Speech model missing"),
            QStringLiteral("Voice search needs the US English speech model. Install the package "
                           "pocketsphinx-en-us (sudo apt install pocketsphinx-en-us), then try "
                           "again.")};
}

void SettingsPaneNotice::tell(const QString& pane) {
    if (told_.contains(pane)) return;
    told_.insert(pane);
    const Advice advice = adviceFor(pane);
    debugLog(
        QStringLiteral("voice: no %1 settings pane on this desktop - %2").arg(pane, advice.body));
    if (tray_) tray_(advice.title, advice.body);
}

}  // namespace skimbolt
