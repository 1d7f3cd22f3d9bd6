#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

#include "capture/capture_model.h"
#include "capture/control_gestures.h"
#include "core/quick_capture_service.h"
#include "core/shortcut_list_view_model.h"
#include "platform/running_app.h"

namespace skimbolt {

class CapturePanel;
class Clock;
class GlobalKeyListener;
class HotkeyManager;
class JumpRecorder;
class KeyboardGrab;
class Timer;
class Workspace;

// Quick capture: recognises the Control gestures, shows the capture card for what is in
// front or for an offered file, binds the next key to it, and keeps the global hot keys
// suspended while the card shows. Main thread only.
class QuickCapture final : public QObject, public QuickCaptureService {
    Q_OBJECT
public:
    using Candidate = CaptureCandidate;

    // What the controller works with; null members are the program's shared services, except
    // `listener` and `grab`: without them no gesture is heard and no key is taken.
    struct Services {
        Clock* clock = nullptr;
        HotkeyManager* hotkeys = nullptr;
        Workspace* workspace = nullptr;
        JumpRecorder* jumps = nullptr;
        GlobalKeyListener* listener = nullptr;
        KeyboardGrab* grab = nullptr;
        pid_t ownPid = 0;  // 0: this process
    };

    static constexpr int kAutoDismissMs = 10000;
    static constexpr int kCloseAfterResultMs = 900;
    static constexpr int kKeyLostMs = 450;
    static constexpr uint16_t kEscape = 53, kTab = 48, kDelete = 51;

    explicit QuickCapture(Services services, QObject* parent = nullptr);
    ~QuickCapture() override;

    // QuickCaptureService
    void present(const QString& path) override;
    bool isShowing() const override { return isShowing_; }
    void setViewModel(ShortcutListViewModel* viewModel) override { viewModel_ = viewModel; }
    void setThemeProvider(ThemeProvider provider) override { themeProvider_ = std::move(provider); }
    void installDoubleTapListener() override;

    // The double tap: opens the card for the front application, or closes an open card.
    void trigger();
    void show(const std::vector<Candidate>& candidates);
    void dismiss();
    // A key pressed while the card shows; true when it was taken.
    bool handlePanelKey(uint16_t keyCode, uint32_t modifiers);
    bool bind(uint16_t keyCode, uint32_t modifiers);
    // The modifiers held now (command 1, option 2, control 4, shift 8) after a modifier change.
    void handleFlags(uint32_t modifiers);
    void noteKeyDown();
    // A mouse button released anywhere: a left click outside the card closes it.
    void handleClick(int button);
    // The card stopped receiving keys (its grab refused or lost).
    void resignKey();

    // The front application's candidates: its desktop entry, named by its Name.
    static std::vector<Candidate> candidates(const RunningApp& app);
    // The candidate for an offered file, folder or application.
    Candidate candidateForPath(const QString& path) const;

    CaptureModel& model() { return model_; }
    CapturePanel* panel() const { return panel_.get(); }
    int session() const { return session_; }

Q_SIGNALS:
    // Emitted when the card is drawn for the first time after being shown.
    void cardPainted();

private:
    const Candidate* selectedCandidate() const { return model_.current(); }
    void refreshExisting();
    void armDismissTimer(int ms);
    void closeLater(int ms);
    void buildPanel();
    void placePanel();
    void takeKeyboard();
    void checkKeyLost();
    void nextCandidate();
    void removeExisting();

    Clock& clock() const;
    HotkeyManager& hotkeys() const;
    Workspace& workspace() const;
    JumpRecorder& jumps() const;

    Services services_;
    QPointer<ShortcutListViewModel> viewModel_;
    ThemeProvider themeProvider_;
    CaptureModel model_;
    std::unique_ptr<CapturePanel> panel_;
    std::unique_ptr<Timer> dismissTimer_;
    ControlGestures gestures_;
    bool listenerInstalled_ = false;
    bool retargetPending_ = false;
    bool isShowing_ = false;
    bool awaitingPaint_ = false;
    int session_ = 0;
};

}  // namespace skimbolt
