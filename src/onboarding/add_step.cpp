/*
 * Shows a search field with its results until a target is chosen, then a name field and key
 * recorder in their place, with progress and the list of shortcuts around them. A typed query goes
 * to the search service, whose resultsChanged rebuilds the result buttons; a click on one stores
 * the choice and switches the phase. Saving hands path, name and keys to the view model and
 * returns to an empty search. The list and the progress are refreshed from the view model's
 * shortcutsChanged, not by the saving code itself. The recorder model is shared by the recorder
 * view, the warning and the Add button's enabled state.
 */
#include "onboarding/add_step.h"

#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

#include "core/key_recorder_view_model.h"
#include "core/shortcut_list_view_model.h"
#include "onboarding/demo_paint.h"
#include "onboarding/modifier_strip.h"
#include "onboarding/onboarding_step_context.h"
#include "onboarding/onboarding_steps.h"
#include "popover/key_recorder_view.h"
#include "popover/shortcut_warning_view.h"
#include "popover/target_icon_view.h"
#include "ui/drawing.h"
#include "ui/field_box.h"
#include "ui/glyph_view.h"
#include "ui/gradient_button.h"
#include "ui/hover_row_style.h"
#include "ui/key_combo_badge_view.h"
#include "ui/scroll_indicator.h"
#include "ui/surface_box.h"
#include "ui/symbol_button.h"
#include "ui/system_colors.h"
#include "ui/theme.h"
#include "ui/themed_label.h"

namespace skimbolt {
namespace {

// One paragraph of runs in their own fonts and theme colours, wrapped by the width and never
// cut.
class RunsParagraph : public QWidget {
public:
    struct Run {
        QString text;
        QFont font;
        // A pointer to a Theme member rather than a colour, so each layout pass looks it up in the
        // theme valid at that moment and a run follows a theme change without being rebuilt.
        QColor Theme::*color;
    };

