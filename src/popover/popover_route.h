#pragma once

#include <QUrl>
#include <functional>
#include <variant>

#include "core/shortcut_item.h"

namespace skimbolt {

// The screen the popover shows. Lives only while the popover's view exists; equality only.
class PopoverRoute {
public:
    enum class Case { addPrefilled, edit, list, add, importList, exportFile, settings, feedback };

    // The add screen with a dropped file already chosen.
    static PopoverRoute addPrefilled(const QUrl& fileUrl);
    // The add screen editing a copy of the shortcut taken now.
    static PopoverRoute edit(const ShortcutItem& item);
    static PopoverRoute list() { return PopoverRoute(Case::list); }
    static PopoverRoute add() { return PopoverRoute(Case::add); }
    static PopoverRoute importList() { return PopoverRoute(Case::importList); }
    static PopoverRoute exportFile() { return PopoverRoute(Case::exportFile); }
    static PopoverRoute settings() { return PopoverRoute(Case::settings); }
    static PopoverRoute feedback() { return PopoverRoute(Case::feedback); }

    Case kind() const { return case_; }
    // The payloads; null for the other cases.
    const QUrl* url() const { return std::get_if<QUrl>(&payload_); }
    const ShortcutItem* item() const { return std::get_if<ShortcutItem>(&payload_); }

    // Same case and, for a case with a payload, equal payloads (every field of the item).
    bool operator==(const PopoverRoute& other) const;

private:
    explicit PopoverRoute(Case c) : case_(c) {}

    Case case_;
    std::variant<std::monostate, QUrl, ShortcutItem> payload_;
};

// A screen's two-way binding to the popover's route: it reads it and navigates by assigning.
struct PopoverRouteBinding {
    std::function<PopoverRoute()> get;
    std::function<void(const PopoverRoute&)> set;

    PopoverRoute value() const { return get ? get() : PopoverRoute::list(); }
    void assign(const PopoverRoute& route) const {
        if (set) set(route);
    }
};

}  // namespace skimbolt
