#pragma once

#include <QString>

#include "platform/running_app.h"

namespace skimbolt {

// An application as its desktop entry describes it (in place of an application bundle).
struct ApplicationEntry {
    QString path;            // the .desktop file
    QString id;              // desktop-file id without ".desktop": the bundle identifier
    QString name;            // Name
    QString startupWMClass;  // StartupWMClass, when given
    QString executable;      // the program Exec runs, as written there

    bool operator==(const ApplicationEntry&) const = default;

    // How strongly a process's window names this entry, from the window's WM_CLASS class and
    // instance and the process's executable. An entry that names its StartupWMClass is matched
    // by that alone: several applications run one program (browser web apps, terminal
    // profiles) and only the window class tells them apart.
    enum class Match { none, executable, id, windowClass };
    Match match(const QString& wmClass, const QString& wmInstance, const QString& exe) const;
    // Whether StartupWMClass names the window's class or instance, compared as windowKey.
    bool namesWindow(const QString& wmClass, const QString& wmInstance) const;

    // A window name as StartupWMClass is compared with it: without case, and an instance
    // "<class> (<profile>)" (a browser started with a profile folder of its own) as its class.
    static QString windowKey(const QString& name);

    // Programs that run other programs: their name says nothing about the application.
    static bool isLauncherProgram(const QString& name);
    // The program's name: the last part of its path.
    static QString programName(const QString& executable);
};

}  // namespace skimbolt
