/*
 * Shows a row of icon tiles and passes a click on to the settings screen, which changes the
 * setting. Tiles keep no selection of their own: they compare their name with the view model's
 * current one whenever they are painted or asked. A change of that name repaints the whole row, so
 * the old mark goes as the new one appears.
 */
#include "settings/menu_bar_icon_section.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>

#include "core/shortcut_list_view_model.h"
#include "settings/settings_inline_view.h"
#include "settings/settings_state.h"
#include "ui/drawing.h"
#include "ui/menu_icon_preview.h"
#include "ui/theme.h"

namespace skimbolt {

namespace {

// A button that draws its own frame around an icon preview and asks a callback whether it is the
// chosen one.
class IconTile : public QAbstractButton {
public:
    IconTile(const QString& name, std::function<bool()> selected, QWidget* parent)
        : QAbstractButton(parent), selected_(std::move(selected)) {
        // The object name doubles as the tile's key: tile() searches by it and selectedTile()
        // returns it.
        setObjectName(name);
        setFixedSize(38, 38);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        auto* center = new QHBoxLayout(this);
        center->setContentsMargins(0, 0, 0, 0);
        auto* preview = new MenuIconPreview(name, this);
        // Without this the preview would take the mouse events over the middle of the tile and the
        // button would miss clicks there.
        preview->setAttribute(Qt::WA_TransparentForMouseEvents);
        center->addWidget(preview, 0, Qt::AlignCenter);
    }
    bool isSelected() const { return selected_ && selected_(); }

protected:
    void paintEvent(QPaintEvent*) override {
        const Theme theme = themeFor(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF frame(rect());
        if (isSelected()) {
            QColor fill = theme.accent;
            fill.setAlphaF(0.16);
            fillRounded(painter, frame, 9, fill);
            strokeRoundedInside(painter, frame, 9, theme.accent, 1.5);
        } else {
            fillRounded(painter, frame, 9, theme.surface);
            strokeRoundedInside(painter, frame, 9, theme.border, 1);
        }
    }

private:
    std::function<bool()> selected_;
};

}  // namespace

MenuBarIconSection::MenuBarIconSection(SettingsInlineView& screen, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // Guarded pointers: the callbacks below may run after the view model or the screen is gone,
    // and then do nothing.
    QPointer<ShortcutListViewModel> model = screen.viewModel();
    QPointer<SettingsInlineView> owner(&screen);
    for (const QString& name : iconOptions()) {
        auto* tile = new IconTile(
            name, [model, name] { return model && model->menuBarIconName() == name; }, this);
        connect(tile, &QAbstractButton::clicked, this, [owner, name] {
            if (owner) owner->setMenuBarIcon(name);
        });
        tiles_ << tile;
        row->addWidget(tile);
    }
    row->addStretch(1);
    if (model)
        connect(model, &ShortcutListViewModel::menuBarIconNameChanged, this, [this] {
            // Both the tile losing the mark and the one gaining it must redraw, and neither knows
            // of the change by itself.
            for (QAbstractButton* tile : tiles_) tile->update();
        });
}

QAbstractButton* MenuBarIconSection::tile(const QString& name) const {
    for (QAbstractButton* tile : tiles_)
        if (tile->objectName() == name) return tile;
    return nullptr;
}

QString MenuBarIconSection::selectedTile() const {
    // The cast holds because the constructor fills tiles_ with IconTile objects and nothing else
    // adds to it.
    for (QAbstractButton* tile : tiles_)
        if (static_cast<IconTile*>(tile)->isSelected()) return tile->objectName();
    return {};
}

}  // namespace skimbolt
