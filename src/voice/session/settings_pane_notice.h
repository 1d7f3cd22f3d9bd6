#pragma once

#include <QSet>
#include <QString>
#include <functional>

namespace skimbolt {

// This desktop has no privacy panes to open when voice search is refused ("Microphone",
// "Speech Recognition"): instead it says what to do, once per pane and run, in the log and,
// when a tray can show it, in a message at the tray icon. A refusal because the program's own
// voice module did not load gets advice of its own: no package the user adds would help.
class SettingsPaneNotice {
public:
    // Whether the voice module is loaded; without a check it counts as loaded.
    explicit SettingsPaneNotice(std::function<bool()> moduleLoaded = {})
        : moduleLoaded_(std::move(moduleLoaded)) {}

    // Shows a message at the tray icon (nothing when no tray shows the icon).
    using TrayMessage = std::function<void(const QString& title, const QString& body)>;

    struct Advice {
        QString title;
        QString body;
    };
    // What to do about the refused pane, in plain words.
    static Advice adviceFor(const QString& pane);
    static Advice moduleMissingAdvice();

    void setTrayMessage(TrayMessage show) { tray_ = std::move(show); }
    void tell(const QString& pane);

private:
    std::function<bool()> moduleLoaded_;
    TrayMessage tray_;
    QSet<QString> told_;
};

}  // namespace skimbolt
