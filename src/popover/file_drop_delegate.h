#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "popover/popover_route.h"

class QMimeData;

namespace skimbolt {

// The popover's drop handling: only local files are taken, and a dropped file opens the add
// screen prefilled with the first of them.
class FileDropDelegate {
public:
    // `targeted` is the root's hint flag; `activate` brings the popover to the front.
    FileDropDelegate(std::function<void(bool)> targeted, PopoverRouteBinding route,
                     std::function<void()> activate);

    // The first local file of a drag (a folder counts); text and web addresses do not.
    static std::optional<QString> firstFilePath(const QMimeData* data);

    bool validateDrop(const QMimeData* data) const;
    void dropEntered();
    // Drops copy; nothing is moved.
    Qt::DropAction dropUpdated() const { return Qt::CopyAction; }
    void dropExited();
    // Takes the first file only; false when the drag held none.
    bool performDrop(const QMimeData* data);

private:
    std::function<void(bool)> targeted_;
    PopoverRouteBinding route_;
    std::function<void()> activate_;
};

}  // namespace skimbolt
