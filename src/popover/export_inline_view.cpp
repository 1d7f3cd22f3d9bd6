/*
 * Builds the export screen and drives it from one piece of state, the phase: idle shows the export
 * button, failed the error text, done the saved line and its link. An export looks up the chosen
 * folder, writes the encoded configuration there through ExportFile and stores the outcome in the
 * phase. Handlers change the state first and then call refresh(), which brings the widgets in line
 * with it. Typing a name or a change to the shortcuts also ends in refresh().
 */
#include "popover/export_inline_view.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <cmath>

#include "core/config_codec.h"
#include "core/debug_log.h"
#include "core/shortcut_list_view_model.h"
#include "core/storage_service.h"
#include "platform/file_manager.h"
#include "popover/default_animation.h"
#include "popover/export_file.h"
#include "popover/popover_header.h"
#include "ui/capsule_button.h"
#include "ui/drawing.h"
#include "ui/field_box.h"
#include "ui/glyph.h"
#include "ui/glyph_view.h"
#include "ui/gradient_button.h"
#include "ui/labeled_section.h"
#include "ui/system_colors.h"
#include "ui/themed_label.h"

namespace skimbolt {

namespace {

// Gives the chips their order on screen. It must match the order of the enum, because chip() uses
// the enum value as an index into the list built from this array.
constexpr ExportInlineView::Destination kDestinations[] = {
    ExportInlineView::Destination::downloads, ExportInlineView::Destination::desktop,
    ExportInlineView::Destination::documents};

// A folder choice: its symbol over its name on a rounded tile, marked when selected.
class DestinationChip : public QAbstractButton {
public:
    DestinationChip(ExportInlineView::Destination destination, QWidget* parent)
        : QAbstractButton(parent), destination_(destination) {
        setText(ExportInlineView::label(destination));
        // A click toggles a checkable button before clicked is emitted, so clicking the selected
        // chip unchecks it for a moment. chooseDestination() then reaches refresh(), which checks
        // it again.
        setCheckable(true);
        setAutoExclusive(false);
        // A click on a chip leaves the keyboard focus where it was, for example in the name field.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override {
        // Measured in the heavier font of the selected state, so the hint stays the same when the
        // selection moves.
        const int label = int(std::ceil(QFontMetricsF(uiFont(11, QFont::DemiBold)).height()));
        const int symbol = int(std::ceil(Glyph::sideFor(16)));
        // 12 above and below, with 6 between symbol and label; paintEvent() uses the same gap of
        // 6.
        return QSize(80, 12 + symbol + 6 + label + 12);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const Theme theme = themeFor(this);
        const bool selected = isChecked();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF frame(rect());
        QColor fill = theme.accent;
        fill.setAlphaF(0.16);
        fillRounded(painter, frame, 10, selected ? QBrush(fill) : QBrush(theme.surface));
        strokeRoundedInside(painter, frame, 10, selected ? theme.accent : theme.border,
                            selected ? 1.5 : 1);

        const QFont font = uiFont(11, selected ? QFont::DemiBold : QFont::Normal);
        const qreal labelHeight = QFontMetricsF(font).height();
        const qreal side = Glyph::sideFor(16);
        // Centres symbol, gap and label as one block. With a frame 60 high, a symbol of 20 and a
        // label of 14, the block is 40 high and starts at 10.
        const qreal top = (frame.height() - (side + 6 + labelHeight)) / 2;
        Glyph::paint(painter, QRectF(frame.center().x() - side / 2, top, side, side),
                     ExportInlineView::symbol(destination_),
                     selected ? theme.accent : theme.textSecondary);
        painter.setFont(font);
        painter.setPen(selected ? theme.textPrimary : theme.textSecondary);
        painter.drawText(QRectF(0, top + side + 6, frame.width(), labelHeight),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text());
    }

private:
    ExportInlineView::Destination destination_;
};

}  // namespace

// An empty folder lookup or reveal function is replaced by the real one, so a caller can pass its
// own to stay away from the user's desktop. The clock is read once for the suggested name and not
// kept: a screen left open past midnight still suggests the old date.
ExportInlineView::ExportInlineView(ShortcutListViewModel* viewModel, PopoverRouteBinding route,
                                   QWidget* parent, Clock& clock, FolderLookup folders,
                                   Reveal reveal)
    : QWidget(parent),
      viewModel_(viewModel),
      route_(std::move(route)),
      folders_(folders ? std::move(folders) : FolderLookup(&ExportInlineView::folderURL)),
      reveal_(reveal ? std::move(reveal) : Reveal(&revealInFileManager)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new PopoverHeader(tr("Export shortcuts"), true, PopoverRoute::settings(),
                                        route_, nullptr, this));

