#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QUrl>
#include <functional>
#include <optional>

namespace skimbolt {

// Copies the front window's selection to the clipboard (Ctrl+C) and reads the file it offers,
// then gives the clipboard back what it held before. Main thread; the answer comes later, and
// the main thread never waits on the clipboard's owner meanwhile.
class SelectionCopier {
public:
    using Done = std::function<void(std::optional<QUrl> file)>;

    virtual ~SelectionCopier() = default;
    // Only while the process `pid` owns the active window; `done` gets the first existing
    // local file copied, or none when nothing usable arrived in time.
    virtual void copyFile(pid_t pid, Done done) = 0;

    static SelectionCopier& shared();

    // The first existing local file in a clipboard's "text/uri-list" (comment lines and
    // GNOME's leading "copy"/"cut" line skipped).
    static std::optional<QUrl> firstLocalFile(const QByteArray& uriList);
};

}  // namespace skimbolt
