#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/clock.h"
#include "popover/popover_route.h"
#include "popover/target_search_service.h"

namespace skimbolt {

class FieldBox;
class ProgressSpinner;
class ResultList;
class ShortcutListViewModel;
class ThemedLabel;

// The import screen: finds export files by name, and makes the chosen one the whole
// configuration, then returns to the list.
class ImportInlineView : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kReturnAfter{1100};

    struct ImportState {
        enum class Kind { done, idle, failed };
        Kind kind = Kind::idle;
        int count = 0;    // done: the shortcuts after the import
        QString message;  // failed: what the screen says
        bool operator==(const ImportState&) const = default;
    };

    // `search` (taken over; a new service when null) and `clock` are for tests.
    ImportInlineView(ShortcutListViewModel* viewModel, PopoverRouteBinding route,
                     QWidget* parent = nullptr, TargetSearchService* search = nullptr,
                     Clock& clock = Clock::system());

    static QString unreadableText();
    static QString unsavedText();
    // "Imported 1 shortcut", "Imported 0 shortcuts", "Imported 12 shortcuts".
    static QString doneText(int count);
    // The results that are JSON files (any letter case of the extension), in order.
    static std::vector<SearchResult> exportFiles(const std::vector<SearchResult>& results);

    const ImportState& state() const { return state_; }
    TargetSearchService* search() const { return search_; }

    // A row's action: reads and decodes the file, then imports it on the next turn.
    void importFile(const QString& path);
    void showImportResult(bool success);

    FieldBox* searchField() const { return field_; }
    ResultList* list() const { return list_; }
    ThemedLabel* failureLabel() const { return failure_; }
    ThemedLabel* hintLabel() const { return hint_; }
    ThemedLabel* doneLabel() const { return doneText_; }
    ProgressSpinner* spinner() const { return spinner_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void queryChanged(const QString& text);
    void setStateAnimated(const ImportState& state);
    void refresh();

    QPointer<ShortcutListViewModel> viewModel_;
    PopoverRouteBinding route_;
    TargetSearchService* search_;
    Clock& clock_;
    ImportState state_;

    FieldBox* field_;
    ProgressSpinner* spinner_;
    ThemedLabel* failure_;
    ThemedLabel* hint_;
    QWidget* done_;
    ThemedLabel* doneText_;
    ResultList* list_;
};

}  // namespace skimbolt
