/*
 * Reads what an application shows and has selected from its accessibility tree, over a private
 * AT-SPI connection. open() ties a tree to the application element of one process; focusedWindow()
 * picks a window among that element's children, and the searches for the focused element and the
 * document start from it through find(). The chosen window and the folder found for a window are
 * kept for the tree's life, so a tree repeats its first answers to these and does not follow later
 * changes.
 */
#include "platform/linux/atspi_accessible_tree.h"

#include <QDir>
#include <QFileInfo>
#include <deque>

namespace skimbolt {

namespace {

const QString kSelection = QStringLiteral("org.a11y.atspi.Selection");
const QString kTable = QStringLiteral("org.a11y.atspi.Table");
const QString kDocument = QStringLiteral("org.a11y.atspi.Document");

// Takes text as a folder only when it is an absolute path to a directory that exists, so an
// ordinary window title gives nothing. " /home/ana/Docs/ " becomes "/home/ana/Docs" if that
// directory is there; "Docs" alone is refused because it would be resolved against this program's
// own working directory.
std::optional<QString> existingFolder(const QString& text) {
    const QString path = text.trimmed();
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) return std::nullopt;
    if (!QFileInfo(path).isDir()) return std::nullopt;
    return QDir::cleanPath(path);
}

// Qt keeps connection names for the whole process, so the number must be unique across threads;
// the atomic lets several workers open trees at once.
std::atomic<int> connectionCount{0};

}  // namespace

std::unique_ptr<AccessibleTree> AccessibleTree::open(pid_t pid) {
    return AtspiAccessibleTree::open(pid);
}

AtspiAccessibleTree::AtspiAccessibleTree(QString connectionName)
    : client_(std::move(connectionName), kCallTimeoutMs, true) {}

std::unique_ptr<AtspiAccessibleTree> AtspiAccessibleTree::open(pid_t pid) {
    // Each tree has a connection of its own, so workers never share one.
    const QString name =
        QStringLiteral("skimbolt-accessibility-tree-%1").arg(connectionCount.fetch_add(1));
    // The constructor is private, out of reach of std::make_unique, hence the plain new. When no
    // application is found below, the unique_ptr ends the tree and its client with it.
    std::unique_ptr<AtspiAccessibleTree> tree(new AtspiAccessibleTree(name));
    const auto app = tree->client_.application(pid);
    if (!app) return nullptr;
    tree->app_ = *app;
    return tree;
}

// Prefers the window marked active and falls back to the first one marked showing. The outer
// optional of window_ tells "not asked yet" from "asked, none found".
std::optional<AccessibleElement> AtspiAccessibleTree::focusedWindow() {
    if (window_) return *window_;
    std::optional<AccessibleElement> found, showing;
    if (const auto windows = client_.children(app_)) {
        for (const auto& w : *windows) {
            const auto s = client_.states(w);
            if (!s) continue;
            // Both states lie in the first 32-bit word: active is bit 1 (mask 2), showing is bit
            // 25.
            if (s->first & (1u << AtspiClient::kStateActive)) {
                found = w;
                break;
            }
            if (!showing && (s->first & (1u << AtspiClient::kStateShowing))) showing = w;
        }
    }
    // A toolkit may call its window inactive while our card holds the keyboard: then the
    // window on screen is the one in front.
    if (!found) found = showing;
    // A failed search is stored as well, so later calls return none without asking the application
    // again.
    window_ = found;
    return found;
}

// Walks breadth first, so of several matching elements the one nearest the window wins. The queue
// holds each element with its depth, the window being 0. Each visit can cost several blocking
// calls, which is why both depth and number of visits are bounded.
template <class Accept>
std::optional<AccessibleElement> AtspiAccessibleTree::find(const AccessibleElement& window,
                                                           Accept accept) {
    std::deque<std::pair<AccessibleElement, int>> queue{{window, 0}};
    int visited = 0;
    while (!queue.empty() && visited < kSearchNodes) {
        auto [element, depth] = queue.front();
        queue.pop_front();
        ++visited;
        // The test comes before the depth and menu checks: an element at depth 10, or a menu
        // itself, can still be accepted, but nothing below it is looked at.
        if (accept(element)) return element;
        if (depth >= kSearchDepth) continue;
        const auto r = client_.role(element);
        // Menus are built when opened and hold nothing a window shows.
        if (r == AtspiClient::kRoleMenuBar || r == AtspiClient::kRoleMenu) continue;
        if (const auto next = client_.children(element))
            for (const auto& child : *next) queue.emplace_back(child, depth + 1);
    }
    return std::nullopt;
}

std::optional<AccessibleElement> AtspiAccessibleTree::focusedElement() {
    const auto window = focusedWindow();
    if (!window) return std::nullopt;
    return find(*window, [this](const AccessibleElement& e) {
        return client_.hasState(e, AtspiClient::kStateFocused);
    });
}

std::optional<std::vector<AccessibleElement>> AtspiAccessibleTree::children(
    const AccessibleElement& e) {
    return client_.children(e);
}

std::optional<QString> AtspiAccessibleTree::role(const AccessibleElement& e) {
    return client_.roleName(e);
}

bool AtspiAccessibleTree::isSelected(const AccessibleElement& e) {
    return client_.hasState(e, AtspiClient::kStateSelected);
}