    auto* body = new QVBoxLayout;
    body->setContentsMargins(14, 14, 14, 14);
    body->setSpacing(16);
    column->addLayout(body, 1);

    auto* description = new ThemedLabel(
        tr("Saves your complete shortcut set as a file you can import on any computer."),
        uiFont(12), ThemedLabel::role(&Theme::textSecondary), this);
    description->setWordWrap(true);
    body->addWidget(description);

    name_ = new FieldBox(QStringLiteral("Skimbolt-Export"));
    name_->row()->setSpacing(4);
    name_->edit()->setText(ExportFile::defaultName(clock.now().date()));
    name_->row()->addWidget(new ThemedLabel(QStringLiteral(".json"), uiFont(12),
                                            ThemedLabel::role(&Theme::textSecondary), name_));
    body->addWidget(new LabeledSection(tr("File name"), name_, this));
    // Connected after the first setText() on purpose: refresh() uses the chips, the button and the
    // result widgets, which do not exist yet at this point.
    connect(name_->edit(), &QLineEdit::textChanged, this, &ExportInlineView::refresh);

    auto* chips = new QWidget;
    auto* chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(8);
    // Appended in array order, which is what lets chip() find a chip by its enum value.
    for (const Destination destination : kDestinations) {
        auto* chip = new DestinationChip(destination, chips);
        chipRow->addWidget(chip);
        chips_ << chip;
        connect(chip, &QAbstractButton::clicked, this,
                [this, destination] { chooseDestination(destination); });
    }
    body->addWidget(new LabeledSection(tr("Save to"), chips, this));

    // The zero only fills the title until the refresh() at the end of the constructor puts in the
    // real count.
    export_ = new GradientButton(
        buttonTitle(0), std::nullopt, [this] { exportNow(); }, this);
    export_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    body->addWidget(export_);

    failure_ = new ThemedLabel(failureText(), uiFont(12), ThemedLabel::fixed(systemOrange()), this);
    failure_->setWordWrap(true);
    body->addWidget(failure_);

    // Holds the saved line and the link together, so that refresh() can show or hide them, and
    // writeExport() fade them in, as one widget.
    done_ = new QWidget(this);
    auto* doneColumn = new QVBoxLayout(done_);
    doneColumn->setContentsMargins(0, 10, 0, 10);
    doneColumn->setSpacing(10);
    auto* savedRow = new QHBoxLayout;
    savedRow->setSpacing(8);
    savedRow->addStretch(1);
    savedRow->addWidget(new GlyphView(QStringLiteral("checkmark.circle.fill"), 13,
                                      ThemedLabel::fixed(systemGreen()), done_));
    saved_ = new ThemedLabel(QString(), uiFont(13, QFont::DemiBold),
                             ThemedLabel::role(&Theme::textPrimary), done_);
    savedRow->addWidget(saved_);
    savedRow->addStretch(1);
    doneColumn->addLayout(savedRow);
    show_ = new CapsuleButton(tr("Show in Folder"), uiFont(12, QFont::Medium),
                              ThemedLabel::role(&Theme::accent), nullptr, QMarginsF(), done_);
    doneColumn->addWidget(show_, 0, Qt::AlignHCenter);
    connect(show_, &QAbstractButton::clicked, this, &ExportInlineView::showInFolder);
    body->addWidget(done_);
    body->addStretch(1);

    // Without a view model the screen still opens: it counts 0 shortcuts, and an export ends in
    // the failed phase.
    if (viewModel_)
        connect(viewModel_, &ShortcutListViewModel::shortcutsChanged, this,
                &ExportInlineView::refresh);
    // Sets the first state: Downloads checked, the button shown, and both results hidden. It has
    // to come last, once every widget it touches exists.
    refresh();
}

QString ExportInlineView::label(Destination destination) {
    switch (destination) {
        case Destination::downloads:
            return QStringLiteral("Downloads");
        case Destination::desktop:
            return QStringLiteral("Desktop");
        case Destination::documents:
            return QStringLiteral("Documents");
    }
    // Reached only by a value outside the enum. With no default case above, a compiler can warn
    // when a new destination lacks a label.
    return {};
}

QString ExportInlineView::symbol(Destination destination) {
    switch (destination) {
        case Destination::downloads:
            return QStringLiteral("arrow.down.circle");
        case Destination::desktop:
            return QStringLiteral("menubar.dock.rectangle");
        case Destination::documents:
            return QStringLiteral("doc.on.doc");
    }
    return {};
}