    // At least one run is needed, since lay() takes the layout's base font from the first one.
    RunsParagraph(std::vector<Run> runs, QWidget* parent)
        : QWidget(parent), runs_(std::move(runs)) {
        // The height is fixed but depends on the width, so the enclosing layout has to ask
        // heightForWidth(); without the flag the paragraph would get the height of its size hint,
        // worked out for a width of 360.
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // The runs are joined with nothing between them, so each brings its own blanks. lay() counts
    // its format offsets in this same string.
    QString text() const {
        QString all;
        for (const Run& run : runs_) all += run.text;
        return all;
    }
    bool hasHeightForWidth() const override { return true; }
    // Measures with the same lay() that painting uses, so both break the lines alike. The sum of
    // line heights can be fractional and is rounded up, or the last line could lose its bottom
    // edge.
    int heightForWidth(int width) const override {
        QTextLayout layout(text());
        return int(std::ceil(lay(layout, width, themeFor(this))));
    }
    QSize sizeHint() const override { return QSize(360, heightForWidth(360)); }
    QSize minimumSizeHint() const override { return QSize(100, heightForWidth(100)); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QTextLayout layout(text());
        lay(layout, width(), themeFor(this));
        layout.draw(&painter, QPointF(0, 0));
    }

private:
    // Formats and breaks the text into lines at the given width and returns the total height. Each
    // run becomes a format range that starts where the one before it ended: "Add your " covers 0
    // to 8, so the 20 characters of "three most-used apps" start at 9 and the next run at 29.
    qreal lay(QTextLayout& layout, int width, const Theme& theme) const {
        QList<QTextLayout::FormatRange> formats;
        int start = 0;
        for (const Run& run : runs_) {
            QTextLayout::FormatRange range;
            range.start = start;
            range.length = int(run.text.size());
            range.format.setFont(run.font);
            range.format.setForeground(theme.*run.color);
            formats.append(range);
            start += range.length;
        }
        layout.setFont(runs_.front().font);
        layout.setFormats(formats);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        qreal y = 0;
        layout.beginLayout();
        // createLine() gives an invalid line once the text is used up, which ends the loop. The
        // width has to be set before height() is read, because it decides what fits on the line;
        // it is at least 1 for a widget that has no width yet.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(std::max(1, width));
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        return y;
    }

    std::vector<Run> runs_;
};

// Three 5 pt capsules sharing the width; the first `done` in the accent gradient, fading in
// and out over 0.3 s when the count changes.
class ProgressCapsules : public QWidget {
public:
    explicit ProgressCapsules(QWidget* parent) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(5);
        fade_ = new QVariantAnimation(this);
        fade_->setDuration(300);
        fade_->setEasingCurve(QEasingCurve::OutQuad);
        fade_->setStartValue(0.0);
        fade_->setEndValue(1.0);
        connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            progress_ = v.toReal();
            update();
        });
    }
    void setDone(int done) {
        // Refreshes that leave the count alone, such as a renamed shortcut or a fourth one added
        // at 3 of 3, must not play the fade again.
        if (done == done_) return;
        const bool first = done_ < 0;  // the count the step opens with shows at once
        from_ = done_;
        done_ = done;
        progress_ = first ? 1 : 0;
        if (!first) fade_->start();
        update();
    }
    // How lit capsule `i` is now.
    qreal lit(int i) const {
        // Blends between the state before the change and the one after. Going from 1 to 2 at
        // progress 0.25, capsule 0 stays at 1, capsule 1 is at 0 + (1 - 0) * 0.25 = 0.25 and
        // capsule 2 stays at 0.
        const qreal was = i < from_ ? 1 : 0;
        const qreal is = i < done_ ? 1 : 0;
        return was + (is - was) * progress_;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const Theme theme = themeFor(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        constexpr qreal kSpacing = 8;
        // Three capsules have two gaps between them: at a width of 316 each is (316 - 16) / 3 =
        // 100 wide, and they start at 0, 108 and 216. The 2 belongs to a goal of 3 and has to
        // change with it.
        const qreal each = (width() - 2 * kSpacing) / AddStep::kGoal;
        for (int i = 0; i < AddStep::kGoal; ++i) {
            DemoPaint::paintLitCapsule(painter, QRectF(i * (each + kSpacing), 0, each, height()),
                                       lit(i), theme.surfaceHover);
        }
    }

private:
    QVariantAnimation* fade_;
    int done_ = -1;
    int from_ = -1;
    qreal progress_ = 1;
};

// A rounded panel: `surface` at an opacity, optionally with a `border` line inside.
class Panel : public QWidget {
public:
    Panel(qreal radius, qreal opacity, bool bordered, QWidget* parent)
        : QWidget(parent), radius_(radius), opacity_(opacity), bordered_(bordered) {}

protected:
    void paintEvent(QPaintEvent*) override {
        const Theme theme = themeFor(this);
        // The bare line edits inside take their text colours from the theme here, where it is
        // known.
        for (QLineEdit* edit : findChildren<QLineEdit*>()) {
            QPalette palette = edit->palette();
            // An edit that already has the colour is left alone. Setting a palette makes the edit
            // repaint, and through its transparent background this panel too, so doing it on each
            // paint would keep the painting going.
            if (palette.color(QPalette::Text) == theme.textPrimary) continue;
            palette.setColor(QPalette::Text, theme.textPrimary);
            palette.setColor(QPalette::PlaceholderText, theme.textSecondary);
            edit->setPalette(palette);
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = theme.surface;
        // Multiplies the theme's own alpha instead of replacing it, so a surface colour that is
        // already translucent stays so in proportion: 0.5 at an opacity of 0.6 gives 0.3.
        fill.setAlphaF(float(fill.alphaF() * opacity_));
        fillRounded(painter, QRectF(rect()), radius_, fill);
        if (bordered_) strokeRoundedInside(painter, QRectF(rect()), radius_, theme.border, 1);
    }

private:
    qreal radius_;
    qreal opacity_;
    bool bordered_;
};

// Wraps a search result as a shortcut item just so that TargetIconView can draw it. It has only a
// path and a type and is not meant for the view model; saveChosenShortcut() has the real item made
// there.
ShortcutItem iconTarget(const SearchResult& result) {
    ShortcutItem item;
    item.targetPath = result.url.toLocalFile();
    item.targetType = result.kind;
    return item;
}

QScrollArea* bareScroll(QWidget* content, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    setUpBareScroll(*scroll, content);
    return scroll;
}

}  // namespace

// The view model may be null: the step then lists nothing and saves nothing. It is held in a
// QPointer, so one destroyed later reads as null as well. A null search makes the step create its
// own service.
AddStep::AddStep(ShortcutListViewModel* viewModel, TargetSearchService* search, Clock& clock,
                 QWidget* parent)
    : QWidget(parent),
      viewModel_(viewModel),
      search_(search ? search : new TargetSearchService(this)),
      recorder_(new KeyRecorderViewModel(this)) {
    // Makes the step the owner of a service passed in from outside, so it is deleted together with
    // the step.
    search_->setParent(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 64, 24, 24);
    column->setSpacing(14);

    // The header.
    auto* header = new QVBoxLayout;
    header->setSpacing(5);
    auto* title = new QHBoxLayout;
    title->setSpacing(0);
    const QFont titleFont = uiFont(20, QFont::Bold);
    title->addWidget(
        new ThemedLabel(tr("Pick your "), titleFont, ThemedLabel::role(&Theme::textPrimary), this));
    title->addWidget(new ThemedLabel(tr("first jumps"), titleFont, ThemedLabel::gradient(), this));
    title->addStretch(1);
    header->addLayout(title);
    header->addWidget(new RunsParagraph(
        {{tr("Add your "), uiFont(13), &Theme::textSecondary},
         {tr("three most-used apps"), uiFont(13, QFont::Bold), &Theme::textPrimary},
         {tr(" - Chrome, Outlook, WhatsApp, or any other - and choose your first keyboard "
             "shortcuts."),
          uiFont(13), &Theme::textSecondary}},
        this));
    column->addLayout(header);

    // The progress row.
    auto* progress = new QHBoxLayout;
    progress->setSpacing(8);
    capsules_ = new ProgressCapsules(this);
    progress->addWidget(capsules_, 1, Qt::AlignVCenter);
    count_ = new ThemedLabel(QString(), uiFont(11, QFont::Bold), ThemedLabel::gradient(), this);
    count_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    progress->addWidget(count_, 0, Qt::AlignVCenter);
    column->addLayout(progress);

    // Searching: the field and the results.
    searchField_ = new FieldBox(tr("Search apps, files, folders…"), this);
    searchField_->row()->insertWidget(
        0, new GlyphView(QStringLiteral("magnifyingglass"), 12,
                         ThemedLabel::role(&Theme::textSecondary), searchField_));
    connect(searchField_->edit(), &QLineEdit::textChanged, this, &AddStep::searchQueryChanged);
    // Lets eventFilter() see the keys before the line edit does, so that a result can be picked
    // while the focus stays in the field.
    searchField_->edit()->installEventFilter(this);
    column->addWidget(searchField_);
    resultsContent_ = new QWidget;
    resultsColumn_ = new QVBoxLayout(resultsContent_);
    resultsColumn_->setContentsMargins(0, 0, 0, 0);
    resultsColumn_->setSpacing(2);
    // Takes up the height the rows leave free and so keeps them at the top. It has to stay the
    // last item, which is why rows are inserted by index and not appended.
    resultsColumn_->addStretch(1);
    results_ = bareScroll(resultsContent_, this);
    results_->setMinimumHeight(118);
    column->addWidget(results_, 1);

    // Binding: the chosen target and the key card.
    binding_ = new QWidget(this);
    auto* bindingColumn = new QVBoxLayout(binding_);
    bindingColumn->setContentsMargins(0, 0, 0, 0);
    bindingColumn->setSpacing(12);
    chosenRow_ = new Panel(10, 1, false, binding_);
    auto* chosen = new QHBoxLayout(chosenRow_);
    chosen->setContentsMargins(10, 10, 10, 10);
    chosen->setSpacing(10);
    chosenIconHolder_ = new QWidget(chosenRow_);
    chosenIconHolder_->setFixedSize(30, 30);
    // A layout constructed with a widget installs itself on it and belongs to it, so no pointer is
    // kept; chooseResult() reaches it through layout().
    new QHBoxLayout(chosenIconHolder_);
    chosenIconHolder_->layout()->setContentsMargins(0, 0, 0, 0);
    chosen->addWidget(chosenIconHolder_);
    nameField_ = new QLineEdit(chosenRow_);
    nameField_->setFrame(false);
    nameField_->setPlaceholderText(tr("Name"));
    nameField_->setFont(uiFont(13));
    nameField_->setStyleSheet(QStringLiteral(
        "QLineEdit { background: transparent; border: none; padding: 0px; margin: 0px; }"));
    useThemedContextMenu(nameField_);
    nameField_->installEventFilter(this);
    chosen->addWidget(nameField_, 1);
    clear_ = new SymbolButton(
        QStringLiteral("xmark.circle.fill"), 13, ThemedLabel::role(&Theme::textSecondary),
        [this] { clearChosen(); }, chosenRow_);
    chosen->addWidget(clear_);
    bindingColumn->addWidget(chosenRow_);

    keyCard_ = new Panel(12, 0.6, true, binding_);
    auto* card = new QVBoxLayout(keyCard_);
    card->setContentsMargins(12, 12, 12, 12);
    card->setSpacing(9);
    card->addWidget(new ThemedLabel(tr("Now hold Ctrl+Alt and press one letter:"),
                                    uiFont(12.5, QFont::DemiBold),
                                    ThemedLabel::role(&Theme::textPrimary), keyCard_));
    strip_ = new ModifierStrip(clock, keyCard_);
    card->addWidget(strip_);
    auto* recordRow = new QHBoxLayout;
    recordRow->setSpacing(8);
    // This view, the warning below and refreshAdd() all work on the one recorder_, so a recorded
    // or reset combination is the same for all three.
    recorderView_ = new KeyRecorderView(recorder_, keyCard_);
    recordRow->addWidget(recorderView_, 1, Qt::AlignVCenter);
    add_ = new GradientButton(
        QStringLiteral("Add"), QStringLiteral("plus"), [this] { saveChosenShortcut(); }, keyCard_);
    recordRow->addWidget(add_, 0, Qt::AlignVCenter);
    card->addLayout(recordRow);
    warning_ = new ShortcutWarningView(recorder_, keyCard_);
    card->addWidget(warning_);
    bindingColumn->addWidget(keyCard_);
    column->addWidget(binding_);

    // The shortcuts so far.
    divider_ = new Hairline(this);
    column->addWidget(divider_);
    list_ = new QWidget(this);
    auto* listColumn = new QVBoxLayout(list_);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(6);
    listTitle_ = new ThemedLabel(QString(), uiFont(11, QFont::DemiBold),
                                 ThemedLabel::role(&Theme::textSecondary), list_);
    listColumn->addWidget(listTitle_);
    auto* listContent = new QWidget;
    listColumn_ = new QVBoxLayout(listContent);
    listColumn_->setContentsMargins(0, 0, 0, 0);
    listColumn_->setSpacing(3);
    // shortcutRows() counts on this one extra item after the rows.
    listColumn_->addStretch(1);
    listScroll_ = bareScroll(listContent, list_);
    listColumn->addWidget(listScroll_);
    column->addWidget(list_);
    column->addStretch(0);

    // Connected once all widgets exist, because the slots touch the list, the capsules and the
    // buttons without null checks. The four calls after the connections bring the step to its
    // opening state, as no signal need have come yet.
    connect(search_, &TargetSearchService::resultsChanged, this, &AddStep::rebuildResults);
    connect(recorder_, &KeyRecorderViewModel::currentComboChanged, this, &AddStep::refreshAdd);
    if (viewModel_)
        connect(viewModel_, &ShortcutListViewModel::shortcutsChanged, this,
                &AddStep::refreshShortcuts);
    rebuildResults();
    refreshShortcuts();
    refreshPhase();
    refreshAdd();
}

// The texts spell the goal out, so they have to change together with kGoal. Counts above the goal
// read the same as the goal itself.
QString AddStep::countText(int done) {
    if (done >= kGoal) return QStringLiteral("3 of 3 \u2713");
    return tr("%1 of 3").arg(done);
}

int AddStep::shortcutRows() const {
    return listColumn_->count() - 1;  // the stretch after the rows
}

void AddStep::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The recorder refuses combinations any shortcut already has.
    recorder_->setShortcutListViewModel(viewModel_);
    // After the window has placed the step, or the focus would not stick.
    QTimer::singleShot(0, this, [this] {
        // Checked when the timer fires, not when the step is shown: with a target chosen by then,
        // or still chosen from an earlier showing, the search field is hidden and must not take
        // the focus.
        if (!chosen_) searchField_->edit()->setFocus(Qt::OtherFocusReason);
    });
}