// Gives none both when the selection can't be read and when it is empty. Entries that fail to
// resolve are skipped, so the result may be shorter than the count; selectedChildCount() gives the
// full number.
std::optional<std::vector<AccessibleElement>> AtspiAccessibleTree::selectedChildren(
    const AccessibleElement& e) {
    const auto count = client_.intProperty(e, kSelection, QStringLiteral("NSelectedChildren"));
    if (!count || *count <= 0) return std::nullopt;
    std::vector<AccessibleElement> result;
    // The scan looks at a few entries only; a selection of thousands is not listed whole.
    for (int i = 0; i < std::min(*count, 8); ++i) {
        const auto reply = client_.call(e, kSelection, QStringLiteral("GetSelectedChild"), {i});
        if (!reply || reply->isEmpty()) continue;
        if (const auto child = AtspiClient::reference(reply->first())) result.push_back(*child);
    }
    if (result.empty()) return std::nullopt;
    return result;
}

// Unlike selectedChildren(), this tells an empty selection (0) from an element whose count can't
// be read (none). A negative count becomes 0.
std::optional<int> AtspiAccessibleTree::selectedChildCount(const AccessibleElement& e) {
    const auto count = client_.intProperty(e, kSelection, QStringLiteral("NSelectedChildren"));
    if (!count) return std::nullopt;
    return std::max(0, *count);
}

std::optional<int> AtspiAccessibleTree::selectedRowCount(const AccessibleElement& e) {
    const auto reply = client_.call(e, kTable, QStringLiteral("GetSelectedRows"));
    if (!reply || reply->isEmpty()) return std::nullopt;
    return int(AtspiClient::list<QList<int>>(reply->first()).size());
}

std::optional<std::vector<AccessibleElement>> AtspiAccessibleTree::selectedRows(
    const AccessibleElement& e) {
    const auto reply = client_.call(e, kTable, QStringLiteral("GetSelectedRows"));
    if (!reply || reply->isEmpty()) return std::nullopt;
    const auto rows = AtspiClient::list<QList<int>>(reply->first());
    if (rows.isEmpty()) return std::nullopt;
    // Without a readable column count the table is treated as having one column, so its first cell
    // is still tried.
    const int columns = client_.intProperty(e, kTable, QStringLiteral("NColumns")).value_or(1);
    std::vector<AccessibleElement> result;
    // At most 8 rows by 8 columns are tried, which bounds the calls at 64 cells plus their labels.
    // A row without any labelled cell among these adds nothing, so results don't line up with row
    // numbers.
    for (int row : rows.mid(0, 8)) {
        // A row stands as its first cell that carries a label (the name column).
        for (int column = 0; column < std::min(columns, 8); ++column) {
            const auto cell =
                client_.call(e, kTable, QStringLiteral("GetAccessibleAt"), {row, column});
            if (!cell || cell->isEmpty()) continue;
            const auto element = AtspiClient::reference(cell->first());
            if (!element) continue;
            const auto text = label(*element);
            if (text && !text->trimmed().isEmpty()) {
                result.push_back(*element);
                break;
            }
        }
    }
    if (result.empty()) return std::nullopt;
    return result;
}

// An empty name counts as missing, so the text is asked for then too.
std::optional<QString> AtspiAccessibleTree::label(const AccessibleElement& e) {
    // Toolkits name an item either by its accessible name or only by its text.
    if (auto name = client_.name(e); name && !name->isEmpty()) return name;
    return client_.text(e);
}

// Joins the element's label with the folder its window shows. When no folder is known, the folder
// passed on is empty and fileInFolder() decides what the label alone is worth.
std::optional<QUrl> AtspiAccessibleTree::fileURL(const AccessibleElement& e) {
    const auto text = label(e);
    if (!text || text->trimmed().isEmpty()) return std::nullopt;
    QString folder;
    if (const auto window = focusedWindow())
        if (const auto shown = shownFolder(*window)) folder = shown->toLocalFile();
    return fileInFolder(folder, *text);
}

// Tries the window title first, which costs one call, and searches the tree only when the title is
// not an existing folder.
std::optional<QUrl> AtspiAccessibleTree::shownFolder(const AccessibleElement& window) {
    if (const auto cached = folders_.find(window.path); cached != folders_.end())
        return cached.value();
    std::optional<QUrl> result;
    const auto title = client_.name(window);
    if (const auto folder = title ? existingFolder(*title) : std::nullopt) {
        result = QUrl::fromLocalFile(*folder);
    } else {
        // Otherwise the location field, where the window's folder path stands.
        std::optional<QString> path;
        find(window, [&](const AccessibleElement& e) {
            const auto r = client_.roleName(e);
            // A role that could not be read differs from both names too, so such an element is
            // passed over while the search goes on to its children.
            if (r != QLatin1String("text") && r != QLatin1String("entry")) return false;
            // A field whose text is not an existing folder leaves path empty, and the search moves
            // on to the next field; a filter box therefore does not end it.
            if (const auto t = client_.text(e)) path = existingFolder(*t);
            return path.has_value();
        });
        if (path) result = QUrl::fromLocalFile(*path);
    }
    // A window without a folder is stored too, so the costly search is not repeated for each file
    // asked about.
    folders_.insert(window.path, result);
    return result;
}

// Takes the first element that both offers the Document interface and has a non-empty DocURL.
// Asking for the interfaces first spares the attribute call on the other elements.
std::optional<QString> AtspiAccessibleTree::documentAddress() {
    const auto window = focusedWindow();
    if (!window) return std::nullopt;
    std::optional<QString> address;
    find(*window, [&](const AccessibleElement& e) {
        const auto names = client_.interfaces(e);
        if (!names || !names->contains(kDocument)) return false;
        const auto reply = client_.call(e, kDocument, QStringLiteral("GetAttributeValue"),
                                        {QStringLiteral("DocURL")});
        if (!reply || reply->isEmpty()) return false;
        const QString value = reply->first().toString();
        if (value.isEmpty()) return false;
        address = value;
        return true;
    });
    return address;
}

}  // namespace skimbolt
