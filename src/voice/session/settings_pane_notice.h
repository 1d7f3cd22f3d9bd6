#pragma once

#include <QSet>
#include <QString>
#include <functional>

namespace skimbolt {

// This desktop has no privacy panes to open when voice search is refused ("Microphone",
// "Speech Recognition"): instead it says what to do, once per pane and run, in the log and,
// when a tray can show it, in a message at the tray icon.
class SettingsPaneNotice {
public:
    // Shows a message at the tray icon (nothing when no tray shows the icon).
    using TrayMessage = std::function<void(const QString& title, const QString& body)>;

    struct Advice {
        QString title;
        QString body;
    };
    // What to do about the refused pane, in plain words.
    static Advice adviceFor(const QString& pane);

    void setTrayMessage(TrayMessage show) { tray_ = std::move(show); }
    void tell(const QString& pane);

private:
    TrayMessage tray_;
    QSet<QString> told_;
};

}  // namespace skimbolt
