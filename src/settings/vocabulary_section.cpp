/*
 * Edits the vocabulary words and aliases kept in the view model's configuration. Typed text goes
 * into the screen's state at once, and adding hands that draft to the model and then clears the
 * fields. The lists are not touched directly: the model's announced signal, delivered through the
 * event queue, makes rebuildLists() throw away all chips and alias rows and create them again from
 * the configuration. layOutChips() then spreads the chips over as many columns as the width
 * allows, and does so again on resizing.
 */
#include "settings/vocabulary_section.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "core/shortcut_list_view_model.h"
#include "settings/settings_controls.h"
#include "settings/settings_inline_view.h"
#include "ui/drawing.h"
#include "ui/field_box.h"
#include "ui/glyph_view.h"
#include "ui/surface_box.h"
#include "ui/symbol_button.h"
#include "ui/theme.h"
#include "ui/themed_label.h"

namespace skimbolt {

namespace {

// The minimum only decides how many columns fit and is not set on the chips. The maximum is a real
// limit on each chip.
constexpr int kChipMin = 88;
constexpr int kChipMax = 200;
constexpr int kChipSpacing = 6;

SymbolButton* removeButton(std::function<void()> action, QWidget* parent) {
    return new SymbolButton(QStringLiteral("xmark"), 8, ThemedLabel::role(&Theme::textSecondary),
                            std::move(action), parent);
}

}  // namespace

// One spacing is added to the width because n chips have only n - 1 gaps. For 328 this gives 334 /
// 94 = 3 columns, which take 276, while four would need 370. The max keeps narrow or zero widths
// at one column, so callers can divide by the result.
int VocabularySection::columnsFor(int width) {
    return std::max(1, (width + kChipSpacing) / (kChipMin + kChipSpacing));
}

VocabularySection::VocabularySection(SettingsInlineView& screen, QWidget* parent)
    : QWidget(parent), screen_(screen) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(settingsCaption(
        QStringLiteral("Teach names Skimbolt should recognize, and fix mishears with aliases "
                       "(say “cloud”, land on Claude)."),
        this));

    auto* termRow = new QHBoxLayout;
    termRow->setSpacing(8);
    term_ = settingsTextField(QStringLiteral("Add a word or name"), this);
    // The draft is restored from the screen's state, so text typed earlier survives when the
    // section is built again. It is set before textChanged is connected and so is not written
    // back.
    term_->edit()->setText(screen_.state().newTerm);
    addTerm_ = new SettingsButton(QStringLiteral("Add"), this);
    addTerm_->setFixedWidth(62);
    termRow->addWidget(term_, 1);
    termRow->addWidget(addTerm_);
    column->addLayout(termRow);
    connect(term_->edit(), &QLineEdit::textChanged, this,
            [this](const QString& text) { screen_.state().newTerm = text; });
    connect(term_->edit(), &QLineEdit::returnPressed, this, &VocabularySection::addTerm);
    connect(addTerm_, &QAbstractButton::clicked, this, &VocabularySection::addTerm);

    chips_ = new QWidget(this);
    chipGrid_ = new QGridLayout(chips_);
    chipGrid_->setContentsMargins(0, 0, 0, 0);
    chipGrid_->setHorizontalSpacing(kChipSpacing);
    chipGrid_->setVerticalSpacing(kChipSpacing);
    column->addWidget(chips_);

    column->addWidget(new Hairline(this, 0.4));
    column->addWidget(new ThemedLabel(QStringLiteral("Aliases"), uiFont(11, QFont::DemiBold),
                                      ThemedLabel::role(&Theme::textPrimary), this));

    auto* aliasRow = new QHBoxLayout;
    aliasRow->setSpacing(6);
    heard_ = settingsTextField(QStringLiteral("heard"), this);
    heard_->edit()->setText(screen_.state().aliasHeard);
    means_ = settingsTextField(QStringLiteral("means"), this);
    means_->edit()->setText(screen_.state().aliasCanonical);
    addAlias_ = new SettingsButton(QStringLiteral("Add"), this);
    addAlias_->setFixedWidth(56);
    aliasRow->addWidget(heard_, 1);
    aliasRow->addWidget(new GlyphView(QStringLiteral("arrow.right"), 10,
                                      ThemedLabel::role(&Theme::textSecondary), this));
    aliasRow->addWidget(means_, 1);
    aliasRow->addWidget(addAlias_);
    column->addLayout(aliasRow);
    connect(heard_->edit(), &QLineEdit::textChanged, this,
            [this](const QString& text) { screen_.state().aliasHeard = text; });
    connect(means_->edit(), &QLineEdit::textChanged, this,
            [this](const QString& text) { screen_.state().aliasCanonical = text; });
    connect(addAlias_, &QAbstractButton::clicked, this, &VocabularySection::addAlias);

    aliasRows_ = new QWidget(this);
    aliasColumn_ = new QVBoxLayout(aliasRows_);
    aliasColumn_->setContentsMargins(0, 0, 0, 0);
    aliasColumn_->setSpacing(6);
    column->addWidget(aliasRows_);

    if (ShortcutListViewModel* model = screen_.viewModel())
        // Queued: a chip's own remove button must not be deleted while it is still clicking.
        connect(model, &ShortcutListViewModel::announced, this, &VocabularySection::rebuildLists,
                Qt::QueuedConnection);
    rebuildLists();
}