std::optional<QString> ExportInlineView::folderURL(Destination destination) {
    QStandardPaths::StandardLocation location = QStandardPaths::DownloadLocation;
    if (destination == Destination::desktop) location = QStandardPaths::DesktopLocation;
    if (destination == Destination::documents) location = QStandardPaths::DocumentsLocation;
    // The user's folder from the XDG user directories; a fresh account may not have it yet, and
    // a file manager creates it on first use too.
    const QString folder = QStandardPaths::writableLocation(location);
    if (folder.isEmpty()) return std::nullopt;
    // A failed mkpath() is only logged here; the isDir() check below decides the result. That
    // check also covers a plain file holding the folder's name: it exists, so nothing is created,
    // but it is no directory.
    if (!QFileInfo::exists(folder) && !QDir().mkpath(folder))
        debugLog(QStringLiteral("export: could not create '%1'").arg(folder));
    if (!QFileInfo(folder).isDir()) return std::nullopt;
    return folder;
}

QString ExportInlineView::buttonTitle(size_t count) {
    return QStringLiteral("Export %1 shortcut%2").arg(count).arg(count == 1 ? "" : "s");
}

QString ExportInlineView::failureText() {
    return QStringLiteral("Couldn't write the file there - try another destination.");
}

QString ExportInlineView::fileName() const {
    return name_->text();
}

QAbstractButton* ExportInlineView::chip(Destination destination) const {
    // The index is the enum value, so documents is 2. value() gives null for an index outside the
    // list instead of asserting.
    return chips_.value(int(destination));
}

void ExportInlineView::exportNow() {
    // Repeats the rule that disables the button, since this method is public and can be called
    // without it. The phase stays as it was.
    if (ExportFile::trimmedName(fileName()).isEmpty()) return;
    const auto folder = folders_(destination_);
    if (!folder) {
        debugLog(QStringLiteral("export FAILED: no %1 folder").arg(label(destination_)));
        // This failure appears at once; only outcomes from writeExport() are faded in.
        phase_ = Phase{Phase::Kind::failed, {}};
        refresh();
        return;
    }
    writeExport(*folder);
}

void ExportInlineView::writeExport(const QString& folder) {
    // viewModel_ is a QPointer, so it is also null here when the view model was destroyed while
    // the screen was open.
    if (!viewModel_) {
        phase_ = Phase{Phase::Kind::failed, {}};
        refresh();
        return;
    }
    // A name holding "/" or a line break, or starting with ".", is refused here too.
    const auto written =
        ExportFile::write(folder, fileName(), ConfigCodec::encode(viewModel_->config()));
    if (written) {
        phase_ = Phase{Phase::Kind::done, *written};
        // Kept apart from destination_, which moves with each chip click, while the saved line
        // must go on naming the folder that was used.
        written_ = destination_;
    } else {
        debugLog(QStringLiteral("export FAILED: could not write '%1' in '%2'")
                     .arg(ExportFile::trimmedName(fileName()), folder));
        phase_ = Phase{Phase::Kind::failed, {}};
    }
    // Has to be read before refresh() changes the visibility. isHidden() tells whether the widget
    // itself was hidden, whatever the state of its parents. An export started while a result is
    // already showing therefore replaces it without a fade.
    const bool resultWasHidden = done_->isHidden() && failure_->isHidden();
    refresh();
    // The result comes in with the default animation.
    if (resultWasHidden) fadeInWithDefaultAnimation(written ? done_ : failure_);
}

void ExportInlineView::chooseDestination(Destination destination) {
    // After a write to Downloads, choosing Downloads keeps the result, while choosing Documents
    // returns to idle and drops the path. A failure is cleared by any chip, the selected one
    // included, because the export button is hidden until then.
    destination_ = destination;
    // After a write, another chip means another export: "Saved to …" would no longer match it.
    if (phase_.kind == Phase::Kind::failed ||
        (phase_.kind == Phase::Kind::done && destination != written_))
        phase_ = Phase{};
    refresh();
}

void ExportInlineView::showInFolder() {
    // Only the done phase carries a path, so in the others the call does nothing.
    if (phase_.kind == Phase::Kind::done) reveal_(phase_.path);
}

void ExportInlineView::refresh() {
    // setChecked() does not emit clicked, so this cannot call back into chooseDestination().
    for (const Destination destination : kDestinations)
        chip(destination)->setChecked(destination == destination_);

    const size_t count = viewModel_ ? viewModel_->shortcuts().size() : 0;
    // The count affects the title only; an empty set can still be exported.
    export_->setText(buttonTitle(count));
    const bool enabled = !ExportFile::trimmedName(fileName()).isEmpty();
    export_->setEnabled(enabled);

    // A phase has one kind, so exactly one of these three widgets is shown.
    export_->setVisible(phase_.kind == Phase::Kind::idle);
    failure_->setVisible(phase_.kind == Phase::Kind::failed);
    done_->setVisible(phase_.kind == Phase::Kind::done);
    // Names the folder actually written to, whatever is selected since.
    saved_->setText(QStringLiteral("Saved to ") + label(written_));
}

}  // namespace skimbolt
