/*
 * Finds icon files by name in theme folders and brings the decoded pictures to the main thread. A
 * request enters at picture(), which keeps one entry per key and size and posts the look-up to the
 * worker; deliver() takes the image back on the main thread and calls whoever waits. On the
 * worker, find() answers from its cache or runs search(), which walks the themes through findIn()
 * and the indexes parsed by theme(). The finder's caches have no lock, so they stay with the
 * worker, while entries_ stays with the main thread.
 */
#include "core/theme_icons.h"

#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QSettings>
#include <algorithm>
#include <climits>

#include "core/script_queue.h"
#include "core/shortcut_item.h"
#include "platform/main_thread.h"
#include "platform/paths.h"

namespace skimbolt {

// One theme name merged over the base folders: the first index.theme found describes the size
// folders, and pictures are looked for under each root.
struct IconThemeFinder::Theme {
    enum class Kind { fixed, scalable, threshold };
    struct Dir {
        QString path;
        Kind kind = Kind::threshold;
        // Sizes are before scaling: a threshold folder of size 24 and scale 2 serves (24 - 2) * 2
        // = 44 to 52 pixels.
        int size = 0, minSize = 0, maxSize = 0, threshold = 2, scale = 1;
    };
    QStringList roots;  // "<base>/<theme>" folders that exist
    QStringList inherits;
    std::vector<Dir> dirs;
};

namespace {

QStringList dataDirs() {
    // Unset and empty both take the default. An empty part between colons is dropped, as it would
    // turn into "/icons" at the file system's root.
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty()) dirs = QStringLiteral("/usr/local/share:/usr/share");
    return dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

// How far a theme folder's pictures are from the size wanted; 0 when they serve it as drawn.
int sizeDistance(const IconThemeFinder::Theme::Dir& dir, int pixels) {
    using Kind = IconThemeFinder::Theme::Kind;
    int low = dir.size, high = dir.size;
    if (dir.kind == Kind::scalable) {
        low = dir.minSize;
        high = dir.maxSize;
    } else if (dir.kind == Kind::threshold) {
        // Size 48 with threshold 2 serves 46 to 50 as drawn; a wish for 40 is then 6 away, against
        // 24 for a fixed 16.
        low = dir.size - dir.threshold;
        high = dir.size + dir.threshold;
    }
    if (pixels < low * dir.scale) return low * dir.scale - pixels;
    if (pixels > high * dir.scale) return pixels - high * dir.scale;
    return 0;
}

// In order of preference: within one folder a .png hides an .svg of the same name.
const char* const kExtensions[] = {".png", ".svg", ".xpm"};

}  // namespace

IconThemeFinder::IconThemeFinder(QString theme, QStringList baseDirs, QStringList pixmapDirs)
    : theme_(std::move(theme)),
      baseDirs_(std::move(baseDirs)),
      pixmapDirs_(std::move(pixmapDirs)) {}

IconThemeFinder::~IconThemeFinder() = default;

QStringList IconThemeFinder::systemBaseDirs() {
    // The order is a precedence: roots are searched in it and the first index.theme wins, so the
    // home folders come before the shared ones.
    QStringList dirs{Paths::home() + QStringLiteral("/.icons"), Paths::dataHome() + "/icons"};
    for (const QString& dir : dataDirs()) dirs << dir + QStringLiteral("/icons");
    return dirs;
}

QStringList IconThemeFinder::systemPixmapDirs() {
    QStringList dirs;
    for (const QString& dir : dataDirs()) dirs << dir + QStringLiteral("/pixmaps");
    return dirs;
}

const IconThemeFinder::Theme* IconThemeFinder::theme(const QString& name) {
    // A name without folders is kept too, as an empty Theme, so the result is never null. The map
    // holds shared pointers, which keeps the address valid while findIn() loops over one theme and
    // parsing its parents grows the map.
    const auto known = themes_.constFind(name);
    if (known != themes_.constEnd()) return known->get();
    auto theme = std::make_shared<Theme>();
    QString index;
    for (const QString& base : baseDirs_) {
        const QString root = base + QLatin1Char('/') + name;
        if (!QFileInfo(root).isDir()) continue;
        theme->roots << root;
        if (index.isEmpty() && QFileInfo(root + QStringLiteral("/index.theme")).isFile())
            index = root + QStringLiteral("/index.theme");
    }
    if (!index.isEmpty()) {
        QSettings ini(index, QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("Icon Theme"));
        // A list value reads back as a string list; a single one as a string.
        const auto list = [&ini](const char* key) {
            QStringList out;
            for (const QString& item : ini.value(QLatin1String(key)).toStringList())
                out += item.split(QLatin1Char(','), Qt::SkipEmptyParts);
            for (QString& item : out) item = item.trimmed();
            return out;
        };
        theme->inherits = list("Inherits");
        const QStringList dirs = list("Directories") + list("ScaledDirectories");
        // Groups nest, so this one must be closed before the folders' own groups are opened.
        ini.endGroup();
        for (const QString& path : dirs) {
            ini.beginGroup(path);
            Theme::Dir dir;
            dir.path = path;
            dir.size = ini.value(QStringLiteral("Size")).toInt();
            dir.minSize = ini.value(QStringLiteral("MinSize"), dir.size).toInt();
            dir.maxSize = ini.value(QStringLiteral("MaxSize"), dir.size).toInt();
            dir.threshold = ini.value(QStringLiteral("Threshold"), 2).toInt();
            // A scale of 0 would shrink the served range to nothing in sizeDistance().
            dir.scale = std::max(1, ini.value(QStringLiteral("Scale"), 1).toInt());
            const QString type = ini.value(QStringLiteral("Type")).toString();
            dir.kind = type == QLatin1String("Fixed")      ? Theme::Kind::fixed
                       : type == QLatin1String("Scalable") ? Theme::Kind::scalable
                                                           : Theme::Kind::threshold;
            ini.endGroup();
            // A missing or unreadable Size reads as 0, which drops folders that are listed but
            // have no group of their own.
            if (dir.size > 0) theme->dirs.push_back(dir);
        }
    }
    themes_.insert(name, theme);
    return theme.get();
}

QString IconThemeFinder::findIn(const QString& themeName, const QString& name, int pixels,
                                QStringList& visited) {
    // Themes may inherit each other in a circle; `visited` ends the recursion and spares a parent
    // reached by two ways a second search.
    if (themeName.isEmpty() || visited.contains(themeName)) return {};
    visited << themeName;
    const Theme* t = theme(themeName);
    QString nearest;
    int nearestDistance = INT_MAX;
    for (const Theme::Dir& dir : t->dirs) {
        const int distance = sizeDistance(dir, pixels);
        // Only a strictly nearer folder is worth touching the disk for; on a tie the one listed
        // first stays.
        if (distance >= nearestDistance) continue;
        for (const QString& root : t->roots) {
            const QString stem = root + QLatin1Char('/') + dir.path + QLatin1Char('/') + name;
            for (const char* extension : kExtensions) {
                const QString file = stem + QLatin1String(extension);
                if (!QFileInfo(file).isFile()) continue;
                if (distance == 0) return file;
                nearest = file;
                nearestDistance = distance;
                break;
            }
            // The distances are equal here only if this root just gave a file, so the later roots
            // are skipped.
            if (nearestDistance == distance) break;
        }
    }
    // Any size in this theme beats an exact one in a parent: its 16-pixel file wins over the
    // parent's 48 when 48 is wanted.
    if (!nearest.isEmpty()) return nearest;
    for (const QString& parent : t->inherits) {
        const QString file = findIn(parent, name, pixels, visited);
        if (!file.isEmpty()) return file;
    }
    return {};
}

QString IconThemeFinder::find(const QString& name, int pixels) {
    // Many targets share a picture ("text-plain", "unknown"), and a name no theme has is looked
    // for in every folder of every theme: each answer, found or not, is kept.
    const QString key = name + QLatin1Char('@') + QString::number(pixels);
    const auto known = found_.constFind(key);
    if (known != found_.constEnd()) return *known;
    const QString file = search(name, pixels);
    found_.insert(key, file);
    return file;
}

QString IconThemeFinder::search(const QString& name, int pixels) {
    if (name.isEmpty() || name.contains(QLatin1Char('/'))) return {};
    for (QString shorter = name; !shorter.isEmpty();) {
        // Each form of the name gets a fresh list, shared by the theme and hicolor, so a hicolor
        // already reached by inheritance is not searched twice. The full name in hicolor thus wins
        // over a shorter one in the theme itself.
        QStringList visited;
        QString file = findIn(theme_, shorter, pixels, visited);
        if (file.isEmpty()) file = findIn(QStringLiteral("hicolor"), shorter, pixels, visited);
        if (!file.isEmpty()) return file;
        const qsizetype dash = shorter.lastIndexOf(QLatin1Char('-'));
        shorter = dash > 0 ? shorter.left(dash) : QString();
    }
    // Loose pictures come last, by the full name only and whatever their size.
    for (const QString& dir : pixmapDirs_)
        for (const char* extension : kExtensions) {
            const QString file = dir + QLatin1Char('/') + name + QLatin1String(extension);
            if (QFileInfo(file).isFile()) return file;
        }
    return {};
}

ThemeIcons::ThemeIcons()
    : ThemeIcons(QIcon::themeName().isEmpty() ? QIcon::fallbackThemeName() : QIcon::themeName(),
                 IconThemeFinder::systemBaseDirs(), IconThemeFinder::systemPixmapDirs()) {}

ThemeIcons::ThemeIcons(QString theme, QStringList baseDirs, QStringList pixmapDirs)
    : finder_(std::make_shared<IconThemeFinder>(std::move(theme), std::move(baseDirs),
                                                std::move(pixmapDirs))),
      worker_(std::make_unique<ScriptQueue>(QStringLiteral("skimbolt.icons"))) {}

ThemeIcons::~ThemeIcons() = default;

ThemeIcons& ThemeIcons::shared() {
    // Built at the first call; the theme name read then stays in use for the rest of the run.
    static ThemeIcons icons;
    return icons;
}

QImage ThemeIcons::decode(const QString& path, int pixels) {
    if (path.isEmpty() || !QFileInfo(path).isFile()) return {};
    QImageReader reader(path);
    // The size must be known before read(), as scaling is set on the reader. At 48 pixels a 96x48
    // bitmap becomes 48x24, while a 20x20 one keeps its size.
    const QSize size = reader.size();
    // A drawing (SVG) is rendered at the size wanted; a bitmap larger than it is scaled down.
    if (size.isValid() && (reader.format() == "svg" || reader.format() == "svgz" ||
                           size.width() > pixels || size.height() > pixels))
        reader.setScaledSize(size.scaled(pixels, pixels, Qt::KeepAspectRatio));
    return reader.read();
}

std::optional<QImage> ThemeIcons::picture(const QString& key, int pixels, Resolve resolve,
                                          QObject* context, Arrived arrived) {
    const QString entryKey = key + QLatin1Char('@') + QString::number(pixels);
    auto entry = entries_.find(entryKey);
    if (entry != entries_.end() && entry->image) return entry->image;
    const bool asked = entry != entries_.end();
    // The entry without an image marks the look-up as under way: later callers only add a waiter,
    // and their `resolve` is not used.
    if (!asked) entry = entries_.insert(entryKey, Entry{});
    if (arrived) entry->waiters.push_back(Waiter{context, std::move(arrived)});
    if (!asked)
        worker_->post(
            [finder = finder_, entryKey, pixels, resolve = std::move(resolve),
             done = lifetime_.guardOnMain(
                 [this](const QString& key, const QImage& image) { deliver(key, image); })] {
                // Without a `resolve` the path is empty and the image null; that answer is kept as
                // well, so the look-up is not repeated.
                done(entryKey, decode(resolve ? resolve(*finder, pixels) : QString(), pixels));
            });
    return std::nullopt;
}

std::optional<QImage> ThemeIcons::picture(const ShortcutItem& item, int pixels, QObject* context,
                                          Arrived arrived) {
    // Items that agree in these three parts share one picture, whatever else differs.
    const QString key = QString::number(int(item.targetType)) + QLatin1Char('|') +
                        item.browserBundleID.value_or(QString()) + QLatin1Char('|') +
                        item.targetPath;
    // The item is captured by value, since the worker runs this after the caller has gone on.
    return picture(
        key, pixels,
        [item](IconThemeFinder& finder, int size) {
            return ShortcutItem::iconFile(item, finder, size);
        },
        context, std::move(arrived));
}

void ThemeIcons::deliver(const QString& key, const QImage& image) {
    const auto entry = entries_.find(key);
    if (entry == entries_.end()) return;
    // The image is stored and the waiters are moved out before any callback runs: a callback may
    // call picture() again, which can insert into entries_ and invalidate `entry`.
    entry->image = image;
    const std::vector<Waiter> waiters = std::move(entry->waiters);
    entry->waiters.clear();
    for (const Waiter& waiter : waiters)
        if (waiter.context) waiter.arrived(image);
}

}  // namespace skimbolt
