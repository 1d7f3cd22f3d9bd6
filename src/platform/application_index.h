#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "platform/application_entry.h"

namespace skimbolt {

// One installed application as the index holds it.
struct IndexedApplication {
    ApplicationEntry entry;
    // Offered to the user: Type=Application with a name, neither NoDisplay nor Hidden.
    bool listed = false;
    // The name in the form searches compare (MetadataSearch::fold).
    QString foldedName;
};

// The installed applications as the index read them at one moment. It never changes once made,
// so any thread may keep and read it.
class ApplicationCatalog {
public:
    explicit ApplicationCatalog(std::vector<IndexedApplication> applications = {});

    // In the order of the application folders, one per desktop-file id (the first folder's).
    const std::vector<IndexedApplication>& applications() const { return applications_; }
    const ApplicationEntry* atPath(const QString& path) const;
    const ApplicationEntry* withId(const QString& id) const;
    // The entry a window names most strongly (ApplicationEntry::match: StartupWMClass naming
    // its class without case or its instance exactly, a profile's "(<folder>)" left out); the
    // first one of equal strength.
    const ApplicationEntry* forWindow(const QString& wmClass, const QString& wmInstance,
                                      const QString& exe) const;

private:
    const ApplicationEntry* first(const QHash<QString, int>& index, const QString& key) const;

    std::vector<IndexedApplication> applications_;
    // StartupWMClass as a class names it (case-folded) and as an instance does (exactly).
    QHash<QString, int> byPath_, byId_, byWindowClass_, byWindowInstance_, byLowerId_, byProgram_;
};

// The desktop entries of the installed applications, read off the main thread at start and
// again only when an applications folder changes. The opener, the running applications, the
// focus history, the target search and the voice index all read this one index.
class ApplicationIndex : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ApplicationIndex() override = default;

    // The latest catalog; the first call waits while the first reading is under way. Any
    // thread.
    virtual std::shared_ptr<const ApplicationCatalog> catalog() const = 0;

    // The entry in a desktop file: the catalog's, else (for a file outside the application
    // folders) read from the file. Nothing when it is no desktop entry of an application.
    virtual std::optional<ApplicationEntry> entryAtPath(const QString& path) const = 0;

    // The desktop's index, reading $XDG_DATA_HOME and $XDG_DATA_DIRS; made on first use.
    static ApplicationIndex& shared();

Q_SIGNALS:
    // A new catalog is in place. Sent on the thread the index lives on.
    void changed();
};

}  // namespace skimbolt
