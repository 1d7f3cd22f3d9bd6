/*
 * Finds the DevTools port of a running Chromium-family browser and checks that the browser itself
 * listens there on loopback. locate matches the application to a profile, then gathers candidate
 * ports from the DevToolsActivePort file, the command line and the settings. The first candidate
 * that loopbackListenerOf confirms wins. That check joins the kernel's socket tables with the
 * process's open descriptors by inode, so an old port number now served by another program is
 * passed over. Failures keep a process that is gone apart from one without a usable port.
 */
#include "platform/linux/devtools_endpoint.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <set>
#include <vector>

#include "platform/paths.h"

namespace skimbolt {

namespace {

// Several names lead to one profile, because the same browser may show up under different desktop
// ids and window classes.
struct ProfileRow {
    const char* name;  // desktop id or WM_CLASS, compared without case
    // Relative to the configuration folder; used when the command line gives no absolute
    // user-data-dir.
    const char* folder;
    // The last part of the setting's name, after "sk.devToolsPort.".
    const char* key;
};

constexpr std::array<ProfileRow, 10> kProfiles{{
    {"chromium", "chromium", "chromium"},
    {"chromium-browser", "chromium", "chromium"},
    {"google-chrome", "google-chrome", "google-chrome"},
    {"google-chrome-stable", "google-chrome", "google-chrome"},
    {"com.google.Chrome", "google-chrome", "google-chrome"},
    {"microsoft-edge", "microsoft-edge", "microsoft-edge"},
    {"microsoft-edge-stable", "microsoft-edge", "microsoft-edge"},
    {"com.microsoft.edgemac", "microsoft-edge", "microsoft-edge"},
    {"brave-browser", "BraveSoftware/Brave-Browser", "brave-browser"},
    {"com.brave.Browser", "BraveSoftware/Brave-Browser", "brave-browser"},
}};

// A killed browser its parent has not reaped yet is a zombie: gone, not a browser that refuses.
bool processAlive(pid_t pid) {
    // Signal 0 delivers nothing and just tests for existence; EPERM means the process exists but
    // belongs to another user. Zero and negative pids would address process groups.
    if (pid <= 0 || (::kill(pid, 0) != 0 && errno != EPERM)) return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // Without a readable stat file, the answer of kill stands.
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray text = stat.read(512);
    // The program name in parentheses may itself hold blanks or ")", so the search runs from the
    // end. In "42 (chrome) Z 1" the last ")" is at 10 and the state at 12.
    const qsizetype end = text.lastIndexOf(')');
    return end < 0 || end + 2 >= text.size() || (text[end + 2] != 'Z' && text[end + 2] != 'X');
}

// The inodes of the sockets listening on `port` at a loopback or wildcard address, per family.
struct Listener {
    // The value that ties a row of the socket table to a descriptor of a process.
    unsigned long inode;
    // The address to connect to, not the one bound: a wildcard listener is given as the loopback
    // address of its family.
    QString host;
};

std::vector<Listener> listeners(const QString& table, bool v6, quint16 port) {
    std::vector<Listener> found;
    QFile file(table);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return found;
    file.readLine();  // header
    while (!file.atEnd()) {
        // Collapsing the padding gives the columns fixed places: 1 is the local address, 3 the
        // state, 9 the inode.
        const QList<QByteArray> fields = file.readLine().simplified().split(' ');
        if (fields.size() < 10 || fields[3] != "0A") continue;  // 0A: listening
        const QList<QByteArray> local = fields[1].split(':');
        if (local.size() != 2) continue;
        bool ok = false;
        // The port is printed in hexadecimal: 9222 appears as 2406.
        if (local[1].toUInt(&ok, 16) != port || !ok) continue;
        const QByteArray& hex = local[0];
        QString host;
        if (!v6 && hex.size() == 8) {
            in_addr address{};
            const uint32_t word = hex.toUInt(&ok, 16);
            if (!ok) continue;
            std::memcpy(&address, &word, sizeof word);  // the kernel prints it in host order
            const uint32_t value = ntohl(address.s_addr);
            // A socket bound to another address, such as one on the local network, leaves host
            // empty and is dropped below.
            if (value == INADDR_LOOPBACK || value == INADDR_ANY) host = QStringLiteral("127.0.0.1");
        } else if (v6 && hex.size() == 32) {
            in6_addr address{};
            // An IPv6 address is printed as four such words, each in host order, so they are
            // converted one by one and not as a single number.
            for (int i = 0; i < 4; ++i) {
                const uint32_t word = hex.mid(i * 8, 8).toUInt(&ok, 16);
                if (!ok) break;
                std::memcpy(reinterpret_cast<char*>(&address) + i * 4, &word, sizeof word);
            }
            if (!ok) continue;
            if (IN6_IS_ADDR_LOOPBACK(&address) || IN6_IS_ADDR_UNSPECIFIED(&address)) {
                host = QStringLiteral("::1");
            } else if (IN6_IS_ADDR_V4MAPPED(&address)) {
                uint32_t v4 = 0;
                std::memcpy(&v4, reinterpret_cast<char*>(&address) + 12, sizeof v4);
                if (ntohl(v4) == INADDR_LOOPBACK) host = QStringLiteral("127.0.0.1");
            }
        }
        if (host.isEmpty()) continue;
        const unsigned long inode = fields[9].toULong(&ok);
        if (ok && inode != 0) found.push_back({inode, host});
    }
    return found;
}

// Each socket descriptor in /proc/<pid>/fd is a link reading "socket:[inode]". The set is empty
// when the folder cannot be opened, and then no port can be confirmed for this process.
std::set<unsigned long> socketInodesOf(pid_t pid) {
    std::set<unsigned long> inodes;
    const QByteArray folder = "/proc/" + QByteArray::number(pid) + "/fd";
    DIR* dir = ::opendir(folder.constData());
    if (!dir) return inodes;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        // Ample for a socket link; a longer file path is cut short, which does no harm as it is
        // not a match anyway. readlink adds no NUL, hence the byte held back.
        char target[64];
        const QByteArray link = folder + '/' + entry->d_name;
        const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
        if (length <= 0) continue;
        target[length] = '\0';
        unsigned long inode = 0;
        if (std::sscanf(target, "socket:[%lu]", &inode) == 1) inodes.insert(inode);
    }
    ::closedir(dir);
    return inodes;
}

}  // namespace

