/*
 * Runs a file search and an import on one screen. Showing the view or editing the field starts a
 * search; its results are cut down to JSON files and fill the list. Clicking a row reads the file
 * at once, hands the configuration to the view model on the next event loop turn, and gets the
 * outcome in showImportResult. What is visible follows from state_ and the search service: refresh
 * works it out from both, so each change of either must be followed by a call to it.
 */
#include "popover/import_inline_view.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/shortcut_list_view_model.h"
#include "popover/default_animation.h"
#include "popover/import_file.h"
#include "popover/popover_header.h"
#include "popover/result_list.h"
#include "ui/drawing.h"
#include "ui/field_box.h"
#include "ui/glyph_view.h"
#include "ui/progress_spinner.h"
#include "ui/system_colors.h"
#include "ui/themed_label.h"

namespace skimbolt {

namespace {
// Stands in for an empty field, so the screen lists exports before anything is typed.
const QString kDefaultQuery = QStringLiteral("Skimbolt-Export");
}

ImportInlineView::ImportInlineView(ShortcutListViewModel* viewModel, PopoverRouteBinding route,
                                   QWidget* parent, TargetSearchService* search, Clock& clock)
    : QWidget(parent),
      viewModel_(viewModel),
      route_(std::move(route)),
      search_(search ? search : new TargetSearchService(this)),
      clock_(clock) {
    // A service passed in becomes a child as well, so it is deleted with the view, whoever created
    // it.
    search_->setParent(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new PopoverHeader(tr("Import shortcuts"), true, PopoverRoute::settings(),
                                        route_, nullptr, this));

    auto* body = new QVBoxLayout;
    body->setContentsMargins(14, 14, 14, 14);
    body->setSpacing(12);
    column->addLayout(body, 1);

    // Word joiners after the name's hyphens: the lines break around the name, not inside it.
    QString example = QStringLiteral("Skimbolt-Export-2026-07-24.json");
    example.replace(QLatin1Char('-'), QStringLiteral("-\u2060"));
    hint_ = new ThemedLabel(tr("Pick a Skimbolt export - files are named like “%1”.").arg(example),
                            uiFont(12), ThemedLabel::role(&Theme::textSecondary), this);
    hint_->setWordWrap(true);
    body->addWidget(hint_);

    field_ = new FieldBox(tr("Search export files…"), this);
    field_->row()->insertWidget(0, new GlyphView(QStringLiteral("magnifyingglass"), 12,
                                                 ThemedLabel::role(&Theme::textSecondary), field_));
    // The spinner runs on the system clock, not on clock_, so a test's clock does not drive it.
    spinner_ = new ProgressSpinner(11, Clock::system(), field_);
    field_->row()->addWidget(spinner_);
    body->addWidget(field_);
    connect(field_->edit(), &QLineEdit::textChanged, this, &ImportInlineView::queryChanged);

    done_ = new QWidget(this);
    auto* doneRow = new QHBoxLayout(done_);
    doneRow->setContentsMargins(0, 24, 0, 24);
    doneRow->setSpacing(8);
    doneRow->addStretch(1);
    doneRow->addWidget(new GlyphView(QStringLiteral("checkmark.circle.fill"), 13,
                                     ThemedLabel::fixed(systemGreen()), done_));
    doneText_ = new ThemedLabel(QString(), uiFont(13, QFont::DemiBold),
                                ThemedLabel::role(&Theme::textPrimary), done_);
    doneRow->addWidget(doneText_);
    doneRow->addStretch(1);
    body->addWidget(done_);

    failure_ = new ThemedLabel(QString(), uiFont(12), ThemedLabel::fixed(systemOrange()), this);
    failure_->setWordWrap(true);
    body->addWidget(failure_);

    // Each row shows the folder of its file, which tells apart exports with equal names.
    list_ = new ResultList(
        tr("No export files found yet - export one first, or type a file name."), 24,
        Qt::ElideMiddle,
        [](const SearchResult& result) { return QFileInfo(result.id).absolutePath(); },
        [this](const SearchResult& result) { importFile(result.id); }, this);
    body->addWidget(list_);
    body->addStretch(1);

    // The rows are replaced before refresh, so the list and its empty line go by the same results.
    connect(search_, &TargetSearchService::resultsChanged, this, [this] {
        list_->setResults(exportFiles(search_->results()));
        refresh();
    });
    connect(search_, &TargetSearchService::isSearchingChanged, this, &ImportInlineView::refresh);
    // The state is still idle, so this hides the done row and the failure text, which would
    // otherwise appear along with the view.
    refresh();
}

QString ImportInlineView::unreadableText() {
    return QStringLiteral("That file couldn't be read as a Skimbolt export - pick another one.");
}

QString ImportInlineView::unsavedText() {
    return QStringLiteral("Couldn't save the imported shortcuts - try again.");
}

QString ImportInlineView::doneText(int count) {
    return QStringLiteral("Imported %1 shortcut%2").arg(count).arg(count == 1 ? "" : "s");
}

std::vector<SearchResult> ImportInlineView::exportFiles(const std::vector<SearchResult>& results) {
    std::vector<SearchResult> files;
    // suffix() is the part after the last dot: "a.JSON" gives "json" once lowered and stays, while
    // "b.json.txt" gives "txt" and is dropped.
    for (const SearchResult& result : results)
        if (QFileInfo(result.id).suffix().toLower() == QLatin1String("json"))
            files.push_back(result);
    return files;
}

// Each show searches again with the text still in the field, so files exported since the last time
// can turn up.
void ImportInlineView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    queryChanged(field_->text());
}