// Only starts the search. The results come back through resultsChanged, which leads to
// rebuildResults(). An empty query is passed on like any other.
void AddStep::searchQueryChanged(const QString& query) {
    search_->search(query, SearchScope::everything);
}

// Runs inside the click of a result button and must not start a search from here: results reported
// at once would make rebuildResults() delete that button during its own signal.
void AddStep::chooseResult(const SearchResult& result) {
    chosen_ = result;
    // The result's name is only a starting value; what the field holds when the shortcut is added
    // counts.
    nameField_->setText(result.name);
    delete chosenIcon_;
    chosenIcon_ = new TargetIconView(iconTarget(result), 30, chosenIconHolder_);
    chosenIconHolder_->layout()->addWidget(chosenIcon_);
    refreshPhase();
}

// Goes back to searching with the query and its results untouched, so another result can be picked
// straight away. The name and icon stay in the hidden part until the next choice overwrites them.
// The combination is reset, or it would carry over to the next target.
void AddStep::clearChosen() {
    chosen_.reset();
    recorder_->setCurrentCombo(std::nullopt);
    refreshPhase();
}

void AddStep::saveChosenShortcut() {
    // The Add button checks the combination alone, so the choice and the view model are checked
    // here before either is used.
    if (!chosen_ || !recorder_->currentCombo() || !viewModel_) return;
    // A copy, because chosen_ is reset further down.
    const SearchResult result = *chosen_;
    // Whole from the start: no shortcut without its name and keys is ever shown or saved.
    viewModel_->addShortcut(result.url.toLocalFile(), [&](ShortcutItem& item) {
        // Kept as typed, blanks included; only an empty field falls back to the result's name.
        item.name = nameField_->text().isEmpty() ? result.name : nameField_->text();
        // The name and the combination are read from the widgets inside this callback, so they may
        // be cleared only after addShortcut() has returned.
        item.keyCombo = recorder_->currentCombo();
    });
    chosen_.reset();
    searchField_->edit()->clear();
    nameField_->clear();
    recorder_->setCurrentCombo(std::nullopt);
    // clear() reports a text change only if there was text to remove. This call makes sure that
    // the empty query is searched even when the field was empty already.
    search_->search(QString(), SearchScope::everything);
    // Has to come before the focus is set: it hides the name field and shows the search field
    // again, ready for the next target to be typed.
    refreshPhase();
    searchField_->edit()->setFocus(Qt::OtherFocusReason);
}

