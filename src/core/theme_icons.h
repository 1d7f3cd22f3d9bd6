#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/lifetime_guard.h"

namespace skimbolt {

class ScriptQueue;
struct ShortcutItem;

// Finds an icon's file by name as desktops do: the icon theme in use, the themes it inherits,
// hicolor, then the pixmaps folders. Only reads files, so it may run on any one thread (it
// keeps what it parsed; not for two threads at once).
class IconThemeFinder {
public:
    // `baseDirs` hold the themes' folders ("…/icons"); `pixmapDirs` loose pictures.
    IconThemeFinder(QString theme, QStringList baseDirs, QStringList pixmapDirs);
    ~IconThemeFinder();
    IconThemeFinder(const IconThemeFinder&) = delete;
    IconThemeFinder& operator=(const IconThemeFinder&) = delete;

    // ~/.icons, the data home's and every XDG_DATA_DIRS folder's "icons", as read now.
    static QStringList systemBaseDirs();
    static QStringList systemPixmapDirs();

    // The file for `name` nearest `pixels` in size; empty when no theme has it. A name with
    // dashes falls back to its shorter forms ("text-x-python" → "text-x" → "text"). Each
    // answer is kept: the themes are read once for a name and size.
    QString find(const QString& name, int pixels);

    struct Theme;

private:
    const Theme* theme(const QString& name);
    QString search(const QString& name, int pixels);
    QString findIn(const QString& themeName, const QString& name, int pixels, QStringList& visited);

    QString theme_;
    QStringList baseDirs_;
    QStringList pixmapDirs_;
    QHash<QString, std::shared_ptr<Theme>> themes_;
    QHash<QString, QString> found_;  // "name@pixels" → file, empty when none
};

// Pictures of shortcut targets and applications. The theme's files are found and decoded on a
// worker: the main thread never reads an icon theme. Each picture is looked up once and kept.
class ThemeIcons {
public:
    // Reads the current icon theme's name now (main thread).
    ThemeIcons();
    ThemeIcons(QString theme, QStringList baseDirs, QStringList pixmapDirs);
    ~ThemeIcons();
    ThemeIcons(const ThemeIcons&) = delete;
    ThemeIcons& operator=(const ThemeIcons&) = delete;

    static ThemeIcons& shared();

    using Resolve = std::function<QString(IconThemeFinder& finder, int pixels)>;
    using Arrived = std::function<void(const QImage& image)>;

    // The picture kept under `key` (a null one when the lookup found none), or nothing while it
    // is being looked up: then `resolve` names the file on the worker, which decodes it at
    // `pixels`, and `arrived` runs on the main thread if `context` still exists. Main thread.
    std::optional<QImage> picture(const QString& key, int pixels, Resolve resolve, QObject* context,
                                  Arrived arrived);
    // A shortcut target's picture (its browser's for a tab), as above.
    std::optional<QImage> picture(const ShortcutItem& item, int pixels, QObject* context,
                                  Arrived arrived);

    // The file decoded to fit `pixels` square; null when unreadable. Any thread.
    static QImage decode(const QString& path, int pixels);

private:
    struct Waiter {
        QPointer<QObject> context;
        Arrived arrived;
    };
    struct Entry {
        std::optional<QImage> image;
        std::vector<Waiter> waiters;
    };

    void deliver(const QString& key, const QImage& image);

    std::shared_ptr<IconThemeFinder> finder_;  // the worker's alone
    QHash<QString, Entry> entries_;
    LifetimeGuard lifetime_;
    std::unique_ptr<ScriptQueue> worker_;
};

}  // namespace skimbolt
