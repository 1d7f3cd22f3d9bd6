/*
 * Reads desktop entries from disk on a pool thread and swaps the catalogue in whole, so a reader
 * keeps an unchanging snapshot. A change heard by the watcher starts the settle timer, whose end
 * calls refresh(). The worker started there runs read() and queues install() to the index's own
 * thread, which replaces catalog_, renews the watches and emits changed(). lock_ guards catalog_,
 * readsRunning_ and again_; ready_ wakes callers waiting for the first catalogue and the
 * destructor waiting for the worker.
 */
#include "platform/linux/xdg_application_index.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QThreadPool>

#include "platform/clock.h"
#include "platform/linux/desktop_entry_file.h"
#include "platform/linux/inotify_watcher.h"
#include "platform/metadata_search.h"
#include "platform/paths.h"

namespace skimbolt {

namespace {

// NoDisplay entries stay in the catalogue with `listed` false, so a search can skip them while
// entryAtPath() still returns them.
std::optional<IndexedApplication> indexed(const QString& path, const QString& id,
                                          const DesktopEntryFile& file) {
    if (file.type != QLatin1String("Application") || file.hidden) return std::nullopt;
    IndexedApplication app;
    app.entry.path = path;
    app.entry.id = id;
    app.entry.name = file.name;
    app.entry.startupWMClass = file.startupWMClass;
    app.entry.executable = file.program;
    app.listed = file.isListedApplication();
    app.foldedName = MetadataSearch::fold(file.name);
    return app;
}

}  // namespace

XdgApplicationIndex::XdgApplicationIndex(QStringList folders, Clock& clock, QObject* parent)
    : ApplicationIndex(parent),
      folders_(std::move(folders)),
      watcher_(new InotifyWatcher(this)),
      settle_(clock.createTimer()) {
    connect(watcher_, &InotifyWatcher::changed, this,
            [this] { settle_->start(kSettleDelay, false, [this] { refresh(); }); });
    // After lost events nothing tells what changed or when it ended, so this reading does not wait
    // for a settle.
    connect(watcher_, &InotifyWatcher::overflowed, this, [this] { refresh(); });
    refresh();
}

XdgApplicationIndex::~XdgApplicationIndex() {
    std::unique_lock guard(lock_);
    // Otherwise the worker would go on to another reading. It uses folders_ and the lock until
    // readsRunning_ is 0, so the members must live till then.
    again_ = false;
    ready_.wait(guard, [this] { return readsRunning_ == 0; });
}

QStringList XdgApplicationIndex::defaultFolders() {
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    folders << Paths::dataHome() + QStringLiteral("/flatpak/exports/share/applications")
            << QStringLiteral("/var/lib/flatpak/exports/share/applications");
    QStringList unique;
    for (const QString& folder : folders) {
        const QString clean = QDir::cleanPath(folder);
        // Cleaning makes "/usr/share/applications/" and "/usr/share/applications" one folder. The
        // first place is kept, since read() lets earlier folders win.
        if (!unique.contains(clean)) unique << clean;
    }
    return unique;
}

std::vector<IndexedApplication> XdgApplicationIndex::read(const QStringList& folders,
                                                          QStringList* watched) {
    std::vector<IndexedApplication> apps;
    QSet<QString> seenIds;
    for (const QString& root : folders) {
        if (watched && !QFileInfo(root).isDir()) {
            // A folder made later shows up as a change of the nearest folder that exists.
            QString parent = QFileInfo(root).absolutePath();
            // With /a/b/applications missing and only /a there, this climbs from /a/b to /a; "/"
            // ends it at the latest.
            while (!QFileInfo(parent).isDir() && parent != QLatin1String("/"))
                parent = QFileInfo(parent).absolutePath();
            if (!watched->contains(parent)) watched->append(parent);
            continue;
        }
        // Depth-first through sub-folders: "kde/foo.desktop" has the id "kde-foo".
        std::vector<std::pair<QString, QString>> pending{{root, QString()}};
        while (!pending.empty()) {
            auto [folder, idPrefix] = std::move(pending.back());
            pending.pop_back();
            if (watched) watched->append(folder);
            const QFileInfoList list = QDir(folder).entryInfoList(
                QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
            for (const QFileInfo& info : list) {
                if (info.isDir()) {
                    // Handled after this folder's own files, so a root's kde-foo.desktop takes the
                    // id "kde-foo" before kde/foo.desktop can.
                    pending.emplace_back(info.filePath(), idPrefix + info.fileName() + '-');
                    continue;
                }
                if (!info.isFile() || info.suffix() != QLatin1String("desktop")) continue;
                QString id = idPrefix + info.fileName();
                id.chop(8);
                if (seenIds.contains(id)) continue;  // an earlier folder's entry takes its place
                // Noted before the file is read: a Hidden or unreadable entry must still keep out
                // a later folder's entry of the same id.
                seenIds.insert(id);
                const auto file = DesktopEntryFile::read(info.filePath());
                if (!file) continue;
                if (auto app = indexed(info.filePath(), id, *file)) apps.push_back(std::move(*app));
            }
        }
    }
    return apps;
}

void XdgApplicationIndex::refresh() {
    {
        std::lock_guard guard(lock_);
        if (readsRunning_ > 0) {
            again_ = true;  // read once more when the running one ends
            return;
        }
        ++readsRunning_;
    }
    QThreadPool::globalInstance()->start([this] {
        for (;;) {
            QStringList watched;
            auto catalog = std::make_shared<const ApplicationCatalog>(read(folders_, &watched));
            // Posted before readsRunning_ drops: once it is 0 the destructor may finish, and
            // `this` must not be used any more.
            QMetaObject::invokeMethod(
                this, [this, catalog, watched] { install(catalog, watched); },
                Qt::QueuedConnection);
            std::lock_guard guard(lock_);
            // If that caller blocks the index's own thread, the queued install() cannot run, so
            // the first catalogue is set from here.
            if (!catalog_) catalog_ = catalog;  // a first caller may be waiting for it
            if (!again_) {
                --readsRunning_;
                ready_.notify_all();
                return;
            }
            again_ = false;
        }
    });
}

void XdgApplicationIndex::install(std::shared_ptr<const ApplicationCatalog> catalog,
                                  const QStringList& watched) {
    {
        std::lock_guard guard(lock_);
        catalog_ = std::move(catalog);
    }
    // Done after lock_ is released: a slot of changed() may call catalog(), which takes the same
    // lock.
    watcher_->unwatchAll();
    for (const QString& folder : watched) watcher_->watch(folder);
    Q_EMIT changed();
}

std::shared_ptr<const ApplicationCatalog> XdgApplicationIndex::catalog() const {
    std::unique_lock guard(lock_);
    ready_.wait(guard, [this] { return catalog_ != nullptr || readsRunning_ == 0; });
    if (!catalog_) return std::make_shared<const ApplicationCatalog>();
    return catalog_;
}

std::optional<ApplicationEntry> XdgApplicationIndex::entryAtPath(const QString& path) const {
    const QString clean = QDir::cleanPath(path);
    // Held in a local so that `entry` stays valid if install() swaps the catalogue meanwhile.
    const auto current = catalog();
    if (const ApplicationEntry* entry = current->atPath(clean)) return *entry;
    // Outside the application folders (or written since the last reading).
    const auto file = DesktopEntryFile::read(clean);
    if (!file) return std::nullopt;
    QString id = QFileInfo(clean).fileName();
    if (id.endsWith(QLatin1String(".desktop"))) id.chop(8);
    const auto app = indexed(clean, id, *file);
    if (!app) return std::nullopt;
    return app->entry;
}

ApplicationIndex& ApplicationIndex::shared() {
    // Never deleted. The index belongs to the thread of the first call, whose event loop must run
    // for install() to be reached.
    static XdgApplicationIndex* index =
        new XdgApplicationIndex(XdgApplicationIndex::defaultFolders(), Clock::system());
    return *index;
}

}  // namespace skimbolt
