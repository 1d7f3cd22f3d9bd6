#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <optional>

#include "core/shortcut_item.h"
#include "popover/popover_route.h"
#include "popover/target_search_service.h"

class QAbstractButton;
class QStackedWidget;

namespace skimbolt {

class FieldBox;
class GradientButton;
class KeyRecorderView;
class KeyRecorderViewModel;
class ProgressSpinner;
class ResultList;
class SegmentedPicker;
class ShortcutWarningView;
class ShortcutListViewModel;
class ThemedLabel;

// The add and edit screen: find an application, file or folder by name (or take a dropped
// file, or the edited shortcut's target), name it, record its key, save; or delete the edited
// shortcut. Leaves itself by setting the route to the list.
class AddShortcutInlineView : public QWidget {
    Q_OBJECT
public:
    struct ChosenTarget {
        QUrl url;
        QString name;
        std::optional<SearchResult> result;  // when picked from the search
    };

    // `search` (taken over; a new service when null) is for tests.
    AddShortcutInlineView(ShortcutListViewModel* viewModel, std::optional<ShortcutItem> editing,
                          std::optional<QUrl> prefill, PopoverRouteBinding route,
                          QWidget* parent = nullptr, TargetSearchService* search = nullptr);

    const std::optional<ShortcutItem>& editing() const { return editing_; }
    const std::optional<QUrl>& prefill() const { return prefill_; }
    KeyRecorderViewModel* recorder() const { return recorder_; }
    TargetSearchService* search() const { return search_; }
    const std::optional<ChosenTarget>& chosen() const { return chosen_; }
    QString name() const;
    QString queryText() const;
    SearchScope scope() const { return scope_; }

    // One word for a result's kind.
    static QString kindCaption(ShortcutItem::TargetType kind);
    // "Example: press Ctrl + Alt + G", or "Press <combination> anywhere to jump here".
    static QString hint(const std::optional<KeyCombo>& combo);
    static QString placeholder(SearchScope scope);
    // The name a file manager shows for a dropped file: a launcher's own name, else the
    // file's.
    static QString displayName(const QString& path);

    // Fills the form from the edited shortcut or the dropped file; runs each time it is shown.
    void prefillOnAppear();
    void pickResult(const SearchResult& result);
    // "Choose a different target": back to the search as it was left.
    void chooseDifferentTarget();
    void saveShortcut();
    void deleteEditedShortcut();

    SegmentedPicker* scopePicker() const { return scopePicker_; }
    FieldBox* searchField() const { return searchField_; }
    ProgressSpinner* spinner() const { return spinner_; }
    ResultList* list() const { return list_; }
    ThemedLabel* noMatchesLabel() const { return noMatches_; }
    QAbstractButton* importLink() const { return importLink_; }
    QWidget* searchPage() const { return searchPage_; }
    QWidget* targetPage() const { return targetPage_; }
    ThemedLabel* cardName() const { return cardName_; }
    ThemedLabel* cardPath() const { return cardPath_; }
    QAbstractButton* changeTargetButton() const { return changeTarget_; }
    FieldBox* nameField() const { return nameField_; }
    KeyRecorderView* recorderView() const { return recorderView_; }
    ThemedLabel* hintLabel() const { return hint_; }
    QWidget* warning() const;
    ThemedLabel* warningLabel() const;
    QAbstractButton* deleteButton() const { return delete_; }
    GradientButton* saveButton() const { return save_; }

protected:
    void showEvent(QShowEvent* event) override;
    // Down, Up and Return in the search field choose and pick a result.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeSearchPage();
    QWidget* makeTargetPage();
    void setChosen(std::optional<ChosenTarget> chosen);
    void refreshSearch();
    void refreshKey();
    void refreshSave();

    QPointer<ShortcutListViewModel> viewModel_;
    std::optional<ShortcutItem> editing_;
    std::optional<QUrl> prefill_;
    PopoverRouteBinding route_;
    TargetSearchService* search_;
    KeyRecorderViewModel* recorder_;
    SearchScope scope_ = SearchScope::apps;
    std::optional<ChosenTarget> chosen_;

    QStackedWidget* pages_;
    QWidget* searchPage_;
    SegmentedPicker* scopePicker_;
    FieldBox* searchField_;
    ProgressSpinner* spinner_;
    ResultList* list_;
    ThemedLabel* noMatches_;
    QAbstractButton* importLink_;

    QWidget* targetPage_;
    QWidget* card_;
    ThemedLabel* cardName_;
    ThemedLabel* cardPath_;
    QAbstractButton* changeTarget_ = nullptr;
    FieldBox* nameField_;
    // The field that had the focus when recording began.
    QPointer<QWidget> focusBeforeRecording_;
    KeyRecorderView* recorderView_;
    ThemedLabel* hint_;
    ShortcutWarningView* warning_;
    QAbstractButton* delete_ = nullptr;
    GradientButton* save_;
};

}  // namespace skimbolt