// The model has to read the draft first: clear() emits textChanged, which empties newTerm in the
// state.
void VocabularySection::addTerm() {
    if (ShortcutListViewModel* model = screen_.viewModel())
        model->addVocabularyTerm(screen_.state().newTerm);
    // Cleared whether or not anything was added.
    term_->edit()->clear();
}

// Both fields are cleared only after the call, since clearing either one empties its half of the
// draft through textChanged.
void VocabularySection::addAlias() {
    if (ShortcutListViewModel* model = screen_.viewModel())
        model->addVocabularyAlias(screen_.state().aliasHeard, screen_.state().aliasCanonical);
    heard_->edit()->clear();
    means_->edit()->clear();
}

// Works on copies of both lists, and treats a missing model or an unset list as empty.
void VocabularySection::rebuildLists() {
    ShortcutListViewModel* model = screen_.viewModel();
    const QStringList terms =
        model ? model->config().vocabularyTerms.value_or(QStringList()) : QStringList();
    const std::vector<VocabAlias> aliases =
        model ? model->config().vocabularyAliases.value_or(std::vector<VocabAlias>{})
              : std::vector<VocabAlias>{};

    // takeAt() only detaches an item from the layout, so the chip and the layout item are each
    // deleted here. Without the first delete the old chips would stay visible as children of
    // chips_.
    while (QLayoutItem* item = chipGrid_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The remove buttons keep this guarded pointer and do nothing once the model is gone.
    QPointer<ShortcutListViewModel> held(model);
    for (const QString& term : terms) {
        auto* chip = new SurfaceBox(std::nullopt, chips_);
        chip->setObjectName(term);
        chip->setMaximumWidth(kChipMax);
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(8, 5, 8, 5);
        row->setSpacing(5);
        auto* word =
            new ThemedLabel(term, uiFont(11), ThemedLabel::role(&Theme::textPrimary), chip);
        word->setElideMode(Qt::ElideRight);
        // The label's own width is ignored, so a long word is shortened inside its chip and does
        // not widen the column.
        word->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(word, 1);
        row->addWidget(removeButton(
            [held, term] {
                if (held) held->removeVocabularyTerm(term);
            },
            chip));
        // The cell chosen here is provisional; layOutChips() puts every chip in its final place
        // below.
        chipGrid_->addWidget(chip);
    }
    chips_->setVisible(!terms.isEmpty());
    // columnsFor() never returns 0, so this forces layOutChips() past its early return even when
    // the column count has not changed.
    columns_ = 0;
    layOutChips();

    while (QLayoutItem* item = aliasColumn_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const VocabAlias& alias : aliases) {
        auto* plate = new SurfaceBox(8, aliasRows_);
        // The plate is named in lower case, while removal below passes the heard words just as
        // they are stored.
        plate->setObjectName(alias.heard.toLower());
        auto* row = new QHBoxLayout(plate);
        row->setContentsMargins(9, 6, 9, 6);
        row->setSpacing(6);
        // Typed by the user, so of any length: shortened rather than widening the screen. The
        // meaning takes the room the heard words leave, and gives way first.
        auto* heardLabel = new ThemedLabel(alias.heard, uiFont(11, QFont::Medium),
                                           ThemedLabel::role(&Theme::textPrimary), plate);
        heardLabel->setElideMode(Qt::ElideRight);
        row->addWidget(heardLabel);
        row->addWidget(new GlyphView(QStringLiteral("arrow.right"), 9,
                                     ThemedLabel::role(&Theme::textSecondary), plate));
        auto* canonicalLabel =
            new ThemedLabel(alias.canonical, uiFont(11), ThemedLabel::role(&Theme::accent), plate);
        canonicalLabel->setElideMode(Qt::ElideRight);
        canonicalLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        row->addWidget(canonicalLabel, 1);
        row->addSpacing(6);
        // Copied for the button's callback, which outlives the local list of aliases.
        const QString heard = alias.heard;
        row->addWidget(removeButton(
            [held, heard] {
                if (held) held->removeVocabularyAlias(heard);
            },
            plate));
        aliasColumn_->addWidget(plate);
    }
    aliasRows_->setVisible(!aliases.empty());
}

// Rearranges the existing chips without creating or deleting any, and keeps their order.
void VocabularySection::layOutChips() {
    // A width of 0 is laid out as 328, which gives three columns.
    const int columns = columnsFor(width() > 0 ? width() : 328);
    // Most steps of a resize leave the count as it was, and then the grid is not touched.
    if (columns == columns_) return;
    columns_ = columns;
    std::vector<QWidget*> chips;
    while (QLayoutItem* item = chipGrid_->takeAt(0)) {
        chips.push_back(item->widget());
        // Only the layout item is deleted. The chip still belongs to chips_ and is added again
        // below.
        delete item;
    }
    // Fills row by row: with three columns the fifth chip, i = 4, goes to row 1, column 1.
    for (size_t i = 0; i < chips.size(); ++i)
        chipGrid_->addWidget(chips[i], int(i) / columns, int(i) % columns);
    // Columns left from a wider layout keep their stretch unless it is taken back, and would
    // squeeze the chips down to their remove buttons.
    for (int c = 0; c < std::max(columns, chipGrid_->columnCount()); ++c)
        chipGrid_->setColumnStretch(c, c < columns ? 1 : 0);
}

void VocabularySection::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOutChips();
}

}  // namespace skimbolt
