/*
 * Answers by hash lookup which installed application has a path or an id, or belongs to a window.
 * The constructor fills one table per kind of key with positions in the entry list, and every
 * lookup goes through first(), which turns a position back into an entry. forWindow asks the
 * tables in the order of strength that ApplicationEntry::match uses.
 */
#include "platform/application_index.h"

namespace skimbolt {

ApplicationCatalog::ApplicationCatalog(std::vector<IndexedApplication> applications)
    : applications_(std::move(applications)) {
    // The first entry of each key wins, as a search in folder order would find it.
    for (int i = 0; i < int(applications_.size()); ++i) {
        const ApplicationEntry& e = applications_[size_t(i)].entry;
        byPath_.insert(e.path, i);  // paths and ids are unique already
        byId_.insert(e.id, i);
        if (!e.startupWMClass.isEmpty()) {
            const QString named = ApplicationEntry::withoutProfile(e.startupWMClass);
            // QHash::insert replaces an existing value, so the check is what lets the earlier
            // entry keep the key.
            if (!byWindowClass_.contains(named.toCaseFolded()))
                byWindowClass_.insert(named.toCaseFolded(), i);
            if (!byWindowInstance_.contains(named)) byWindowInstance_.insert(named, i);
            // An entry with a StartupWMClass stays out of the id and program tables, because match
            // accepts it by that class alone.
            continue;
        }
        const QString lowerId = e.id.toLower();
        if (!lowerId.isEmpty() && !byLowerId_.contains(lowerId)) byLowerId_.insert(lowerId, i);
        const QString program = ApplicationEntry::programName(e.executable);
        if (!program.isEmpty() && !ApplicationEntry::isLauncherProgram(program) &&
            !byProgram_.contains(program))
            byProgram_.insert(program, i);
    }
}

const ApplicationEntry* ApplicationCatalog::first(const QHash<QString, int>& index,
                                                  const QString& key) const {
    // A window without a class, or an entry whose key is empty, must not match through the empty
    // string.
    if (key.isEmpty()) return nullptr;
    const auto it = index.constFind(key);
    // Points into the catalog's own list, so the result is valid only while the catalog lives.
    return it == index.constEnd() ? nullptr : &applications_[size_t(*it)].entry;
}

const ApplicationEntry* ApplicationCatalog::atPath(const QString& path) const {
    return first(byPath_, path);
}

const ApplicationEntry* ApplicationCatalog::withId(const QString& id) const {
    return first(byId_, id);
}

const ApplicationEntry* ApplicationCatalog::forWindow(const QString& wmClass,
                                                      const QString& wmInstance,
                                                      const QString& exe) const {
    // Of the two names a window gives, the earlier entry wins.
    const ApplicationEntry* byClass =
        first(byWindowClass_, ApplicationEntry::withoutProfile(wmClass).toCaseFolded());
    const ApplicationEntry* byInstance =
        first(byWindowInstance_, ApplicationEntry::withoutProfile(wmInstance));
    // Both pointers lead into the same vector, so the lower address is the earlier entry: if the
    // class names entry 5 and the instance entry 2, entry 2 is returned.
    if (byClass && byInstance)
        return byClass->path == byInstance->path || byClass < byInstance ? byClass : byInstance;
    if (byClass || byInstance) return byClass ? byClass : byInstance;
    if (const ApplicationEntry* entry = first(byLowerId_, wmClass.toLower())) return entry;
    // The program needs no launcher test here, since the constructor put no launcher into this
    // table.
    return first(byProgram_, ApplicationEntry::programName(exe));
}

}  // namespace skimbolt
