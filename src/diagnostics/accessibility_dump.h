#pragma once

#include <QString>
#include <memory>
#include <optional>

namespace skimbolt::selftest {

// One element of another application's accessibility tree, as the dump reads it. Every read
// may fail; a failed read is "none".
class DumpElement {
public:
    virtual ~DumpElement() = default;
    virtual std::optional<QString> role() = 0;
    virtual std::optional<int> selectedChildCount() = 0;  // none without a selection
    virtual std::optional<int> selectedRowCount() = 0;    // none unless it is a table
    // The last path component of the file it shows.
    virtual std::optional<QString> fileName() = 0;
    virtual int childCount() = 0;
    virtual std::shared_ptr<DumpElement> childAt(int index) = 0;
    virtual bool selected() = 0;
};

// The desktop's file manager, reached through the accessibility bus.
class FileManagerTree {
public:
    virtual ~FileManagerTree() = default;
    virtual bool running() = 0;
    virtual std::shared_ptr<DumpElement> focusedWindow() = 0;
    virtual std::shared_ptr<DumpElement> focusedElement() = 0;
};

// Writes the file manager's focused window into the debug log: the focused element's role,
// then the window's tree, depth first, six levels and six children per element at most.
void dumpFileManager(FileManagerTree& tree);
void dumpElement(DumpElement& element, int depth, const QString& label);

}  // namespace skimbolt::selftest
