/*
 * Stands in for the system's menu tree with two maps the test fills: menu bars by process and
 * nodes by path. An element carries only its path, so queries look the node up anew and see later
 * changes to the maps. Children must be added as nodes of their own to answer anything.
 */
#pragma once

#include <map>
#include <vector>

#include "platform/menu_access.h"

namespace skimbolt::testing {

// A made-up menu bar: bar items, the menus under them and their items, named by path.
class FakeMenuAccess : public MenuAccess {
public:
    struct Node {
        std::optional<QString> title;
        // Present but empty by default, which differs from the missing mark of an unknown path.
        std::optional<QString> mark = QString();
        std::optional<std::vector<AccessibleElement>> children;
        int pressResult = 0;
    };

    static AccessibleElement element(const QString& path) { return {QStringLiteral(":1.5"), path}; }

    // Adds a node and returns its element.
    AccessibleElement add(const QString& path, const Node& node) {
        nodes[path] = node;
        return element(path);
    }

    std::optional<std::vector<AccessibleElement>> menuBarItems(pid_t pid) override {
        const auto it = bars.find(pid);
        if (it == bars.end()) return std::nullopt;
        return it->second;
    }
    std::optional<std::vector<AccessibleElement>> menus(const AccessibleElement& e) override {
        return node(e).children;
    }
    std::optional<std::vector<AccessibleElement>> items(const AccessibleElement& e) override {
        return node(e).children;
    }
    std::optional<QString> title(const AccessibleElement& e) override { return node(e).title; }
    std::optional<QString> markChar(const AccessibleElement& e) override { return node(e).mark; }
    int press(const AccessibleElement& e) override {
        // Logged before the lookup, so failed presses count too.
        pressed.push_back(e);
        return node(e).pressResult;
    }

    std::map<pid_t, std::vector<AccessibleElement>> bars;
    std::map<QString, Node> nodes;
    std::vector<AccessibleElement> pressed;

private:
    Node node(const AccessibleElement& e) const {
        const auto it = nodes.find(e.path);
        // An unknown path behaves like a vanished element: no title, mark or children, and a press
        // returns -1.
        if (it == nodes.end()) return Node{std::nullopt, std::nullopt, std::nullopt, -1};
        return it->second;
    }
};

}  // namespace skimbolt::testing