// The desktop id is tried against the whole table before the window class. Names must match in
// full, not by prefix.
std::optional<DevToolsEndpoint::Profile> DevToolsEndpoint::profileOf(const RunningApp& app) {
    for (const QString& name : {app.appId, app.wmClass}) {
        if (name.isEmpty()) continue;
        for (const ProfileRow& row : kProfiles) {
            if (name.compare(QLatin1String(row.name), Qt::CaseInsensitive) == 0)
                return Profile{QString::fromLatin1(row.folder), QString::fromLatin1(row.key)};
        }
    }
    return std::nullopt;
}

// Expects the port on the first line and the browser's path on the second. A port out of range
// voids the whole, while a missing or odd path is just left empty, so a bare port from the
// settings parses as well.
std::optional<DevToolsEndpoint> DevToolsEndpoint::parseActivePort(const QByteArray& contents) {
    const QList<QByteArray> lines = contents.split('\n');
    // Five digits at most keep toInt from overflowing; 99999 still passes here and fails the range
    // check.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    const QString portText = QString::fromLatin1(lines.value(0).trimmed());
    if (!digits.match(portText).hasMatch()) return std::nullopt;
    const int port = portText.toInt();
    if (port < 1 || port > 65535) return std::nullopt;
    DevToolsEndpoint endpoint;
    endpoint.port = quint16(port);
    static const QRegularExpression path(QStringLiteral("^/devtools/browser/[A-Za-z0-9-]{1,64}$"));
    const QString pathText = QString::fromLatin1(lines.value(1).trimmed());
    if (path.match(pathText).hasMatch()) endpoint.browserPath = pathText;
    return endpoint;
}

// The IPv4 table comes first, so a process listening on both families is given as 127.0.0.1.
std::optional<QString> DevToolsEndpoint::loopbackListenerOf(pid_t pid, quint16 port) {
    std::vector<Listener> candidates = listeners(QStringLiteral("/proc/net/tcp"), false, port);
    for (Listener& listener : listeners(QStringLiteral("/proc/net/tcp6"), true, port))
        candidates.push_back(std::move(listener));
    // With no listener on the port, the walk through the descriptors is spared.
    if (candidates.empty()) return std::nullopt;
    const std::set<unsigned long> owned = socketInodesOf(pid);
    for (const Listener& listener : candidates)
        if (owned.count(listener.inode)) return listener.host;
    return std::nullopt;
}

