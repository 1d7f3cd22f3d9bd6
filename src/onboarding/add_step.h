#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>
#include <utility>
#include <vector>

#include "core/shortcut_item.h"
#include "popover/target_search_service.h"

class QAbstractButton;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace skimbolt {

class FieldBox;
class GradientButton;
class KeyRecorderView;
class KeyRecorderViewModel;
class ModifierStrip;
class ShortcutListViewModel;
class ShortcutWarningView;
class ThemedLabel;
struct OnboardingStepContext;

// Step 1: the user finds an application, folder or file, names it, records a combination and
// adds it; each shortcut is saved and its hot key registered at once. A row counts towards
// three shortcuts and the shortcuts so far are listed under it. Going on never depends on it.
class AddStep : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGoal = 3;

    // `search` is taken over.
    AddStep(ShortcutListViewModel* viewModel, TargetSearchService* search, Clock& clock,
            QWidget* parent = nullptr);

    // The shortcuts counted towards the goal: all of them, at most 3.
    static int done(size_t shortcuts) { return int(std::min<size_t>(shortcuts, kGoal)); }
    // "0 of 3" … "2 of 3", then "3 of 3 ✓".
    static QString countText(int done);

    const std::optional<SearchResult>& chosen() const { return chosen_; }
    TargetSearchService* search() const { return search_; }
    KeyRecorderViewModel* recorder() const { return recorder_; }
    FieldBox* searchField() const { return searchField_; }
    QScrollArea* resultsList() const { return results_; }
    QList<QAbstractButton*> resultButtons() const { return resultButtons_; }
    QWidget* chosenRow() const { return chosenRow_; }
    QLineEdit* nameField() const { return nameField_; }
    QAbstractButton* clearButton() const { return clear_; }
    QWidget* keyCard() const { return keyCard_; }
    ModifierStrip* strip() const { return strip_; }
    KeyRecorderView* recorderView() const { return recorderView_; }
    ShortcutWarningView* warning() const { return warning_; }
    GradientButton* addButton() const { return add_; }
    ThemedLabel* count() const { return count_; }
    QWidget* progressCapsules() const { return capsules_; }
    QWidget* shortcutsList() const { return list_; }
    ThemedLabel* shortcutsTitle() const { return listTitle_; }
    int shortcutRows() const;
    QWidget* shortcutRow(int index) const { return rows_.at(size_t(index)).second; }

    void searchQueryChanged(const QString& query);
    void chooseResult(const SearchResult& result);
    void clearChosen();
    void saveChosenShortcut();

protected:
    void showEvent(QShowEvent* event) override;
    // Down, Up and Return in the search field choose and pick a result.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildResults();
    // Brings the list up to the view model's: only rows whose shortcut is new or changed are
    // made, so an Add among a thousand shortcuts makes one.
    void refreshShortcuts();
    QWidget* makeShortcutRow(const ShortcutItem& shortcut);
    void refreshPhase();
    void refreshAdd();
    void refreshProgress();

    QPointer<ShortcutListViewModel> viewModel_;
    TargetSearchService* search_;
    KeyRecorderViewModel* recorder_;
    std::optional<SearchResult> chosen_;

    FieldBox* searchField_;
    QScrollArea* results_;
    QWidget* resultsContent_;
    QVBoxLayout* resultsColumn_;
    QList<QAbstractButton*> resultButtons_;
    QWidget* binding_;
    QWidget* chosenRow_;
    QWidget* chosenIconHolder_;
    QWidget* chosenIcon_ = nullptr;
    QLineEdit* nameField_;
    QAbstractButton* clear_;
    QWidget* keyCard_;
    ModifierStrip* strip_;
    KeyRecorderView* recorderView_;
    ShortcutWarningView* warning_;
    GradientButton* add_;
    QWidget* capsules_;
    ThemedLabel* count_;
    QWidget* divider_;
    QWidget* list_;
    ThemedLabel* listTitle_;
    QScrollArea* listScroll_;
    QVBoxLayout* listColumn_;
    // The rows in the list's order, with the shortcut each shows.
    std::vector<std::pair<ShortcutItem, QWidget*>> rows_;
};

}  // namespace skimbolt
