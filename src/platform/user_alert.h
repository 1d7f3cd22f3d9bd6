#pragma once

#include <QString>
#include <QStringList>

namespace skimbolt {

// A modal alert shown to the user: a message, a longer explanation and its buttons in order.
struct UserAlert {
    enum class Style { informational, warning };

    QString messageText;
    QString informativeText;
    QStringList buttons;
    Style style = Style::informational;  // a warning carries the warning sign
};

// Shows alerts; the program's own realisation is a message box, tests record what was shown.
class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;

    // The desktop's alerts: modal message boxes in front of every other window.
    static AlertPresenter& shared();
    // Main thread only. Runs the alert modally and returns the index of the chosen button,
    // or -1 when it was dismissed without one.
    virtual int present(const UserAlert& alert) = 0;
};

}  // namespace skimbolt
