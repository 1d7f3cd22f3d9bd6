#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QString>
#include <optional>

#include "platform/browser_scripting.h"
#include "platform/running_app.h"

namespace skimbolt {

// Where a Chromium-family browser that the user started with remote debugging listens: always
// this computer's loopback address, on the port its own profile or command line names.
struct DevToolsEndpoint {
    QString host;  // "127.0.0.1" or "::1"
    quint16 port = 0;
    QString browserPath;  // "/devtools/browser/<id>"; empty when only the port is known

    bool operator==(const DevToolsEndpoint&) const = default;

    // The endpoint of `app`: the first port that a loopback socket of `app`'s process listens
    // on, of the DevToolsActivePort file in its profile folder (the command line's
    // --user-data-dir, else the browser's folder under $XDG_CONFIG_HOME), the command line's
    // --remote-debugging-port (a fixed port writes no file) and the setting
    // "sk.devToolsPort.<profile key>" in the user defaults. Not running →
    // ScriptError::notRunning; no endpoint or a foreign one → ScriptError::notAuthorised.
    static ScriptOutcome<DevToolsEndpoint> locate(const RunningApp& app);

    // What a browser's command line (its /proc/<pid>/cmdline: NUL-separated, or the one
    // space-separated string a browser that set its process title leaves) says of remote
    // debugging: the port it was given (0, "let the browser choose", gives none) and its
    // profile folder; the last of a repeated option counts, as in the browser.
    struct Launch {
        std::optional<quint16> port;
        QString userDataDir;
        bool operator==(const Launch&) const = default;
    };
    static Launch parseCommandLine(const QByteArray& commandLine);

    // The profile folder (relative to $XDG_CONFIG_HOME) and the setting key's suffix of a
    // browser known by desktop id or WM_CLASS, or none for another application.
    struct Profile {
        QString folder;
        QString key;
    };
    static std::optional<Profile> profileOf(const RunningApp& app);

    // The contents of a DevToolsActivePort file: a decimal port on the first line, the browser
    // socket's path on the second. None when the port is not one.
    static std::optional<DevToolsEndpoint> parseActivePort(const QByteArray& contents);

    // The address to reach the socket listening on `port` on loopback (or every address) that
    // process `pid` holds, read from /proc; none when no such socket belongs to it.
    static std::optional<QString> loopbackListenerOf(pid_t pid, quint16 port);
};

}  // namespace skimbolt
