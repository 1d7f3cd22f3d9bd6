/*
 * Builds the popover screen that adds a shortcut or edits an existing one, and turns the user's
 * input into a change of the shortcut list. Two stacked pages share one piece of state, the chosen
 * target: without one the search page shows, with one the target page shows its card, name field
 * and key recorder. A search result, a prefilled file or the edited record ends up in setChosen,
 * which switches the page. The search service and the recorder report changes by signal, and the
 * refresh methods then read the current state again. Saving and deleting go through the list's
 * view model and lead back to the list.
 */
#include "popover/add_shortcut_inline_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/key_recorder_view_model.h"
#include "core/shortcut_list_view_model.h"
#include "platform/application_entry.h"
#include "popover/key_recorder_view.h"
#include "popover/popover_header.h"
#include "popover/result_list.h"
#include "popover/result_row.h"
#include "popover/shortcut_warning_view.h"
#include "popover/target_icon_view.h"
#include "ui/capsule_button.h"
#include "ui/drawing.h"
#include "ui/field_box.h"
#include "ui/glyph.h"
#include "ui/glyph_view.h"
#include "ui/gradient_button.h"
#include "ui/hover_row_style.h"
#include "ui/labeled_section.h"
#include "ui/progress_spinner.h"
#include "ui/segmented_picker.h"
#include "ui/surface_box.h"
#include "ui/symbol_button.h"
#include "ui/system_colors.h"
#include "ui/themed_label.h"

