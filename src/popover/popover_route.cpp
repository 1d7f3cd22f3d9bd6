/*
 * Makes the routes that carry a payload, storing a copy so that a route never refers to the
 * caller's object, and compares routes.
 */
#include "popover/popover_route.h"

namespace skimbolt {

PopoverRoute PopoverRoute::addPrefilled(const QUrl& fileUrl) {
    PopoverRoute route(Case::addPrefilled);
    route.payload_ = fileUrl;
    return route;
}

PopoverRoute PopoverRoute::edit(const ShortcutItem& item) {
    PopoverRoute route(Case::edit);
    route.payload_ = item;
    return route;
}

bool PopoverRoute::operator==(const PopoverRoute& other) const {
    // Routes without a payload all hold monostate, which compares equal, so only the case tells
    // list from add.
    return case_ == other.case_ && payload_ == other.payload_;
}

}  // namespace skimbolt
