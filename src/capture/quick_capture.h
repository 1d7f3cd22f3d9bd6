#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "capture/capture_model.h"
#include "capture/control_gestures.h"
#include "core/app_windows.h"
#include "core/quick_capture_service.h"
#include "core/shortcut_list_view_model.h"
#include "platform/browser_scripting.h"
#include "platform/key_table.h"
#include "platform/running_app.h"
#include "platform/user_alert.h"

namespace skimbolt {

class AlertPresenter;
class CapturePanel;
class CaptureSources;
class Clock;
class GlobalKeyListener;
class GlobalMouseMonitor;
class JumpRecorder;
class KeyboardGrab;
class PointerLocation;
class Timer;
class Workspace;

// Quick capture: recognises the Control gestures, shows the capture card for what is in
// front or for an offered file, binds the next key to it, and keeps the global hot keys
// suspended while the card shows. Main thread only.
class QuickCapture final : public QObject, public QuickCaptureService {
    Q_OBJECT
public:
    using Candidate = CaptureCandidate;

    // What the controller works with. `listener` and `grab` may be missing: without them no
    // gesture is heard and no key is taken.
    struct Services {
        Clock& clock;
        Workspace& workspace;
        JumpRecorder& jumps;
        CaptureSources& sources;
        AlertPresenter& alerts;
        GlobalKeyListener* listener = nullptr;
        KeyboardGrab* grab = nullptr;
        // Where the mouse is, for the card's screen; without it Qt is asked, which waits for
        // the server.
        PointerLocation* pointer = nullptr;
        // Clicks anywhere, while the card shows; without it a click elsewhere leaves the card.
        GlobalMouseMonitor* mouse = nullptr;
        pid_t ownPid = 0;  // 0: this process
    };

    static constexpr int kAutoDismissMs = 10000;
    static constexpr int kCloseAfterResultMs = 900;
    static constexpr int kKeyLostMs = 450;
    static constexpr uint16_t kEscape = KeyCode::escape, kTab = KeyCode::tab,
                              kDelete = KeyCode::backspace;
    // From a click in the file manager to reading its new selection.
    static constexpr int kRetargetDelayMs = 150;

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
    bool handlePanelKey(uint16_t keyCode, KeyCombo::ModifierFlags modifiers);
    bool bind(uint16_t keyCode, KeyCombo::ModifierFlags modifiers);
    // The modifiers held now, after a modifier change.
    void handleFlags(KeyCombo::ModifierFlags modifiers);
    void noteKeyDown();
    // A mouse button released anywhere, `at` where the pointer was: a left click outside the
    // card closes it.
    void handleClick(QPoint at, Qt::MouseButton button);
    // The card stopped receiving keys (its grab refused or lost).
    void resignKey();

    // The front application's candidates: its desktop entry, named by its Name.
    static std::vector<Candidate> candidates(const RunningApp& app);
    // The candidate for an offered file, folder or application.
    Candidate candidateForPath(const QString& path) const;
    // Replaces the card's candidates by this file (a click in the file manager chose it).
    void retarget(const QUrl& url);

    // A document address as a candidate's file: local files only, cleaned.
    static std::optional<QUrl> documentURL(const QString& address);
    // The tab a browser's card offers: the current tab of the browser window in front (told
    // by the window's place, else its title), else the first active one, else the first; with
    // its address when that is http or https.
    static std::optional<std::pair<QUrl, BrowserTab>> offeredTab(
        const std::vector<BrowserTab>& tabs,
        const std::optional<AppWindows::Info>& front = std::nullopt);
    // A tab candidate's name: its title, else its address's host, else "Tab".
    static QString tabName(const QString& title, const QUrl& url);
    // The alert that asks once whether the file manager's selection may be copied.
    static UserAlert copyConsentAlert();

    CaptureModel& model() { return model_; }
    CapturePanel* panel() const { return panel_.get(); }
    int session() const { return session_; }
    // The name of the candidate the card has selected; none without one.
    std::optional<QString> selectedCandidateName() const;
    // Keeps the card open for `ms` from now (the self-tests bind keys on it).
    void holdOpenFor(int ms) { armDismissTimer(ms); }

Q_SIGNALS:
    // Emitted when the card is drawn for the first time after being shown.
    void cardPainted();

private:
    const Candidate* selectedCandidate() const { return model_.current(); }
    // Starts the slow candidates of the application in front (document, tab, selection).
    void resolveCandidates(const RunningApp& app);
    // Worker thread: the file manager's selection from its tree; on the main thread, when that
    // found nothing, from a copy of the selection (after the user's one-time consent).
    void resolveSelection(const RunningApp& app, int session,
                          std::function<void(QuickCapture&, std::optional<QUrl>)> apply);
    void selectionByCopy(const RunningApp& app, int session,
                         std::function<void(std::optional<QUrl>)> then);
    // The result of a background read, for this card only: showing, same session, ready.
    bool acceptsResultOf(int session) const;
    void insertCandidate(const Candidate& c);
    void applyDocument(int session, const QUrl& url);
    void applyBrowserTab(int session, const QUrl& url, const BrowserTab& tab,
                         const QString& bundleIdentifier);
    void applyFinderSelection(int session, const std::optional<QUrl>& url);
    void applyRetarget(int session, const std::optional<QUrl>& url);
    void refreshExisting();
    void armDismissTimer(int ms);
    void closeLater(int ms);
    void buildPanel();
    void placePanel();
    void takeKeyboard();
    void checkKeyLost();
    void nextCandidate();
    void removeExisting();

    Clock& clock() const { return services_.clock; }
    Workspace& workspace() const { return services_.workspace; }
    JumpRecorder& jumps() const { return services_.jumps; }
    CaptureSources& sources() const { return services_.sources; }
    AlertPresenter& alerts() const { return services_.alerts; }

    Services services_;
    QPointer<ShortcutListViewModel> viewModel_;
    ThemeProvider themeProvider_;
    CaptureModel model_;
    std::unique_ptr<CapturePanel> panel_;
    std::unique_ptr<Timer> dismissTimer_;
    // The copy-consent dialog is up over the card.
    bool askingConsent_ = false;
    ControlGestures gestures_;
    bool listenerInstalled_ = false;
    bool retargetPending_ = false;
    bool isShowing_ = false;
    bool awaitingPaint_ = false;
    bool suspendAfterPaint_ = false;
    int session_ = 0;
};

}  // namespace skimbolt