// The constructor installs this on the search field's line edit and on the name field. Returning
// true keeps the key from the field and from the widgets around it; anything not handled goes on
// as usual.
bool AddStep::eventFilter(QObject* watched, QEvent* event) {
    if (watched == searchField_->edit() && event->type() == QEvent::KeyPress) {
        QList<HoverRowButton*> rows;
        // The buttons are kept by their base type, while the key helper needs the row type, so
        // they are converted in their order on screen.
        for (QAbstractButton* button : resultButtons_)
            if (auto* row = qobject_cast<HoverRowButton*>(button)) rows.append(row);
        if (chooseRowByKey(static_cast<QKeyEvent*>(event), rows, results_)) return true;
    }
    // Return in the name adds the shortcut (when it can be added), never skips the step.
    if (watched == nameField_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (add_->isEnabled()) add_->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Replaces all rows on every change of results. Deleting a button also takes it out of the layout,
// so afterwards only the stretch is left and the new rows go in before it from index 0.
void AddStep::rebuildResults() {
    for (QAbstractButton* button : resultButtons_) delete button;
    resultButtons_.clear();
    int at = 0;
    for (const SearchResult& result : search_->results()) {
        auto* button = new HoverRowButton(resultsContent_);
        button->setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(button);
        row->setContentsMargins(8, 6, 8, 6);
        row->setSpacing(10);
        row->addWidget(new TargetIconView(iconTarget(result), 24, button));
        auto* name = new ThemedLabel(result.name, uiFont(13),
                                     ThemedLabel::role(&Theme::textPrimary), button);
        name->setElideMode(Qt::ElideRight);
        // Lets the mouse through to the button beneath, so that hovering and clicking work on the
        // name as on the rest of the row.
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(name, 1);
        // The result is captured by value: the service's list may have been replaced by the time
        // the row is clicked.
        connect(button, &QAbstractButton::clicked, this, [this, result] { chooseResult(result); });
        resultsColumn_->insertWidget(at++, button);
        // A child made while its parent is already on screen starts hidden.
        button->show();
        resultButtons_.append(button);
    }
}

// A row is a fixed picture of its shortcut and is not updated in place; refreshShortcuts() makes
// another one when the shortcut differs.
QWidget* AddStep::makeShortcutRow(const ShortcutItem& shortcut) {
    auto* rowWidget = new Panel(7, 0.5, false, listScroll_->widget());
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(10);
    // Also a browser tab's target is looked up as a path.
    ShortcutItem target = shortcut;
    target.targetType = ShortcutItem::detect(shortcut.targetPath);
    row->addWidget(new TargetIconView(target, 20, rowWidget));
    auto* name = new ThemedLabel(shortcut.name, uiFont(12), ThemedLabel::role(&Theme::textPrimary),
                                 rowWidget);
    name->setElideMode(Qt::ElideRight);
    row->addWidget(name, 1);
    // A shortcut without a combination is still listed, just without a badge.
    if (shortcut.keyCombo) row->addWidget(new KeyComboBadgeView(*shortcut.keyCombo, rowWidget));
    return rowWidget;
}

// Sorts the present rows by id, takes over those whose shortcut is unchanged and makes the rest.
// With rows A, B, C and a new list of A, a changed B, and D, the row of A is kept, rows for B and
// D are made, and the old B and C are deleted.
void AddStep::refreshShortcuts() {
    const std::vector<ShortcutItem> shortcuts =
        viewModel_ ? viewModel_->shortcuts() : std::vector<ShortcutItem>{};
    QHash<QUuid, std::pair<ShortcutItem, QWidget*>> shown;
    shown.reserve(qsizetype(rows_.size()));
    // From here until rows_ is replaced its entries must not be used: they have been handed to the
    // map, or their widgets deleted.
    for (auto& entry : rows_) {
        // Two rows of one id (a hand-edited file) are both made again.
        if (const auto twin = shown.constFind(entry.first.id); twin != shown.cend()) {
            delete twin->second;
            shown.erase(twin);
            delete entry.second;
            continue;
        }
        shown.insert(entry.first.id, std::move(entry));
    }
    std::vector<std::pair<ShortcutItem, QWidget*>> rows;
    rows.reserve(shortcuts.size());
    for (const ShortcutItem& shortcut : shortcuts) {
        const auto kept = shown.find(shortcut.id);
        // The whole item is compared, not just the id, so a new name or combination gets a new
        // row. A kept row leaves the map at once; a second shortcut of the same id then finds
        // nothing and gets a row of its own.
        if (kept != shown.end() && kept->first == shortcut) {
            rows.push_back(std::move(*kept));
            shown.erase(kept);
        } else {
            rows.emplace_back(shortcut, makeShortcutRow(shortcut));
        }
    }
    // What is left belongs to shortcuts that were removed, or is the old row of one that changed.
    for (const auto& gone : std::as_const(shown)) delete gone.second;
    rows_ = std::move(rows);
    // The layout in the list's order; rows already in place stay where they are.
    for (int i = 0; i < int(rows_.size()); ++i) {
        QWidget* row = rows_[size_t(i)].second;
        // After each pass the places up to i are right. For a change from A, B to B, A, place 0
        // holds A, so B is taken out and put in at 0; A has thereby moved to place 1 and is
        // skipped there.
        if (listColumn_->itemAt(i) && listColumn_->itemAt(i)->widget() == row) continue;
        listColumn_->removeWidget(row);
        listColumn_->insertWidget(i, row);
        // Needed before the height is worked out below, since a layout leaves hidden widgets out
        // of its size hint and new rows start hidden.
        row->show();
    }
    // As high as the rows, scrolling beyond 100.
    listScroll_->widget()->adjustSize();
    listScroll_->setFixedHeight(
        std::min(100, listScroll_->widget()->layout()->sizeHint().height()));
    const bool any = !shortcuts.empty();
    divider_->setVisible(any);
    list_->setVisible(any);
    // Shows the full number, while the progress row stops at the goal: with five shortcuts this
    // says 5 and the progress "3 of 3 ✓".
    listTitle_->setText(tr("Your shortcuts · %1").arg(qulonglong(shortcuts.size())));
    refreshProgress();
}

void AddStep::refreshProgress() {
    const int count = done(viewModel_ ? viewModel_->shortcuts().size() : 0);
    // The member is a plain QWidget because the header cannot name a class of this unnamed
    // namespace. The cast holds as long as the constructor makes capsules_ a ProgressCapsules.
    static_cast<ProgressCapsules*>(capsules_)->setDone(count);
    count_->setText(countText(count));
    count_->setPaint(count >= kGoal ? ThemedLabel::fixed(systemGreen()) : ThemedLabel::gradient());
}

// chosen_ alone decides the phase, so whatever sets or resets it has to call this afterwards;
// otherwise the old half stays on screen.
void AddStep::refreshPhase() {
    const bool searching = !chosen_;
    searchField_->setVisible(searching);
    results_->setVisible(searching);
    binding_->setVisible(!searching);
}

void AddStep::refreshAdd() {
    // The choice is not looked at, because the button sits in the part that is shown only while a
    // target is chosen.
    add_->setEnabled(recorder_->currentCombo().has_value());
}

QWidget* makeAddStep(const OnboardingStepContext& context, QWidget* parent) {
    // Without a search factory in the services the pointer stays null and AddStep makes its own
    // service. One made here passes into the step's ownership.
    TargetSearchService* search =
        context.services.makeSearch ? context.services.makeSearch() : nullptr;
    return new AddStep(context.viewModel, search, context.clock(), parent);
}

}  // namespace skimbolt
