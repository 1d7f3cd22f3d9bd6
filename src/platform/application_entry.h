#pragma once

#include <QString>
#include <vector>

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
    // Whether StartupWMClass names the window's class (without case) or its instance (exactly:
    // every xterm's instance is "xterm", whatever class "-class" gives it), each as
    // withoutProfile gives it.
    bool namesWindow(const QString& wmClass, const QString& wmInstance) const;

    // A window name without the profile a browser started with a folder of its own adds:
    // "chromium (<folder>)" is "chromium".
    static QString withoutProfile(const QString& name);

    // Programs that run other programs: their name says nothing about the application.
    static bool isLauncherProgram(const QString& name);
    // The program's name: the last part of its path.
    static QString programName(const QString& executable);
    // The name the desktop entry in the file at `path` shows, for the current locale; empty
    // when the file cannot be read or names nothing.
    static QString nameInFile(const QString& path);
    // Every installed application the desktop shows in its menus, with its localised Name.
    static std::vector<ApplicationEntry> listed();
};

}  // namespace skimbolt
