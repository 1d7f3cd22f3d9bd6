#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>
#include <vector>

#include "core/key_combo.h"
#include "core/shortcut_item.h"
#include "ui/theme.h"

namespace skimbolt {

// One bindable target of the capture card.
struct CaptureCandidate {
    QUrl url;      // a file address (cleaned path), or a browser tab's web address
    QString name;  // shown on the card and given to a new shortcut
    bool isApp = false;
    std::optional<QString> browserBundleID;  // only for a browser tab

    // What a shortcut for this candidate stores as its target: the path, or the tab's address.
    QString targetKey() const;
    bool operator==(const CaptureCandidate&) const = default;
};

// The capture card's state; the card view draws it and redraws on changed(). Main thread.
class CaptureModel : public QObject {
    Q_OBJECT
public:
    struct Phase {
        enum class Kind { conflict, taken, bound, removed, ready };
        Kind kind = Kind::ready;
        // conflict, taken and bound: the pressed; removed: the old key
        std::optional<KeyCombo> combo;
        QString otherName;  // conflict: the shortcut that holds the combination

        static Phase ready() { return {}; }
        static Phase conflict(KeyCombo combo, QString other) {
            return {Kind::conflict, combo, std::move(other)};
        }
        // Another program (the window manager) holds the combination.
        static Phase taken(KeyCombo combo) { return {Kind::taken, combo, {}}; }
        static Phase bound(KeyCombo combo) { return {Kind::bound, combo, {}}; }
        static Phase removed(std::optional<KeyCombo> combo) { return {Kind::removed, combo, {}}; }
        bool operator==(const Phase&) const = default;
    };

    using QObject::QObject;

    std::vector<CaptureCandidate> candidates;
    int selected = 0;
    std::optional<ShortcutItem> existing;
    Phase phase;
    Theme theme{AppTheme::brand};
    std::optional<KeyCombo> pendingConflict;

    // The candidate at `selected`, when that lies inside the list.
    const CaptureCandidate* current() const;
    // The name of the candidate Tab would select next; empty when there is none.
    QString nextCandidateName() const;

    // Tells the view to redraw; called after every change.
    void announce() { Q_EMIT changed(); }

Q_SIGNALS:
    void changed();
};

}  // namespace skimbolt