void ImportInlineView::queryChanged(const QString& text) {
    // A field of blanks is not empty here; the service then clears the list.
    search_->search(text.isEmpty() ? kDefaultQuery : text, SearchScope::everything);
}

// A file that cannot be used and a view model that is gone end in the same message. The list stays
// in place after a failure, so another file can be picked.
void ImportInlineView::importFile(const QString& path) {
    const auto config = ImportFile::read(path);
    if (!config || !viewModel_) {
        setStateAnimated(ImportState{ImportState::Kind::failed, 0, unreadableText()});
        return;
    }
    // Handed over on the next turn, after the click has been handled.
    const QPointer<ImportInlineView> self(this);
    const QPointer<ShortcutListViewModel> model(viewModel_);
    QMetaObject::invokeMethod(
        this,
        [self, model, config = *config] {
            if (!self || !model) return;
            // The result may come after the view has gone; it is then dropped.
            model->importConfiguration(config, [self](bool success) {
                if (self) self->showImportResult(success);
            });
        },
        Qt::QueuedConnection);
}

void ImportInlineView::setStateAnimated(const ImportState& state) {
    // Must be read before refresh changes it. isHidden tells whether the widget itself was hidden,
    // even while the whole view is off screen. A second failure in a row finds the label already
    // shown, so its text changes without another fade.
    const bool doneWasHidden = done_->isHidden();
    const bool failureWasHidden = failure_->isHidden();
    state_ = state;
    refresh();
    // What the change brings on screen comes in with the default animation.
    if (doneWasHidden && !done_->isHidden()) fadeInWithDefaultAnimation(done_);
    if (failureWasHidden && !failure_->isHidden()) fadeInWithDefaultAnimation(failure_);
}

void ImportInlineView::showImportResult(bool success) {
    if (!success) {
        setStateAnimated(ImportState{ImportState::Kind::failed, 0, unsavedText()});
        return;
    }
    // The count is the model's total after the import, so the model must have taken the new
    // shortcuts over before it reports success.
    setStateAnimated(ImportState{
        ImportState::Kind::done, viewModel_ ? int(viewModel_->shortcuts().size()) : 0, {}});
    // Back to the list, also when the user went back to the settings meanwhile, but never
    // away from a screen opened since (it would lose its input).
    clock_.after(kReturnAfter, [route = route_] {
        const auto now = route.value().kind();
        if (now == PopoverRoute::Case::importList || now == PopoverRoute::Case::settings)
            route.assign(PopoverRoute::list());
    });
}

void ImportInlineView::refresh() {
    const bool done = state_.kind == ImportState::Kind::done;
    const bool failed = state_.kind == ImportState::Kind::failed;
    spinner_->setVisible(search_->isSearching());
    done_->setVisible(done);
    // The texts are set even while their widgets are hidden; in the idle state the done label
    // reads "Imported 0 shortcuts" unseen.
    doneText_->setText(doneText(state_.count));
    failure_->setVisible(failed);
    failure_->setText(state_.message);
    list_->setVisible(!done);
    // Counts the filtered files, not the raw results: a search that finds only a .txt file leaves
    // no rows, so the line must show. It stays away while a search runs, as rows may still come.
    list_->setEmptyLineShown(exportFiles(search_->results()).empty() && !search_->isSearching());
}

}  // namespace skimbolt
