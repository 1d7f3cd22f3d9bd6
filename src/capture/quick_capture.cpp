#include "capture/quick_capture.h"

#include <unistd.h>

#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include "app/app_events.h"
#include "capture/capture_card.h"
#include "capture/capture_panel.h"
#include "core/debug_log.h"
#include "core/hotkey_manager.h"
#include "core/jump_recorder.h"
#include "core/target_opener.h"
#include "platform/clock.h"
#include "platform/global_key_listener.h"
#include "platform/keyboard_grab.h"
#include "platform/workspace.h"

namespace skimbolt {

namespace {

// Modifier keys reach the grab as presses of their own; they only qualify the next key.
bool isModifierKey(uint16_t keyCode) {
    return keyCode >= 54 && keyCode <= 63;
}

QString quotedList(const std::vector<CaptureCandidate>& candidates) {
    QStringList names;
    for (const auto& c : candidates) names << QLatin1Char('"') + c.name + QLatin1Char('"');
    return QLatin1Char('[') + names.join(QStringLiteral(", ")) + QLatin1Char(']');
}

}  // namespace

QuickCapture::QuickCapture(Services services, QObject* parent)
    : QObject(parent), services_(services) {
    dismissTimer_ = clock().createTimer();
    if (services_.grab) {
        connect(
            services_.grab, &KeyboardGrab::keyPressed, this,
            [this](uint16_t keyCode, uint32_t modifiers) { handlePanelKey(keyCode, modifiers); });
        connect(services_.grab, &KeyboardGrab::lost, this, &QuickCapture::resignKey);
    }
}

QuickCapture::~QuickCapture() {
    // Never leave the keyboard taken, whatever ends the card.
    if (services_.grab) services_.grab->release();
}

Clock& QuickCapture::clock() const {
    return services_.clock ? *services_.clock : Clock::system();
}
HotkeyManager& QuickCapture::hotkeys() const {
    return services_.hotkeys ? *services_.hotkeys : HotkeyManager::shared();
}
Workspace& QuickCapture::workspace() const {
    return services_.workspace ? *services_.workspace : Workspace::shared();
}
JumpRecorder& QuickCapture::jumps() const {
    return services_.jumps ? *services_.jumps : JumpRecorder::shared();
}

void QuickCapture::installDoubleTapListener() {
    if (listenerInstalled_) return;
    listenerInstalled_ = true;
    if (GlobalKeyListener* listener = services_.listener) {
        connect(listener, &GlobalKeyListener::modifiersChanged, this,
                [this](uint32_t held) { handleFlags(GlobalKeyListener::modifierFlags(held)); });
        connect(listener, &GlobalKeyListener::keyPressed, this, &QuickCapture::noteKeyDown);
        connect(listener, &GlobalKeyListener::buttonReleased, this, &QuickCapture::handleClick);
        if (!listener->start())
            debugLog(QStringLiteral("capture: no global key events (XInput2 missing)"));
    }
    buildPanel();
    debugLog(QStringLiteral("capture: double-tap listener installed"));
}

void QuickCapture::handleFlags(uint32_t modifiers) {
    switch (gestures_.handleFlags(modifiers, clock().now().toMSecsSinceEpoch())) {
        case ControlGestures::Gesture::doubleTap: {
            QPointer<QuickCapture> self(this);
            QMetaObject::invokeMethod(
                this,
                [self] {
                    if (self) self->trigger();
                },
                Qt::QueuedConnection);
            break;
        }
        case ControlGestures::Gesture::toggleMenu:
            debugLog(QStringLiteral("capture: Ctrl+Alt → toggle Skimbolt menu"));
            AppEvents::shared().post(AppEvents::toggleMainPopoverName());
            break;
        case ControlGestures::Gesture::none:
            break;
    }
}

void QuickCapture::noteKeyDown() {
    gestures_.noteKeyDown();
}

std::vector<QuickCapture::Candidate> QuickCapture::candidates(const RunningApp& app) {
    if (app.desktopFile.isEmpty()) return {};
    Candidate c;
    c.url = QUrl::fromLocalFile(QDir::cleanPath(app.desktopFile));
    c.name = app.name.isEmpty() ? QFileInfo(app.desktopFile).completeBaseName() : app.name;
    c.isApp = true;
    return {c};
}

QuickCapture::Candidate QuickCapture::candidateForPath(const QString& path) const {
    const QString clean = QDir::cleanPath(path);
    Candidate c;
    c.url = QUrl::fromLocalFile(clean);
    c.isApp = TargetOpener::isApplicationPath(clean);
    const QFileInfo info(clean);
    c.name = c.isApp ? info.completeBaseName() : info.fileName();
    if (info.suffix() == QLatin1String("desktop")) {
        if (const auto entry = workspace().applicationEntry(clean); entry && !entry->name.isEmpty())
            c.name = entry->name;
    }
    if (c.name.isEmpty()) c.name = clean;
    return c;
}

void QuickCapture::trigger() {
    if (viewModel_ && !viewModel_->config().quickCaptureOn()) return;
    if (isShowing_) {
        dismiss();
        return;
    }
    const std::optional<RunningApp> app = workspace().frontmostApplication();
    if (!app || !app->isValid()) return;
    if (app->pid == (services_.ownPid ? services_.ownPid : ::getpid())) return;
    const std::vector<Candidate> list = candidates(*app);
    if (list.empty()) {
        debugLog(QStringLiteral("capture: no candidates for ") +
                 (app->name.isEmpty() ? QStringLiteral("?") : app->name));
        return;
    }
    debugLog(QStringLiteral("capture: trigger candidates=") + quotedList(list));
    jumps().markUsed(QStringLiteral("capture"));
    show(list);
}

void QuickCapture::present(const QString& path) {
    const Candidate c = candidateForPath(path);
    debugLog(QStringLiteral("capture: present '%1'").arg(c.name));
    jumps().markUsed(QStringLiteral("drop"));
    show({c});
}

void QuickCapture::show(const std::vector<Candidate>& list) {
    ++session_;
    model_.theme = Theme(themeProvider_ ? themeProvider_()
                         : viewModel_   ? viewModel_->theme()
                                        : AppTheme::brand);
    model_.candidates = list;
    model_.selected = 0;
    refreshExisting();
    model_.phase = CaptureModel::Phase::ready();
    model_.pendingConflict.reset();
    model_.announce();
    if (viewModel_) {
        viewModel_->setHotkeysSuspended(true);
        hotkeys().unregisterAll();
    }
    buildPanel();
    isShowing_ = true;
    placePanel();
    takeKeyboard();
    armDismissTimer(kAutoDismissMs);
}

void QuickCapture::buildPanel() {
    if (panel_) return;
    QPointer<QuickCapture> self(this);
    panel_ = std::make_unique<CapturePanel>(model_, [self] {
        if (self) self->dismiss();
    });
    connect(panel_->card(), &CaptureCard::painted, this, [this] {
        if (awaitingPaint_) {
            awaitingPaint_ = false;
            Q_EMIT cardPainted();
        }
    });
}

void QuickCapture::placePanel() {
    if (!panel_) return;
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    panel_->place(screen ? screen->availableGeometry() : QRect());
    if (!panel_->isVisible()) {
        awaitingPaint_ = true;
        panel_->show();
    }
    panel_->raise();
}

void QuickCapture::takeKeyboard() {
    if (!services_.grab) return;
    if (services_.grab->grab()) return;
    debugLog(QStringLiteral("capture: keyboard grab refused"));
    resignKey();
}

void QuickCapture::resignKey() {
    if (!isShowing_) return;
    QPointer<QuickCapture> self(this);
    clock().after(std::chrono::milliseconds(kKeyLostMs), [self] {
        if (self) self->checkKeyLost();
    });
}

void QuickCapture::checkKeyLost() {
    if (!isShowing_) return;
    if (services_.grab && services_.grab->isGrabbed()) return;
    if (retargetPending_) return;
    debugLog(QStringLiteral("capture: key lost → dismiss"));
    dismiss();
}

void QuickCapture::armDismissTimer(int ms) {
    QPointer<QuickCapture> self(this);
    dismissTimer_->start(std::chrono::milliseconds(ms), false, [self] {
        debugLog(QStringLiteral("capture: auto-dismiss timeout"));
        if (self) self->dismiss();
    });
}

void QuickCapture::closeLater(int ms) {
    QPointer<QuickCapture> self(this);
    const int session = session_;
    // A card shown again meanwhile is not closed by the old one's result.
    clock().after(std::chrono::milliseconds(ms), [self, session] {
        if (self && self->session_ == session) self->dismiss();
    });
}

void QuickCapture::dismiss() {
    const bool visible = panel_ && panel_->isVisible();
    if (!isShowing_ && !visible) return;
    dismissTimer_->stop();
    retargetPending_ = false;
    if (services_.grab) services_.grab->release();
    if (panel_) panel_->hide();
    isShowing_ = false;
    if (viewModel_) {
        viewModel_->setHotkeysSuspended(false);
        viewModel_->registerHotkeys();
    }
    debugLog(QStringLiteral("capture: dismissed"));
}

void QuickCapture::handleClick(int button) {
    if (!isShowing_ || button != 1) return;
    if (panel_ && panel_->isVisible() && panel_->frameGeometry().contains(QCursor::pos())) return;
    dismiss();
}

void QuickCapture::refreshExisting() {
    const Candidate* c = selectedCandidate();
    if (!c || !viewModel_) {
        model_.existing.reset();
        return;
    }
    model_.existing = viewModel_->shortcutForPath(c->targetKey());
}

bool QuickCapture::handlePanelKey(uint16_t keyCode, uint32_t modifiers) {
    if (!isShowing_) return false;
    armDismissTimer(kAutoDismissMs);
    if (isModifierKey(keyCode) || keyCode == 0xFFFF) return true;
    switch (keyCode) {
        case kEscape:
            dismiss();
            return true;
        case kTab:
            nextCandidate();
            return true;
        case kDelete:
            removeExisting();
            return true;
        default:
            return bind(keyCode, modifiers);
    }
}

void QuickCapture::nextCandidate() {
    if (model_.candidates.size() < 2) return;
    model_.selected = (model_.selected + 1) % int(model_.candidates.size());
    model_.pendingConflict.reset();
    model_.phase = CaptureModel::Phase::ready();
    refreshExisting();
    model_.announce();
}

void QuickCapture::removeExisting() {
    if (!model_.existing) return;
    const ShortcutItem x = *model_.existing;
    if (viewModel_) {
        std::vector<ShortcutItem> list = viewModel_->shortcuts();
        std::erase_if(list, [&](const ShortcutItem& s) { return s.id == x.id; });
        viewModel_->setShortcuts(std::move(list));
        viewModel_->persistShortcuts();
    }
    debugLog(QStringLiteral("capture: removed '%1' (%2)")
                 .arg(x.name, x.keyCombo ? x.keyCombo->displayString() : QStringLiteral("no key")));
    model_.phase = CaptureModel::Phase::removed(x.keyCombo);
    model_.existing.reset();
    model_.announce();
    closeLater(kCloseAfterResultMs);
}

bool QuickCapture::bind(uint16_t keyCode, uint32_t modifiers) {
    const Candidate* selected = selectedCandidate();
    if (!selected || !viewModel_) return true;
    const Candidate c = *selected;
    ShortcutListViewModel& vm = *viewModel_;
    KeyCombo::ModifierFlags flags(modifiers & 0xF);
    flags.insert(KeyCombo::ModifierFlags::control());
    const KeyCombo combo{keyCode, flags};
    const std::optional<QUuid> exclude =
        model_.existing ? std::optional<QUuid>(model_.existing->id) : std::nullopt;

    std::optional<ShortcutItem> other;
    for (const ShortcutItem& s : vm.shortcuts()) {
        if (exclude && s.id == *exclude) continue;
        if (s.keyCombo == combo || s.hideKeyCombo == combo) {
            other = s;
            break;
        }
    }
    if (other) {
        if (model_.pendingConflict != combo) {
            model_.pendingConflict = combo;
            model_.phase = CaptureModel::Phase::conflict(combo, other->name);
            model_.announce();
            return true;
        }
        if (other->keyCombo == combo) vm.setKeyCombo(std::nullopt, other->id);
        if (other->hideKeyCombo == combo) {
            for (const ShortcutItem& s : vm.shortcuts()) {
                if (s.id != other->id) continue;
                ShortcutItem current = s;
                current.hideKeyCombo.reset();
                vm.updateShortcut(current);
                break;
            }
        }
        debugLog(
            QStringLiteral("capture: stole %1 from '%2'").arg(combo.displayString(), other->name));
    }

    ShortcutItem item;
    if (model_.existing) {
        item = *model_.existing;
        for (const ShortcutItem& s : vm.shortcuts())
            if (s.id == item.id) item = s;
        item.keyCombo = combo;
        // One combination cannot both open and hide: it opens, as the card says.
        if (item.hideKeyCombo == combo) item.hideKeyCombo.reset();
        vm.updateShortcut(item);
    } else if (c.browserBundleID) {
        item = vm.addBrowserTabShortcut(c.url, c.name, c.browserBundleID);
        item.keyCombo = combo;
        vm.updateShortcut(item);
    } else {
        item = vm.addShortcut(c.url.toLocalFile());
        item.name = c.name;
        item.keyCombo = combo;
        vm.updateShortcut(item);
    }
    if (!vm.lastSaveSucceeded()) {
        debugLog(QStringLiteral("capture: bind not saved → dismiss"));
        dismiss();
        return true;
    }
    debugLog(QStringLiteral("capture: bound %1 → '%2' (%3)")
                 .arg(combo.displayString(), item.name, c.targetKey()));
    model_.phase = CaptureModel::Phase::bound(combo);
    model_.pendingConflict.reset();
    // A further key before the close re-keys this shortcut instead of adding another.
    refreshExisting();
    model_.announce();
    closeLater(kCloseAfterResultMs);
    return true;
}

}  // namespace skimbolt
