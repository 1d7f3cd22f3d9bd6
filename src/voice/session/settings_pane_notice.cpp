/*
 * Turns a refused voice search into advice, written to the debug log and handed to the tray
 * callback when one is set. tell() settles the cause, keeps quiet if told_ already holds its key,
 * and otherwise takes the text from one of the two static advice functions.
 */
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

SettingsPaneNotice::Advice SettingsPaneNotice::moduleMissingAdvice() {
    return {QStringLiteral("Voice search unavailable"),
            QStringLiteral("Skimbolt's voice module did not load, so voice search cannot start. "
                           "Reinstall Skimbolt, then try again.")};
}

void SettingsPaneNotice::tell(const QString& pane) {
    // Without the module every refusal has the one cause, told once.
    const bool moduleMissing = moduleLoaded_ && !moduleLoaded_();
    // All panes share one key while the module is missing, so refusals of two panes give one
    // message. A pane refused later, with the module loaded, still gets its own advice.
    const QString key = moduleMissing ? QString() : pane;
    if (told_.contains(key)) return;
    // Recorded whether or not a tray callback is set: a pane told only in the log is not shown at
    // the tray later.
    told_.insert(key);
    const Advice advice = moduleMissing ? moduleMissingAdvice() : adviceFor(pane);
    if (moduleMissing)
        debugLog(QStringLiteral("voice: the voice module is missing - %1").arg(advice.body));
    else
        debugLog(QStringLiteral("voice: no %1 settings pane on this desktop - %2")
                     .arg(pane, advice.body));
    if (tray_) tray_(advice.title, advice.body);
}

}  // namespace skimbolt
