#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <memory>
#include <optional>
#include <vector>

#include "core/key_combo.h"
#include "core/shortcut_item.h"
#include "platform/key_table.h"

class QKeyEvent;

namespace skimbolt {

class ShortcutListViewModel;

// Records one key combination for a shortcut. While recording it takes every key press made in
// the program's own windows, and accepts one only when it has a modifier, is not kept by the
// desktop and is not another shortcut's open or hide combination. The global hot keys are
// suspended while it records, so a press of one reaches it, and a combination another
// program has grabbed is refused. Main thread only.
class KeyRecorderViewModel : public QObject {
    Q_OBJECT
public:
    static constexpr uint16_t kEscapeKeyCode = KeyCode::escape;

    // What a key press comes to.
    struct Decision {
        enum class Kind { stop, refuse, accept };
        Kind kind = Kind::stop;
        QString message;  // the refusal's text
        KeyCombo combo;   // the accepted combination
    };

    explicit KeyRecorderViewModel(QObject* parent = nullptr);
    ~KeyRecorderViewModel() override;

    const std::optional<KeyCombo>& currentCombo() const { return currentCombo_; }
    void setCurrentCombo(const std::optional<KeyCombo>& combo);
    bool isRecording() const { return isRecording_; }
    const std::optional<QString>& conflictMessage() const { return conflictMessage_; }
    void setConflictMessage(const std::optional<QString>& message);
    // Whether the key monitor is installed (exactly while recording).
    bool hasLocalMonitor() const { return localMonitor_ != nullptr; }

    const std::optional<QUuid>& editingItemId() const { return editingItemId_; }
    void setEditingItemId(const std::optional<QUuid>& id) { editingItemId_ = id; }
    ShortcutListViewModel* shortcutListViewModel() const { return shortcutListViewModel_; }
    void setShortcutListViewModel(ShortcutListViewModel* model) { shortcutListViewModel_ = model; }

    // The common-shortcut warning for the recorded combination and the hide key it brings
    // under the list's settings (unless the edited shortcut has a hide key of its own).
    std::optional<QString> commonShortcutWarning() const;

    void startRecording();
    void stopRecording();
    // Whether any recorder is recording now (a key press then belongs to it).
    static bool anyRecording();

    // One key-down while recording, as stored key code and modifiers.
    void handleKeyEvent(uint16_t keyCode, KeyCombo::ModifierFlags modifiers);

    // The rule behind handleKeyEvent. `shortcuts` is null when there is no list to search.
    static Decision decide(uint16_t keyCode, KeyCombo::ModifierFlags modifiers,
                           const std::vector<ShortcutItem>* shortcuts,
                           const std::optional<QUuid>& editingItemId);

    // The stored key code and modifiers of a key event; nothing for a press of a modifier key
    // alone or of a key the key table does not know.
    struct KeyPress {
        uint16_t keyCode = 0;
        KeyCombo::ModifierFlags modifiers;
    };
    static std::optional<KeyPress> keyPress(const QKeyEvent& event);

Q_SIGNALS:
    void currentComboChanged();
    void isRecordingChanged();
    void conflictMessageChanged();

private:
    class LocalMonitor;
    // Shows why a press was refused (and traces it).
    void refuse(const QString& message);

    std::optional<KeyCombo> currentCombo_;
    bool isRecording_ = false;
    std::optional<QString> conflictMessage_;
    std::unique_ptr<LocalMonitor> localMonitor_;
    std::optional<QUuid> editingItemId_;
    QPointer<ShortcutListViewModel> shortcutListViewModel_;
    // The view model whose hot keys this recorder suspended, to register them again.
    QPointer<ShortcutListViewModel> suspended_;
};

}  // namespace skimbolt
