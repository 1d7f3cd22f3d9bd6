#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "platform/clock.h"
#include "popover/popover_route.h"

class QAbstractButton;

namespace skimbolt {

class FieldBox;
class GradientButton;
class ShortcutListViewModel;
class ThemedLabel;

// The export screen: writes the whole configuration, in the configuration file's form, to a
// JSON file in Downloads, Desktop or Documents.
class ExportInlineView : public QWidget {
    Q_OBJECT
public:
    enum class Destination { downloads, desktop, documents };

    struct Phase {
        enum class Kind { done, idle, failed };
        Kind kind = Kind::idle;
        QString path;  // the written file, for done
        bool operator==(const Phase&) const = default;
    };

    // The standard folder of a destination when it exists.
    using FolderLookup = std::function<std::optional<QString>(Destination)>;
    // Shows the written file in the file manager.
    using Reveal = std::function<void(const QString& path)>;

    ExportInlineView(ShortcutListViewModel* viewModel, PopoverRouteBinding route,
                     QWidget* parent = nullptr, Clock& clock = Clock::system(),
                     FolderLookup folders = {}, Reveal reveal = {});

    static QString label(Destination destination);
    static QString symbol(Destination destination);
    static std::optional<QString> folderURL(Destination destination);
    // "Export 1 shortcut", "Export 0 shortcuts", "Export 12 shortcuts".
    static QString buttonTitle(size_t count);
    static QString failureText();

    Destination destination() const { return destination_; }
    const Phase& phase() const { return phase_; }
    QString fileName() const;

    // The export button's action.
    void exportNow();
    // A chip's action: selects the folder; a failure goes back to the button.
    void chooseDestination(Destination destination);
    // "Show in Folder".
    void showInFolder();

    FieldBox* nameField() const { return name_; }
    GradientButton* exportButton() const { return export_; }
    ThemedLabel* failureLabel() const { return failure_; }
    ThemedLabel* savedLabel() const { return saved_; }
    QAbstractButton* showButton() const { return show_; }
    QAbstractButton* chip(Destination destination) const;

private:
    void writeExport(const QString& folder);
    void refresh();

    QPointer<ShortcutListViewModel> viewModel_;
    PopoverRouteBinding route_;
    FolderLookup folders_;
    Reveal reveal_;
    Destination destination_ = Destination::downloads;
    Phase phase_;
    Destination written_ = Destination::downloads;  // the folder named after a success

    FieldBox* name_;
    QList<QAbstractButton*> chips_;
    GradientButton* export_;
    ThemedLabel* failure_;
    QWidget* done_;
    ThemedLabel* saved_;
    QAbstractButton* show_;
};

}  // namespace skimbolt