DevToolsEndpoint::Launch DevToolsEndpoint::parseCommandLine(const QByteArray& commandLine) {
    Launch launch;
    QList<QByteArray> arguments = commandLine.split('\0');
    while (!arguments.isEmpty() && arguments.last().isEmpty()) arguments.removeLast();
    // A windowed browser rewrites its process title: one string, its arguments joined by spaces.
    if (arguments.size() == 1) arguments = arguments.first().split(' ');
    // The first argument is the program; "--" ends the options.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        QByteArray argument = arguments[i];
        if (argument == "--") break;
        // One dash or two introduce an option; other words, such as a URL to open, are skipped.
        if (argument.startsWith("--"))
            argument.remove(0, 2);
        else if (argument.startsWith('-'))
            argument.remove(0, 1);
        else
            continue;
        const qsizetype equals = argument.indexOf('=');
        // Only the name=value form is read, so a value given as a separate argument is not picked
        // up.
        if (equals < 0) continue;
        const QByteArray name = argument.left(equals);
        const QByteArray value = argument.mid(equals + 1);
        if (name == "remote-debugging-port") {
            const bool digits = !value.isEmpty() && value.size() <= 5 &&
                                std::all_of(value.begin(), value.end(),
                                            [](char c) { return c >= '0' && c <= '9'; });
            const uint port = digits ? value.toUInt() : 0;
            // The last occurrence decides, even an unusable one: 9222 followed by 0 leaves no
            // port.
            launch.port =
                port >= 1 && port <= 65535 ? std::optional<quint16>(quint16(port)) : std::nullopt;
        } else if (name == "user-data-dir") {
            launch.userDataDir = QString::fromLocal8Bit(value);
        }
    }
    return launch;
}

ScriptOutcome<DevToolsEndpoint> DevToolsEndpoint::locate(const RunningApp& app) {
    using Outcome = ScriptOutcome<DevToolsEndpoint>;
    const QString name = app.name.isEmpty() ? app.appId : app.name;
    if (!processAlive(app.pid))
        return Outcome::failure(ScriptError::notRunning, name + " is not running");
    const std::optional<Profile> profile = profileOf(app);
    if (!profile)
        return Outcome::failure(ScriptError::notAuthorised, name + " has no DevTools profile");

    QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(app.pid));
    // An unreadable command line counts as one without options, which leads to the default folder.
    const Launch launch =
        commandLine.open(QIODevice::ReadOnly) ? parseCommandLine(commandLine.readAll()) : Launch{};
    QString folder = launch.userDataDir;
    // A relative folder depends on the browser's working directory, which is not looked up here.
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        folder = Paths::configHome() + '/' + profile->folder;

    // Where a port may come from, in order; a stale file or setting is passed over.
    std::vector<std::pair<DevToolsEndpoint, QString>> candidates;
    // This candidate goes first: it is the one that can carry browserPath, while the other two
    // hold just a port.
    QFile file(folder + "/DevToolsActivePort");
    if (file.open(QIODevice::ReadOnly)) {
        if (const std::optional<DevToolsEndpoint> written = parseActivePort(file.read(4096)))
            candidates.emplace_back(*written, file.fileName());
    }
    if (launch.port)
        candidates.emplace_back(DevToolsEndpoint{{}, *launch.port, {}},
                                QStringLiteral("the option --remote-debugging-port"));
    const QSettings settings(Paths::defaultsFile(), QSettings::IniFormat);
    const QString key = "sk.devToolsPort." + profile->key;
    // Checked for digits and range like the file, but only the port is taken over.
    if (const std::optional<DevToolsEndpoint> set =
            parseActivePort(settings.value(key).toString().toLatin1()))
        candidates.emplace_back(DevToolsEndpoint{{}, set->port, {}}, key);

    if (candidates.empty()) {
        return Outcome::failure(ScriptError::notAuthorised,
                                name + " has no remote debugging port (no DevToolsActivePort in " +
                                    folder + " and no --remote-debugging-port)");
    }
    QStringList refused;
    for (auto& [endpoint, source] : candidates) {
        // The first port the process really listens on ends the search, and its host is filled in
        // here.
        if (const std::optional<QString> host = loopbackListenerOf(app.pid, endpoint.port)) {
            endpoint.host = *host;
            return Outcome::success(endpoint);
        }
        // Kept with its source, so that the failure message can name every port tried.
        refused << "port " + QString::number(endpoint.port) + " from " + source;
    }
    // Quit while asked: its sockets went with it.
    if (!processAlive(app.pid))
        return Outcome::failure(ScriptError::notRunning, name + " is not running");
    return Outcome::failure(ScriptError::notAuthorised,
                            refused.join(QStringLiteral(", ")) + " is not a loopback socket of " +
                                name + " (pid " + QString::number(app.pid) + ")");
}

}  // namespace skimbolt
