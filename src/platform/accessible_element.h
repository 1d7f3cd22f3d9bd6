#pragma once

#include <QString>

namespace skimbolt {

// One element of another application's accessible user interface: a window, a menu, a list
// item, … named by its owner's bus name and its object path.
struct AccessibleElement {
    QString service;
    QString path;
    bool operator==(const AccessibleElement&) const = default;
};

}  // namespace skimbolt