namespace skimbolt {

namespace {

// A plain button of a symbol and a title side by side, 6 apart.
class GlyphTextButton : public QAbstractButton {
public:
    // The title is kept as the button's own text, so sizeHint and paintEvent both read it from
    // there.
    GlyphTextButton(const QString& symbol, const QString& title, QWidget* parent)
        : QAbstractButton(parent), symbol_(symbol) {
        setText(title);
        setFont(uiFont(12, QFont::Medium));
        setCursor(Qt::PointingHandCursor);
        // Without a focus policy a click on the button leaves the keyboard focus where it was, for
        // instance in the search field.
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // Must add up the same parts as paintEvent lays out: the symbol's side, the gap of 6 and the
    // text. The sum is rounded up and gets one pixel more, so fractional text widths are not cut
    // off. With a side of 14.4 and a text 100.2 wide, 120.6 becomes 121 and then 122, which leaves
    // the text 101.6.
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        return QSize(int(std::ceil(Glyph::sideFor(12) + 6 + metrics.horizontalAdvance(text()))) + 1,
                     int(std::ceil(metrics.height())) + 4);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const QColor ink = themeFor(this).textSecondary;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // There is no style drawing behind this button, so the fainter symbol and title are what
        // shows that it is held down.
        painter.setOpacity(isDown() ? 0.6 : 1.0);
        const qreal side = Glyph::sideFor(12);
        Glyph::paint(painter, QRectF(0, (height() - side) / 2, side, side), symbol_, ink);
        painter.setFont(font());
        painter.setPen(ink);
        painter.drawText(QRectF(side + 6, 0, width() - side - 6, height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    }

private:
    QString symbol_;
};

// The chosen target's card: a rounded surface behind its row.
class Card : public QWidget {
public:
    explicit Card(QWidget* parent) : QWidget(parent) {
        // The card takes the width it is offered but keeps the height of its row; spare height on
        // the page goes to the stretch below instead.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        fillRounded(painter, QRectF(rect()), 10, themeFor(this).surface);
    }
};

// The record whose icon the card shows.
ShortcutItem iconTarget(const AddShortcutInlineView::ChosenTarget& chosen,
                        const std::optional<ShortcutItem>& editing) {
    // When editing, the stored record wins over the chosen target, so its type is taken as saved
    // and not detected again.
    if (editing) return *editing;  // a browser tab shows its browser's icon
    ShortcutItem target;
    target.targetPath = chosen.url.toLocalFile();
    // A search result already knows its kind. A prefilled file comes without a result, so its type
    // is detected from the path.
    target.targetType =
        chosen.result ? chosen.result->kind : ShortcutItem::detect(target.targetPath);
    return target;
}

}  // namespace

// The pages are built before the signals are connected and the refresh methods run, because those
// use the list, spinner, hint, warning and Save button without checking them for null. The prefill
// and the edited record are merely stored here; prefillOnAppear applies them when the screen is
// shown.
AddShortcutInlineView::AddShortcutInlineView(ShortcutListViewModel* viewModel,
                                             std::optional<ShortcutItem> editing,
                                             std::optional<QUrl> prefill, PopoverRouteBinding route,
                                             QWidget* parent, TargetSearchService* search)
    : QWidget(parent),
      viewModel_(viewModel),
      editing_(std::move(editing)),
      prefill_(std::move(prefill)),
      route_(std::move(route)),
      search_(search ? search : new TargetSearchService(this)),
      recorder_(new KeyRecorderViewModel(this)) {
    // Takes over a service passed in by the caller as well: from here on it is destroyed together
    // with this view.
    search_->setParent(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new PopoverHeader(editing_ ? tr("Edit shortcut") : tr("Add shortcut"), true,
                                        PopoverRoute::list(), route_, nullptr, this));
    pages_ = new QStackedWidget(this);
    searchPage_ = makeSearchPage();
    targetPage_ = makeTargetPage();
    pages_->addWidget(searchPage_);
    pages_->addWidget(targetPage_);
    column->addWidget(pages_, 1);

    // The rows are replaced first, then the spinner and the "No matches" line are decided from the
    // same results.
    connect(search_, &TargetSearchService::resultsChanged, this, [this] {
        list_->setResults(search_->results());
        refreshSearch();
    });
    connect(search_, &TargetSearchService::isSearchingChanged, this,
            &AddShortcutInlineView::refreshSearch);
    connect(recorder_, &KeyRecorderViewModel::currentComboChanged, this,
            &AddShortcutInlineView::refreshKey);
    // While keys are recorded they go to the recorder alone: no caret blinks in a field, and the
    // field that had it gets it back afterwards.
    connect(recorder_, &KeyRecorderViewModel::isRecordingChanged, this, [this] {
        if (recorder_->isRecording()) {
            QWidget* focused = QApplication::focusWidget();
            // A focused widget outside this view is left alone: nothing is remembered, so nothing
            // gets the focus back when the recording ends.
            focusBeforeRecording_ = focused && isAncestorOf(focused) ? focused : nullptr;
            if (focusBeforeRecording_) focusBeforeRecording_->clearFocus();
        } else if (focusBeforeRecording_) {
            focusBeforeRecording_->setFocus(Qt::OtherFocusReason);
            focusBeforeRecording_ = nullptr;
        }
    });
    refreshSearch();
    refreshKey();
    // Starts on the search page and, as the name is still empty, with Save disabled. This comes
    // last because it touches widgets of both pages.
    setChosen(std::nullopt);
}

// The callbacks set up here use members that are assigned further down, such as the search field
// in the picker's handler. That holds because they run on later input, not while the page is being
// built.
QWidget* AddShortcutInlineView::makeSearchPage() {
    auto* page = new QWidget(this);
    auto* body = new QVBoxLayout(page);
    body->setContentsMargins(14, 14, 14, 14);
    body->setSpacing(10);

    scopePicker_ = new SegmentedPicker({tr("Apps"), tr("Files & Folders")}, page);
    body->addWidget(scopePicker_);
    connect(scopePicker_, &SegmentedPicker::selectedChanged, this, [this](int index) {
        const SearchScope picked = index == 0 ? SearchScope::apps : SearchScope::everything;
        // A click on the segment already chosen changes nothing and searches nothing.
        if (picked == scope_) return;
        // The new scope is stored before the placeholder and the search read it; the text already
        // typed is searched again in that scope.
        scope_ = picked;
        searchField_->setPlaceholder(placeholder(scope_));
        search_->search(queryText(), scope_);
    });

    searchField_ = new FieldBox(placeholder(scope_), page);
    searchField_->row()->insertWidget(
        0, new GlyphView(QStringLiteral("magnifyingglass"), 12,
                         ThemedLabel::role(&Theme::textSecondary), searchField_));
    spinner_ = new ProgressSpinner(11, Clock::system(), searchField_);
    searchField_->row()->addWidget(spinner_);
    body->addWidget(searchField_);
    // Lets eventFilter see key presses before the field does, so that result rows can be chosen
    // while the caret stays in the text.
    searchField_->edit()->installEventFilter(this);
    connect(searchField_->edit(), &QLineEdit::textChanged, this, [this](const QString& text) {
        search_->search(text, scope_);
        // Whether "No matches" shows also depends on the typed text, so it is worked out here too
        // and does not wait for the service to report a change.
        refreshSearch();
    });

    list_ = new ResultList(
        tr("No matches"), 26, Qt::ElideRight,
        [](const SearchResult& result) { return kindCaption(result.kind); },
        [this](const SearchResult& result) { pickResult(result); }, page);
    noMatches_ = list_->emptyLine();
    body->addWidget(list_);
    body->addWidget(new Hairline(page));

    importLink_ = new GlyphTextButton(QStringLiteral("square.and.arrow.down"),
                                      tr("Import a shortcut list…"), page);
    connect(importLink_, &QAbstractButton::clicked, this,
            [this] { route_.assign(PopoverRoute::importList()); });
    body->addWidget(importLink_, 0, Qt::AlignHCenter);
    body->addStretch(1);
    return page;
}

// Built once for both uses, with the differences fixed by whether a record is being edited: a new
// shortcut gets the button for another target, an edited one gets Delete. The card's icon is
// missing here, as setChosen inserts it in front of the text.
QWidget* AddShortcutInlineView::makeTargetPage() {
    auto* page = new QWidget(this);
    auto* body = new QVBoxLayout(page);
    body->setContentsMargins(14, 14, 14, 14);
    body->setSpacing(14);

    card_ = new Card(page);
    auto* cardRow = new QHBoxLayout(card_);
    cardRow->setContentsMargins(10, 10, 10, 10);
    cardRow->setSpacing(10);
    auto* cardText = new QVBoxLayout;
    cardText->setSpacing(1);
    cardName_ = new ThemedLabel(QString(), uiFont(13, QFont::DemiBold),
                                ThemedLabel::role(&Theme::textPrimary), card_);
    cardName_->setElideMode(Qt::ElideRight);
    cardPath_ =
        new ThemedLabel(QString(), uiFont(10), ThemedLabel::role(&Theme::textSecondary), card_);
    cardPath_->setElideMode(Qt::ElideMiddle);
    cardText->addWidget(cardName_);
    cardText->addWidget(cardPath_);
    cardRow->addLayout(cardText, 1);
    // An edited shortcut keeps its target: saveShortcut changes the name and the key of the record
    // and nothing else, so no button to replace the target is offered.
    if (!editing_) {
        changeTarget_ = new SymbolButton(
            QStringLiteral("arrow.left.arrow.right"), 11, ThemedLabel::role(&Theme::textSecondary),
            [this] { chooseDifferentTarget(); }, card_);
        changeTarget_->setToolTip(tr("Choose a different target"));
        cardRow->addWidget(changeTarget_, 0, Qt::AlignVCenter);
    }
    body->addWidget(card_);

    nameField_ = new FieldBox(tr("Shortcut name"), page);
    // refreshSave uses the Save button, which is created at the end of this method, so the name
    // must not be set before then.
    connect(nameField_->edit(), &QLineEdit::textChanged, this, &AddShortcutInlineView::refreshSave);
    body->addWidget(new LabeledSection(tr("Name"), nameField_, page));

    auto* key = new QWidget(page);
    auto* keyColumn = new QVBoxLayout(key);
    keyColumn->setContentsMargins(0, 0, 0, 0);
    keyColumn->setSpacing(6);
    recorderView_ = new KeyRecorderView(recorder_, key);
    keyColumn->addWidget(recorderView_);
    hint_ =
        new ThemedLabel(QString(), captionFont(), ThemedLabel::role(&Theme::textSecondary), key);
    hint_->setWordWrap(true);
    keyColumn->addWidget(hint_);
    warning_ = new ShortcutWarningView(recorder_, key);
    keyColumn->addWidget(warning_);
    body->addWidget(new LabeledSection(tr("Keyboard shortcut"), key, page));
    body->addStretch(1);

    auto* buttons = new QHBoxLayout;
    if (editing_) {
        delete_ = new CapsuleButton(tr("Delete"), uiFont(13), ThemedLabel::fixed(systemRed()),
                                    nullptr, QMarginsF(), page);
        connect(delete_, &QAbstractButton::clicked, this,
                &AddShortcutInlineView::deleteEditedShortcut);
        buttons->addWidget(delete_);
    }
    buttons->addStretch(1);
    save_ = new GradientButton(
        tr("Save"), std::nullopt, [this] { saveShortcut(); }, page);
    buttons->addWidget(save_);
    body->addLayout(buttons);
    return page;
}

QString AddShortcutInlineView::name() const {
    return nameField_->text();
}

QString AddShortcutInlineView::queryText() const {
    return searchField_->text();
}

// File is the fallback: its case leaves the switch and shares the final return, which also gives a
// caption to a value that has no case of its own.
QString AddShortcutInlineView::kindCaption(ShortcutItem::TargetType kind) {
    switch (kind) {
        case ShortcutItem::TargetType::application:
            return QStringLiteral("Application");
        case ShortcutItem::TargetType::folder:
            return QStringLiteral("Folder");
        case ShortcutItem::TargetType::browserTab:
            return QStringLiteral("Tab");
        case ShortcutItem::TargetType::file:
            break;
    }
    return QStringLiteral("File");
}

// Without a key the hint shows an example to press; with one it names that key in its long form
// and tells what it will do.
QString AddShortcutInlineView::hint(const std::optional<KeyCombo>& combo) {
    if (!combo) return QStringLiteral("Example: press Ctrl + Alt + G");
    return QStringLiteral("Press ") + combo->longDisplayString() +
           QStringLiteral(" anywhere to jump here");
}

QString AddShortcutInlineView::placeholder(SearchScope scope) {
    return scope == SearchScope::apps ? QStringLiteral("Search applications…")
                                      : QStringLiteral("Search files and folders…");
}

// Gives the name that is first suggested for a prefilled target. A desktop entry gives the name
// written in it, or its file name when that is empty. A path ending in a slash has no file name,
// so "/home/" is returned whole, while "/home/notes.txt" gives "notes.txt".
QString AddShortcutInlineView::displayName(const QString& path) {
    const QFileInfo info(path);
    if (info.suffix() == QLatin1String("desktop")) {
        const QString name = ApplicationEntry::nameInFile(path);
        if (!name.isEmpty()) return name;
    }
    return info.fileName().isEmpty() ? path : info.fileName();
}

void AddShortcutInlineView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Runs before the page is tested below, since a prefill or an edited record switches to the
    // target page and the search field must not take the focus then.
    prefillOnAppear();
    // Typing starts the search at once, whichever way the screen came up.
    if (pages_->currentWidget() == searchPage_)
        searchField_->edit()->setFocus(Qt::OtherFocusReason);
}

bool AddShortcutInlineView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == searchField_->edit() && event->type() == QEvent::KeyPress) {
        // The rows are collected anew for each key press, because the results may have been
        // replaced since the last one. A key that chose or moved among rows is reported as handled
        // and does not reach the field.
        QList<HoverRowButton*> rows;
        for (ResultRow* row : list_->rows()) rows.append(row);
        if (chooseRowByKey(static_cast<QKeyEvent*>(event), rows, list_)) return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Runs on each show event, so it has to cope with being repeated. An edited record is loaded again
// each time, which puts its stored name and key back into the fields. A prefill is applied just
// while nothing is chosen, so it does not replace a target the user has picked.
void AddShortcutInlineView::prefillOnAppear() {
    recorder_->setShortcutListViewModel(viewModel_);
    if (editing_) {
        // The list and the edited record's id are given to the recorder before the key, so that a
        // refresh set off by the key change already finds them.
        recorder_->setEditingItemId(editing_->id);
        recorder_->setCurrentCombo(editing_->keyCombo);
        nameField_->edit()->setText(editing_->name);
        // A browser tab's target is its address, not a file.
        const QUrl url = editing_->targetType == ShortcutItem::TargetType::browserTab
                             ? QUrl(editing_->targetPath)
                             : QUrl::fromLocalFile(editing_->targetPath);
        setChosen(ChosenTarget{url, editing_->name, std::nullopt});
    } else if (prefill_ && !chosen_) {
        const QString shown = displayName(prefill_->toLocalFile());
        setChosen(ChosenTarget{*prefill_, shown, std::nullopt});
        nameField_->edit()->setText(shown);
    }
}

// The result is kept with the choice, so that the card takes the kind from it without detecting
// it. The result's name replaces whatever the name field held, also when the user had typed
// another name for an earlier target.
void AddShortcutInlineView::pickResult(const SearchResult& result) {
    setChosen(ChosenTarget{result.url, result.name, result});
    nameField_->edit()->setText(result.name);
}

// Drops the target and nothing else: the name and the recorded key stay in their fields. The next
// pick overwrites the name but leaves the key.
void AddShortcutInlineView::chooseDifferentTarget() {
    setChosen(std::nullopt);
}

// The one place that changes the chosen target, so that the card, the visible page and the Save
// button follow it. Clearing leaves the card's old content as it is, because its page is then
// hidden; the next target fills it again.
void AddShortcutInlineView::setChosen(std::optional<ChosenTarget> chosen) {
    chosen_ = std::move(chosen);
    // The cast relies on makeTargetPage having given the card a horizontal layout. On the first
    // call with a target the first item is the text column, a layout without a widget, so nothing
    // is removed; later it is the previous icon.
    if (chosen_) {
        // The icon belongs to the target: made anew for each one.
        auto* row = static_cast<QHBoxLayout*>(card_->layout());
        if (QLayoutItem* first = row->itemAt(0); first && first->widget())
            if (auto* old = qobject_cast<TargetIconView*>(first->widget())) {
                row->removeWidget(old);
                // Removing a widget from the layout does not destroy it. It is deleted once
                // control is back in the event loop, so code still running on it can finish.
                old->deleteLater();
            }
        row->insertWidget(0, new TargetIconView(iconTarget(*chosen_, editing_), 34, card_), 0,
                          Qt::AlignVCenter);
        cardName_->setText(chosen_->name);
        const ShortcutItem target = iconTarget(*chosen_, editing_);
        // An application's launcher file means nothing to its user: the card says what the
        // search list says. A tab shows its address, a file or folder where it lies.
        if (target.targetType == ShortcutItem::TargetType::browserTab)
            cardPath_->setText(target.targetPath);
        else if (target.targetType == ShortcutItem::TargetType::application)
            cardPath_->setText(kindCaption(target.targetType));
        else
            cardPath_->setText(chosen_->url.toLocalFile());
    }
    pages_->setCurrentWidget(chosen_ ? targetPage_ : searchPage_);
    refreshSave();
}

// Checks the key, then writes to the list, then leaves the screen. A refused key ends it before
// anything is changed: the message appears by the recorder and the user stays here with the input
// kept.
void AddShortcutInlineView::saveShortcut() {
    if (!viewModel_ || name().isEmpty()) return;
    // The key was checked when pressed; another shortcut may have taken it since.
    if (const auto& combo = recorder_->currentCombo()) {
        // The edited record's id goes along so that its own entry in the list can be told apart
        // from the others; a new shortcut has none. Without a recorded key the check is skipped
        // and the shortcut is saved without one.
        const auto decision = KeyRecorderViewModel::decide(
            combo->keyCode, combo->modifiers, &viewModel_->shortcuts(),
            editing_ ? std::optional<QUuid>(editing_->id) : std::nullopt);
        if (decision.kind == KeyRecorderViewModel::Decision::Kind::refuse) {
            recorder_->setConflictMessage(decision.message);
            return;
        }
    }
    if (editing_) {
        // Works on a copy of the record, so the id, the target and the other fields go back to the
        // list unchanged and the view model can match it.
        ShortcutItem changed = *editing_;
        changed.name = name();
        changed.keyCombo = recorder_->currentCombo();
        viewModel_->updateShortcut(changed);
    } else if (chosen_) {
        const QUrl url = chosen_->result ? chosen_->result->url : chosen_->url;
        // Named and keyed before it is shown or saved: no half-made shortcut in between.
        viewModel_->addShortcut(url.toLocalFile(), [&](ShortcutItem& added) {
            if (chosen_->result)
                added.name = name().isEmpty() ? chosen_->result->name : name();
            else
                added.name = name();
            added.keyCombo = recorder_->currentCombo();
        });
    }
    route_.assign(PopoverRoute::list());
}

void AddShortcutInlineView::deleteEditedShortcut() {
    if (editing_ && viewModel_) {
        std::vector<ShortcutItem> kept;
        // The remaining shortcuts are copied in their present order, with the edited one found by
        // its id, since names need not be unique. The shorter list is set first and then stored,
        // so that what is stored is the list without it.
        for (const ShortcutItem& item : viewModel_->shortcuts())
            if (item.id != editing_->id) kept.push_back(item);
        viewModel_->setShortcuts(std::move(kept));
        viewModel_->persistShortcuts();
    }
    route_.assign(PopoverRoute::list());
}

// The spinner and the "No matches" line exclude each other. With "abc" typed and no results, the
// spinner shows while the search runs and the line shows once it has ended; with an empty field
// the line stays hidden.
void AddShortcutInlineView::refreshSearch() {
    spinner_->setVisible(search_->isSearching());
    list_->setEmptyLineShown(search_->results().empty() && !queryText().isEmpty() &&
                             !search_->isSearching());
}

QWidget* AddShortcutInlineView::warning() const {
    return warning_;
}

ThemedLabel* AddShortcutInlineView::warningLabel() const {
    return warning_->label();
}

void AddShortcutInlineView::refreshKey() {
    const auto& combo = recorder_->currentCombo();
    hint_->setText(hint(combo));
    // The edited shortcut and the list's hide settings may have changed since the last key.
    warning_->refresh();
}

// Called on name changes and by setChosen, so the button is right even when the target changes and
// the text does not.
void AddShortcutInlineView::refreshSave() {
    // Only an empty name disables it; a name of spaces counts.
    save_->setEnabled(!name().isEmpty());
}

}  // namespace skimbolt
