/*
 * Records a combination by filtering key events of the whole application. A press runs from
 * LocalMonitor through keyPress, which translates it, to handleKeyEvent, which has decide judge it
 * and then stops, shows a refusal or stores the result. startRecording installs the monitor and
 * suspends the hot keys; stopRecording undoes both, and each way of ending a recording goes
 * through it.
 */
#include "core/key_recorder_view_model.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <utility>

#include "core/debug_log.h"
#include "core/shortcut_list_view_model.h"
#include "platform/hotkey_center.h"
#include "platform/key_table.h"
#include "platform/keyboard_layout.h"

namespace skimbolt {

namespace {
// Counts installed monitors across all recorders. It changes only where localMonitor_ is created
// or reset, so repeated starts or stops cannot skew it.
int recordingCount = 0;
}  // namespace

// Takes every key press made in the program's own windows while the recorder records, so no
// text field or button sees it. Holds the recorder weakly.
class KeyRecorderViewModel::LocalMonitor : public QObject {
public:
    explicit LocalMonitor(KeyRecorderViewModel* recorder) : recorder_(recorder) {
        // A filter on the application object sees events before the widget they are sent to.
        // Without an application none is installed, but handleKeyEvent can still be called
        // directly.
        if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
    }
    ~LocalMonitor() override {
        if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        Q_UNUSED(watched);
        if (event->type() == QEvent::ShortcutOverride) {
            // Accepted, the press comes as a key press instead of firing a shortcut.
            event->accept();
            return true;
        }
        // Key releases and all other events go on to their receivers.
        if (event->type() != QEvent::KeyPress) return false;
        const auto press = keyPress(*static_cast<QKeyEvent*>(event));
        // Escape or an accepted press leads to stopRecording, which destroys this monitor during
        // the call, so no member may be touched afterwards. A press that cannot be translated is
        // swallowed as well, without a message.
        if (press && recorder_) recorder_->handleKeyEvent(press->keyCode, press->modifiers);
        return true;
    }

private:
    QPointer<KeyRecorderViewModel> recorder_;
};

KeyRecorderViewModel::KeyRecorderViewModel(QObject* parent) : QObject(parent) {}

KeyRecorderViewModel::~KeyRecorderViewModel() {
    // A recorder destroyed while recording must still drop its filter, lower the count and resume
    // the hot keys.
    stopRecording();
}

void KeyRecorderViewModel::setCurrentCombo(const std::optional<KeyCombo>& combo) {
    if (currentCombo_ == combo) return;
    currentCombo_ = combo;
    Q_EMIT currentComboChanged();
}

void KeyRecorderViewModel::setConflictMessage(const std::optional<QString>& message) {
    if (conflictMessage_ == message) return;
    conflictMessage_ = message;
    Q_EMIT conflictMessageChanged();
}

void KeyRecorderViewModel::startRecording() {
    // Each step has its own guard, so a second start while recording only clears the message.
    if (!isRecording_) {
        isRecording_ = true;
        Q_EMIT isRecordingChanged();
    }
    setConflictMessage(std::nullopt);
    if (!localMonitor_) {
        localMonitor_ = std::make_unique<LocalMonitor>(this);
        ++recordingCount;
    }
    // A combination already bound must reach the recorder, not run its shortcut. Hot keys that
    // quick capture holds suspended stay its own to restore.
    if (shortcutListViewModel_ && !suspended_ && !shortcutListViewModel_->hotkeysSuspended()) {
        // Kept apart from shortcutListViewModel_, which can be replaced during recording: the
        // model resumed must be the one suspended here.
        suspended_ = shortcutListViewModel_;
        suspended_->suspendHotkeys();
    }
}

std::optional<QString> KeyRecorderViewModel::commonShortcutWarning() const {
    if (!currentCombo_) return std::nullopt;
    std::optional<KeyCombo> hideKey;
    if (shortcutListViewModel_) {
        // The derived hide key is the default. Only the item being edited can override it, and
        // only if it has a hide key of its own.
        hideKey = shortcutListViewModel_->config().derivedHideKey(*currentCombo_);
        for (const ShortcutItem& item : shortcutListViewModel_->shortcuts())
            if (editingItemId_ && item.id == *editingItemId_ && item.hideKeyCombo)
                hideKey = item.hideKeyCombo;
    }
    return currentCombo_->commonShortcutWarning(hideKey);
}

bool KeyRecorderViewModel::anyRecording() {
    return recordingCount > 0;
}

void KeyRecorderViewModel::stopRecording() {
    if (isRecording_) {
        isRecording_ = false;
        Q_EMIT isRecordingChanged();
    }
    if (localMonitor_) {
        localMonitor_.reset();
        --recordingCount;
    }
    // suspended_ is emptied before the call, so a repeated stop resumes nothing twice. If the
    // model has been destroyed, the QPointer is null and the resume is skipped.
    if (const QPointer<ShortcutListViewModel> model = std::exchange(suspended_, nullptr))
        model->resumeHotkeys();
}

// The tests run from general to specific and the first that applies decides: Escape, no modifier,
// reserved by the system, taken by a shortcut. Nothing is changed here; handleKeyEvent acts on the
// result.
KeyRecorderViewModel::Decision KeyRecorderViewModel::decide(
    uint16_t keyCode, KeyCombo::ModifierFlags modifiers, const std::vector<ShortcutItem>* shortcuts,
    const std::optional<QUuid>& editingItemId) {
    using Kind = Decision::Kind;
    // Tested before the modifiers, so Escape stops even with Shift held and can never be part of a
    // recorded combination.
    if (keyCode == kEscapeKeyCode) return {Kind::stop, {}, {}};
    // Only the four modifiers count; anything else the caller passed is not one.
    const KeyCombo::ModifierFlags kept =
        modifiers & KeyCombo::ModifierFlags(
                        KeyCombo::ModifierFlags::kCommand | KeyCombo::ModifierFlags::kOption |
                        KeyCombo::ModifierFlags::kControl | KeyCombo::ModifierFlags::kShift);
    if (kept.isEmpty())
        return {
            Kind::refuse,
            QStringLiteral("Please include at least one modifier key (Ctrl, Alt, Shift, Super)"),
            {}};
    // Built from the masked flags, so a stray bit can neither hide a match below nor end up in the
    // accepted combination.
    const KeyCombo combo{keyCode, kept};
    if (systemReservedCombos().count(combo))
        return {
            Kind::refuse,
            combo.longDisplayString() + QStringLiteral(" is a system shortcut and cannot be used."),
            {}};
    if (shortcuts) {
        for (const ShortcutItem& item : *shortcuts) {
            // The edited shortcut may keep its own open key, but one key cannot both open
            // and hide it.
            const bool edited = editingItemId && item.id == *editingItemId;
            // If Mail opens with Ctrl+A and hides with Ctrl+Alt+A, editing Mail accepts Ctrl+A
            // again but refuses Ctrl+Alt+A. An item without a combination matches nothing.
            if ((!edited && item.keyCombo == combo) || item.hideKeyCombo == combo)
                return {Kind::refuse,
                        combo.longDisplayString() + QStringLiteral(" is already assigned to \"") +
                            item.name + QLatin1Char('"'),
                        {}};
        }
    }
    return {Kind::accept, {}, combo};
}

void KeyRecorderViewModel::refuse(const QString& message) {
    debugLog(QStringLiteral("recorder: refused: ") + message);
    setConflictMessage(message);
}

void KeyRecorderViewModel::handleKeyEvent(uint16_t keyCode, KeyCombo::ModifierFlags modifiers) {
    // Null once the list's model is destroyed; decide then skips the search for duplicates.
    const std::vector<ShortcutItem>* shortcuts =
        shortcutListViewModel_ ? &shortcutListViewModel_->shortcuts() : nullptr;
    const Decision decision = decide(keyCode, modifiers, shortcuts, editingItemId_);
    switch (decision.kind) {
        case Decision::Kind::stop:
            stopRecording();
            break;
        case Decision::Kind::refuse:
            refuse(decision.message);
            break;
        case Decision::Kind::accept:
            // Our own hot keys are suspended now: a refused grab is another program's.
            if (shortcutListViewModel_ && shortcutListViewModel_->probeHotkey(decision.combo) ==
                                              HotkeyCenter::kEventHotKeyExistsErr) {
                refuse(decision.combo.longDisplayString() +
                       QStringLiteral(" is used by the window manager or another program."));
                break;
            }
            // Stored before recording stops, so a slot on isRecordingChanged already finds the new
            // combination.
            setCurrentCombo(decision.combo);
            setConflictMessage(std::nullopt);
            stopRecording();
            break;
    }
}

// Identifies the key by its native scan code, not by the character it types: scan code to the
// layout's key name, then to the stored code. With the evdev keymap, scan code 38 with Super and
// Shift becomes key code 0 with command and shift. A miss at either step gives nothing.
std::optional<KeyRecorderViewModel::KeyPress> KeyRecorderViewModel::keyPress(
    const QKeyEvent& event) {
    // event.key() serves only to sort out modifier and lock keys.
    switch (event.key()) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Meta:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_Hyper_L:
        case Qt::Key_Hyper_R:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
        case Qt::Key_ScrollLock:
            return std::nullopt;  // a modifier on its own is no combination yet
        default:
            break;
    }
    const auto layout = currentKeyboardLayout();
    if (!layout) return std::nullopt;
    const auto name = layout->keyNameOfNativeCode(event.nativeScanCode());
    if (!name) return std::nullopt;
    const auto keyCode = KeyTable::macKeyCode(*name);
    if (!keyCode) return std::nullopt;
    KeyPress press;
    press.keyCode = *keyCode;
    // Just the four flags below are carried over, so a keypad or group-switch flag never reaches
    // the combination.
    const Qt::KeyboardModifiers held = event.modifiers();
    // On this desktop Super stands for command and Alt for option.
    if (held & Qt::MetaModifier) press.modifiers.insert(KeyCombo::ModifierFlags::command());
    if (held & Qt::AltModifier) press.modifiers.insert(KeyCombo::ModifierFlags::option());
    if (held & Qt::ControlModifier) press.modifiers.insert(KeyCombo::ModifierFlags::control());
    if (held & Qt::ShiftModifier) press.modifiers.insert(KeyCombo::ModifierFlags::shift());
    return press;
}

}  // namespace skimbolt
