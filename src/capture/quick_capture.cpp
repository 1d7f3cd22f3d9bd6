/*
 * Shows a small card for the application in front and turns the next key pressed into a global
 * Ctrl+Alt shortcut for the candidate selected on it. A double tap leads to trigger(), which shows
 * the application at once and then looks for something more precise, such as a selected file, an
 * open document or a browser tab. Those lookups run in the background and come back to the main
 * thread with the session number they started under, so that late results are dropped. From show()
 * to dismiss() the card holds the keyboard and the program's own hot keys are suspended. Keys go
 * through handlePanelKey() to bind(), which stores the shortcut, and model_ carries what the card
 * displays.
 */
#include "capture/quick_capture.h"

#include <unistd.h>

#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "app/app_events.h"
#include "capture/capture_card.h"
#include "capture/capture_panel.h"
#include "capture/capture_sources.h"
#include "capture/file_manager_selection.h"
#include "core/browser_tabs.h"
#include "core/debug_log.h"
#include "core/jump_recorder.h"
#include "core/target_opener.h"
#include "platform/clock.h"
#include "platform/global_key_listener.h"
#include "platform/global_mouse_monitor.h"
#include "platform/hotkey_center.h"
#include "platform/keyboard_grab.h"
#include "platform/local_file_url.h"
#include "platform/main_thread.h"
#include "platform/pointer_location.h"
#include "platform/workspace.h"

namespace skimbolt {

namespace {

// Modifier keys reach the grab as presses of their own; they only qualify the next key.
bool isModifierKey(uint16_t keyCode) {
    // Both ends are included, so this relies on the modifier key codes lying next to each other
    // without other keys in between.
    return keyCode >= KeyCode::firstModifier && keyCode <= KeyCode::lastModifier;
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
        connect(services_.grab, &KeyboardGrab::keyPressed, this,
                [this](uint16_t keyCode, ModifierFlags modifiers) {
                    handlePanelKey(keyCode, modifiers);
                });
        // A lost grab and a refused one end the same way: resignKey() waits a little before the
        // card closes.
        connect(services_.grab, &KeyboardGrab::lost, this, &QuickCapture::resignKey);
        connect(services_.grab, &KeyboardGrab::refused, this, [this] {
            debugLog(QStringLiteral("capture: keyboard grab refused"));
            resignKey();
        });
    }
    if (services_.mouse)
        connect(services_.mouse, &GlobalMouseMonitor::buttonReleased, this,
                &QuickCapture::handleClick);
    // The card goes to the screen the mouse is learned to be on.
    if (services_.pointer)
        connect(services_.pointer, &PointerLocation::moved, this, [this] {
            // Pointer moves are of interest only with the card on screen; placePanel() would
            // otherwise show a hidden panel.
            if (!isShowing_ || !panel_ || !panel_->isVisible()) return;
            QScreen* under = QGuiApplication::screenAt(services_.pointer->current());
            // The pointer's screen is compared with the one under the card's centre, so moves
            // within a single screen do not place the card again.
            if (under && under != QGuiApplication::screenAt(panel_->geometry().center()))
                placePanel();
        });
}

QuickCapture::~QuickCapture() {
    // Never leave the keyboard taken, whatever ends the card.
    if (services_.grab) services_.grab->release();
}

// A second call returns early, since connecting twice would handle each key event twice. The flag
// is set before the listener starts, so later calls do nothing even after a failed start.
void QuickCapture::installDoubleTapListener() {
    if (listenerInstalled_) return;
    listenerInstalled_ = true;
    if (GlobalKeyListener* listener = services_.listener) {
        connect(listener, &GlobalKeyListener::modifiersChanged, this, [this](uint32_t held) {
            handleFlags(KeyCombo::ModifierFlags(GlobalKeyListener::modifierFlags(held)));
        });
        connect(listener, &GlobalKeyListener::keyPressed, this, &QuickCapture::noteKeyDown);
        if (!listener->start())
            debugLog(QStringLiteral("capture: no global key events (XInput2 missing)"));
    }
    // Built even when the listener could not start, because present() uses the same panel without
    // any double tap.
    buildPanel();
    debugLog(QStringLiteral("capture: double-tap listener installed"));
}

void QuickCapture::handleFlags(KeyCombo::ModifierFlags modifiers) {
    // Timed as the desktop saw the keys when it says: our own busy moments between two reads
    // would otherwise stretch a quick tap.
    const std::optional<int64_t> when =
        services_.listener ? services_.listener->eventTimeMs() : std::nullopt;
    // Without a time from the listener the wall clock is used, in milliseconds as well.
    switch (gestures_.handleFlags(modifiers, when.value_or(clock().now().toMSecsSinceEpoch()))) {
        case ControlGestures::Gesture::doubleTap: {
            // Queued, so that trigger() runs on a later turn of the event loop and not inside the
            // listener's own signal; it queries the desktop, shows a window and grabs the
            // keyboard.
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

// Gives one candidate or none. An application without a desktop file has nothing a shortcut could
// open, and the empty list makes trigger() give up. An unnamed one takes the file's base name, so
// "org.kde.dolphin.desktop" becomes "org.kde.dolphin".
std::vector<QuickCapture::Candidate> QuickCapture::candidates(const RunningApp& app) {
    if (app.desktopFile.isEmpty()) return {};
    Candidate c;
    c.url = QUrl::fromLocalFile(QDir::cleanPath(app.desktopFile));
    c.name = app.name.isEmpty() ? QFileInfo(app.desktopFile).completeBaseName() : app.name;
    c.isApp = true;
    return {c};
}

// Builds a candidate from any file path. The path is cleaned first, so that two spellings of one
// file compare equal: "/home/a/../b.txt" becomes "/home/b.txt".
QuickCapture::Candidate QuickCapture::candidateForPath(const QString& path) const {
    const QString clean = QDir::cleanPath(path);
    Candidate c;
    c.url = QUrl::fromLocalFile(clean);
    c.isApp = TargetOpener::isApplicationPath(clean);
    const QFileInfo info(clean);
    // Documents keep their suffix and applications lose it; a desktop entry's own name, if there
    // is one, then replaces either.
    c.name = c.isApp ? info.completeBaseName() : info.fileName();
    if (info.suffix() == QLatin1String("desktop")) {
        if (const auto entry = workspace().applicationEntry(clean); entry && !entry->name.isEmpty())
            c.name = entry->name;
    }
    // The root directory has no file name, so "/" is shown as its own path.
    if (c.name.isEmpty()) c.name = clean;
    return c;
}

// The double tap is a toggle: with the card already up it closes it. The configuration is asked
// first, so with quick capture off neither happens.
void QuickCapture::trigger() {
    if (viewModel_ && !viewModel_->config().quickCaptureOn()) return;
    if (isShowing_) {
        dismiss();
        return;
    }
    const std::optional<RunningApp> app = workspace().frontmostApplication();
    if (!app || !app->isValid()) {
        debugLog(QStringLiteral("capture: no application in front"));
        return;
    }
    // An ownPid of zero means that none was supplied, and the real process id is used instead.
    if (app->pid == (services_.ownPid ? services_.ownPid : ::getpid())) {
        debugLog(QStringLiteral("capture: Skimbolt itself is in front"));
        return;
    }
    const std::vector<Candidate> list = candidates(*app);
    if (list.empty()) {
        debugLog(QStringLiteral("capture: no candidates for ") +
                 (app->name.isEmpty() ? QStringLiteral("?") : app->name));
        return;
    }
    debugLog(QStringLiteral("capture: trigger candidates=") + quotedList(list));
    jumps().markUsed(QStringLiteral("capture"));
    // show() must come first: it raises session_, and resolveCandidates() remembers that number.
    // In the other order the results would look stale and be dropped.
    show(list);
    resolveCandidates(*app);
}

// Shows the card for one given path, with no lookup afterwards. Unlike trigger() it does not
// toggle: a card already up is filled anew by show().
void QuickCapture::present(const QString& path) {
    const Candidate c = candidateForPath(path);
    debugLog(QStringLiteral("capture: present '%1'").arg(c.name));
    jumps().markUsed(QStringLiteral("drop"));
    show({c});
}

// May run while a card is already up. Raising session_ disowns the earlier card's pending lookups
// and its planned close.
void QuickCapture::show(const std::vector<Candidate>& list) {
    ++session_;
    // The theme provider wins over the view model, and the brand theme serves when neither is set.
    model_.theme = Theme(themeProvider_ ? themeProvider_()
                         : viewModel_   ? viewModel_->theme()
                                        : AppTheme::brand);
    model_.candidates = list;
    model_.selected = 0;
    // Reads the selected candidate, so the list and the index must be set before it.
    refreshExisting();
    model_.phase = CaptureModel::Phase::ready();
    model_.pendingConflict.reset();
    model_.announce();
    // Letting go of every hot key is a request to the X server per key, so the card is drawn
    // first; until then its keyboard grab keeps them from firing, and a save meanwhile
    // registers nothing.
    if (viewModel_) viewModel_->setHotkeysSuspended(true);
    // The paint handler in buildPanel() acts on this flag and then calls suspendHotkeys(). A card
    // dismissed before it is painted has the flag cleared and never gets that far.
    suspendAfterPaint_ = true;
    buildPanel();
    // Set before the keyboard is taken, since resignKey() ignores a lost or refused grab while no
    // card is showing.
    isShowing_ = true;
    // Clicks are listened to only while the card shows: each one wakes the program.
    if (services_.mouse) services_.mouse->start();
    placePanel();
    takeKeyboard();
    armDismissTimer(kAutoDismissMs);
}

// The panel is made once and then only hidden and shown. show() calls this too, for a card asked
// for before the listener was installed.
void QuickCapture::buildPanel() {
    if (panel_) return;
    QPointer<QuickCapture> self(this);
    panel_ = std::make_unique<CapturePanel>(model_, [self] {
        if (self) self->dismiss();
    });
    connect(panel_->card(), &CaptureCard::painted, this, [this] {
        // Raised by placePanel() when a hidden panel is shown, so cardPainted() is sent for the
        // first paint of a showing and not for repaints.
        if (awaitingPaint_) {
            awaitingPaint_ = false;
            Q_EMIT cardPainted();
        }
        // On the next turn, once the painted pixels are on their way to the server.
        if (suspendAfterPaint_) {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Checked again because a turn has passed: the card may be gone, or an earlier
                    // paint may have queued the same call and already done the work.
                    if (!suspendAfterPaint_ || !isShowing_) return;
                    suspendAfterPaint_ = false;
                    if (viewModel_) viewModel_->suspendHotkeys();
                },
                Qt::QueuedConnection);
        }
    });
    // Making a window asks the X server several things and waits for each answer: done as the
    // card is built at launch, not on the way from the first double tap to the card.
    panel_->winId();
}

// Puts the panel on the pointer's screen and shows it if hidden. It is called again whenever the
// candidates change.
void QuickCapture::placePanel() {
    if (!panel_) return;
    const QPoint mouse = services_.pointer ? services_.pointer->current() : QCursor::pos();
    QScreen* screen = QGuiApplication::screenAt(mouse);
    // The pointer can be at a point that belongs to no screen, for instance in a gap between
    // monitors of different sizes.
    if (!screen) screen = QGuiApplication::primaryScreen();
    panel_->place(screen ? screen->availableGeometry() : QRect());
    if (!panel_->isVisible()) {
        awaitingPaint_ = true;
        panel_->show();
    }
    panel_->raise();
}

void QuickCapture::takeKeyboard() {
    // A refusal comes later, as refused().
    if (services_.grab) services_.grab->grab();
}

// Losing the keyboard does not close the card at once. checkKeyLost() looks again after
// kKeyLostMs, by which time the grab may be back.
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
    // A click in a file manager may take the keyboard away while its selection is still being
    // read; applyRetarget() ends this wait.
    if (retargetPending_) return;
    debugLog(QStringLiteral("capture: key lost → dismiss"));
    dismiss();
}

// One timer serves the card; show(), each key and a successful retarget start it again.
void QuickCapture::armDismissTimer(int ms) {
    QPointer<QuickCapture> self(this);
    dismissTimer_->start(std::chrono::milliseconds(ms), false, [self] {
        debugLog(QStringLiteral("capture: auto-dismiss timeout"));
        if (self) self->dismiss();
    });
}

void QuickCapture::closeLater(int ms) {
    QPointer<QuickCapture> self(this);
    // For example, a shortcut bound in session 3 plans a close; if the card is shown again as
    // session 4 before then, 3 no longer matches and the new card stays.
    const int session = session_;
    // A card shown again meanwhile is not closed by the old one's result.
    clock().after(std::chrono::milliseconds(ms), [self, session] {
        if (self && self->session_ == session) self->dismiss();
    });
}

// Undoes what show() set up. With no card up it returns early, so the hot keys are not resumed a
// second time. session_ stays as it is; late results are refused because isShowing_ is false.
void QuickCapture::dismiss() {
    const bool visible = panel_ && panel_->isVisible();
    if (!isShowing_ && !visible) return;
    dismissTimer_->stop();
    retargetPending_ = false;
    if (services_.grab) services_.grab->release();
    if (panel_) panel_->hide();
    isShowing_ = false;
    if (services_.mouse) services_.mouse->stop();
    // A suspension queued by the last paint finds this flag down and does nothing, so it cannot
    // undo the resume that follows.
    suspendAfterPaint_ = false;
    if (viewModel_) viewModel_->resumeHotkeys();
    debugLog(QStringLiteral("capture: dismissed"));
}

// A left click inside the card is ignored and one elsewhere closes it, except over a file manager,
// where the card takes up the newly selected file instead.
void QuickCapture::handleClick(QPoint at, Qt::MouseButton button) {
    if (!isShowing_ || button != Qt::LeftButton || askingConsent_) return;
    if (panel_ && panel_->isVisible() && panel_->frameGeometry().contains(at)) return;
    const std::optional<RunningApp> front = workspace().frontmostApplication();
    if (!front || !FileManagerSelection::isFileManager(*front)) {
        dismiss();
        return;
    }
    // The card stays and follows the file the user just chose there.
    retargetPending_ = true;
    QPointer<QuickCapture> self(this);
    const int session = session_;
    const RunningApp app = *front;
    // The delay gives the file manager time to act on the click; read at once, the selection could
    // still be the previous file.
    clock().after(std::chrono::milliseconds(kRetargetDelayMs), [self, session, app] {
        if (!self) return;
        self->resolveSelection(app, session, [session](QuickCapture& c, std::optional<QUrl> url) {
            c.applyRetarget(session, url);
        });
    });
}

// A file manager is asked only for its selection. Other applications are asked for a document and,
// if they are a known browser, for a tab as well. The two lookups are independent, and the one
// that arrives last ends up first in the list and selected.
void QuickCapture::resolveCandidates(const RunningApp& app) {
    QPointer<QuickCapture> self(this);
    const int session = session_;
    CaptureSources* from = &sources();
    if (FileManagerSelection::isFileManager(app)) {
        resolveSelection(app, session, [session](QuickCapture& c, std::optional<QUrl> url) {
            c.applyFinderSelection(session, url);
        });
        return;
    }
    from->runInBackground([from, app, self, session] {
        const auto address = from->documentAddress(app);
        const auto url = address ? documentURL(*address) : std::nullopt;
        if (!url) return;
        // The result is handed to the main thread before self is tested or the model touched.
        onMain([self, session, url] {
            if (self) self->applyDocument(session, *url);
        });
    });
    const QString bundleIdentifier = BrowserTabs::bundleIdentifier(app);
    if (!BrowserTabs::dialects(bundleIdentifier)) return;
    // Read now: the window in front is the one the user pressed the keys over.
    const std::optional<AppWindows::Info> front = from->frontWindow(app);
    from->runInBackground([from, app, self, session, bundleIdentifier, front] {
        const auto offered = offeredTab(from->browserTabs(app), front);
        if (!offered) return;
        onMain([self, session, offered, bundleIdentifier] {
            if (self)
                self->applyBrowserTab(session, offered->first, offered->second, bundleIdentifier);
        });
    });
}

// Asks the file manager directly first and falls back to copying the selection. apply runs on the
// main thread and is given an empty value if both ways fail, which applyRetarget() needs in order
// to end its wait.
void QuickCapture::resolveSelection(const RunningApp& app, int session,
                                    std::function<void(QuickCapture&, std::optional<QUrl>)> apply) {
    QPointer<QuickCapture> self(this);
    CaptureSources* from = &sources();
    from->runInBackground([from, app, self, session, apply] {
        const auto url = from->fileManagerSelection(app);
        if (url)
            debugLog(QStringLiteral("capture: finder selection via AX '%1'").arg(url->fileName()));
        onMain([self, session, apply, url, app] {
            if (!self) return;
            if (url) {
                apply(*self, url);
                return;
            }
            self->selectionByCopy(app, session, [self, apply](std::optional<QUrl> copied) {
                if (self) apply(*self, copied);
            });
        });
    });
}

// Fetches the selection through the clipboard, after asking for consent if there is no answer yet.
// The early returns call then() with an empty value rather than dropping it, because the caller
// may be waiting on the result.
void QuickCapture::selectionByCopy(const RunningApp& app, int session,
                                   std::function<void(std::optional<QUrl>)> then) {
    // Nothing is copied for a card that could not take the result.
    if (!acceptsResultOf(session) || !viewModel_) {
        then(std::nullopt);
        return;
    }
    AppConfiguration& config = viewModel_->config();
    // The setting has three states: unset asks the user, while a stored yes or no skips the
    // question.
    if (!config.fileManagerCopy) {
        // Asked once; the answer is kept in the configuration.
        const bool held = services_.grab && services_.grab->isGrabbed();
        // The dialog needs the keyboard, which the card's grab would keep from it.
        if (held) services_.grab->release();
        // The card waits for the answer: its time-out is held, and the click that answers the
        // dialog is not a click away from the card.
        dismissTimer_->stop();
        askingConsent_ = true;
        const bool allowed = alerts().present(copyConsentAlert()) == 0;
        askingConsent_ = false;
        if (isShowing_) armDismissTimer(kAutoDismissMs);
        // Time passes while the dialog is open, so the view model, the card and its session are
        // all checked afresh from here on.
        if (viewModel_) {
            viewModel_->config().fileManagerCopy = allowed;
            viewModel_->saveConfiguration();
        }
        debugLog(QStringLiteral("capture: file manager copy consent → %1")
                     .arg(allowed ? QStringLiteral("allowed") : QStringLiteral("refused")));
        // Taken back only if it was held before the question and the card is still up.
        if (held && isShowing_) takeKeyboard();
        if (!acceptsResultOf(session) || !viewModel_) {
            then(std::nullopt);
            return;
        }
    }
    if (!viewModel_->config().fileManagerCopy.value_or(false)) {
        debugLog(QStringLiteral("capture: finder selection failed (copy not allowed)"));
        then(std::nullopt);
        return;
    }
    // Ctrl+C must reach the file manager, not the card's grab.
    if (services_.grab) services_.grab->release();
    QPointer<QuickCapture> self(this);
    sources().copySelection(app.pid, [self, session, then](std::optional<QUrl> file) {
        // The keyboard goes back only to the card that gave it up. After a dismissal, a new grab
        // would hold the keyboard with no card to release it.
        if (self && self->isShowing_ && self->session_ == session) self->takeKeyboard();
        if (!file) debugLog(QStringLiteral("capture: finder selection failed (nothing copied)"));
        then(file);
    });
}

UserAlert QuickCapture::copyConsentAlert() {
    UserAlert alert;
    alert.messageText = QStringLiteral("Let Skimbolt copy the file manager's selection?");
    alert.informativeText = QStringLiteral(
        "The file manager does not tell Skimbolt which file is selected. Skimbolt can press "
        "Ctrl+C in it, read the copied file and then put your clipboard back as it was.");
    // The order matters: selectionByCopy() takes answer 0, the first button, as consent.
    alert.buttons = {QStringLiteral("Allow"), QStringLiteral("Don't Allow")};
    return alert;
}

// A bare path goes through fromLocalFile(), which keeps characters such as "#" or "%" as part of
// the name; parsed as an address they would have a special meaning.
std::optional<QUrl> QuickCapture::documentURL(const QString& address) {
    const QString text = address.trimmed();
    if (text.isEmpty()) return std::nullopt;
    // Some toolkits report a bare path instead of an address.
    return localFileURL(text.startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(text)
                                                          : QUrl(text, QUrl::StrictMode));
}

// Picks the tab to offer in three steps: the current tab of the window that best matches the one
// in front, else the first current tab, else the first tab of all.
std::optional<std::pair<QUrl, BrowserTab>> QuickCapture::offeredTab(
    const std::vector<BrowserTab>& tabs, const std::optional<AppWindows::Info>& front) {
    if (tabs.empty()) return std::nullopt;
    // Every browser window has a current tab: the one of the window in front is meant.
    std::vector<BrowserTab>::const_iterator tab = tabs.end();
    if (front) {
        std::vector<BrowserTabs::WindowMatch> matches;
        // Runs parallel to matches, because the best match is an index among current tabs only. If
        // tabs 1 and 4 are current and the best match is 1, the choice is current[1], which is tab
        // 4.
        std::vector<std::vector<BrowserTab>::const_iterator> current;
        for (auto t = tabs.begin(); t != tabs.end(); ++t) {
            if (!t->active) continue;
            matches.push_back({BrowserTabs::boundsDistance(front->frame, t->windowBounds),
                               BrowserTabs::titleShows(front->title, t->title)});
            current.push_back(t);
        }
        if (const auto best = BrowserTabs::bestWindowMatch(matches)) tab = current[*best];
    }
    if (tab == tabs.end())
        tab = std::find_if(tabs.begin(), tabs.end(), [](const BrowserTab& t) { return t.active; });
    if (tab == tabs.end()) tab = tabs.begin();
    const QUrl url(tab->url, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    // Browser pages such as about:blank are valid addresses too; this test keeps them off the
    // card.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
    return std::make_pair(url, *tab);
}

// A page without a title is named after its host.
QString QuickCapture::tabName(const QString& title, const QUrl& url) {
    if (!title.isEmpty()) return title;
    if (!url.host().isEmpty()) return url.host();
    return QStringLiteral("Tab");
}

// A result is welcome only on the card it was started for, and only in the ready phase. Once a
// conflict or an outcome is shown, a new candidate would change the target while the user is
// answering.
bool QuickCapture::acceptsResultOf(int session) const {
    return isShowing_ && session == session_ &&
           model_.phase.kind == CaptureModel::Phase::Kind::ready;
}

// The newcomer goes first and becomes the selection, while earlier candidates stay within reach of
// Tab: [application] becomes [document, application]. refreshExisting() runs before announce(), so
// that the card is told of a matching pair.
void QuickCapture::insertCandidate(const Candidate& c) {
    model_.candidates.insert(model_.candidates.begin(), c);
    model_.selected = 0;
    refreshExisting();
    model_.announce();
    placePanel();
}

void QuickCapture::applyDocument(int session, const QUrl& url) {
    if (!acceptsResultOf(session)) return;
    Candidate c;
    c.url = url;
    c.name = QFileInfo(url.toLocalFile()).fileName();
    c.isApp = false;
    // A document that is the application's own file stands in for it.
    std::erase_if(model_.candidates, [&](const Candidate& o) { return o.url == url; });
    // The removal above may leave the list empty or the index past its end; this call puts both
    // right.
    insertCandidate(c);
}

void QuickCapture::applyBrowserTab(int session, const QUrl& url, const BrowserTab& tab,
                                   const QString& bundleIdentifier) {
    if (!acceptsResultOf(session)) return;
    // A tab already on the card is left where it is and the selection does not move.
    for (const Candidate& c : model_.candidates)
        if (c.url == url) return;
    Candidate c;
    c.url = url;
    c.name = tabName(tab.title, url);
    c.isApp = false;
    // This identifier is what later sends bind() to addBrowserTabShortcut() instead of treating
    // the address as a file path.
    c.browserBundleID = bundleIdentifier;
    debugLog(QStringLiteral("capture: browser tab candidate '%1'").arg(c.name));
    insertCandidate(c);
}

void QuickCapture::applyFinderSelection(int session, const std::optional<QUrl>& url) {
    // With no selection found, the card simply keeps offering the file manager itself.
    if (!url || !acceptsResultOf(session)) return;
    for (const Candidate& c : model_.candidates)
        if (c.url == *url) return;
    const Candidate c = candidateForPath(url->toLocalFile());
    debugLog(QStringLiteral("capture: finder candidate resolved '%1'").arg(c.name));
    insertCandidate(c);
}

void QuickCapture::applyRetarget(int session, const std::optional<QUrl>& url) {
    // Cleared even for an empty or outdated result. If it stayed set, checkKeyLost() would go on
    // keeping a card without the keyboard open.
    retargetPending_ = false;
    if (isShowing_ && session == session_ && url) retarget(*url);
}

// Replaces the whole list, where insertCandidate() adds to it: the user has pointed at another
// file, so the old candidates no longer apply. Outside the ready phase the click changes nothing.
void QuickCapture::retarget(const QUrl& url) {
    if (!isShowing_ || model_.phase.kind != CaptureModel::Phase::Kind::ready) return;
    // Cleaned in the same way as in candidateForPath(), or the same file could compare as
    // different.
    const QUrl clean = QUrl::fromLocalFile(QDir::cleanPath(url.toLocalFile()));
    if (const Candidate* selected = selectedCandidate(); selected && selected->url == clean) {
        placePanel();
        return;
    }
    const Candidate c = candidateForPath(clean.toLocalFile());
    debugLog(QStringLiteral("capture: retarget → '%1'").arg(c.name));
    model_.candidates = {c};
    model_.selected = 0;
    model_.pendingConflict.reset();
    refreshExisting();
    model_.announce();
    placePanel();
    armDismissTimer(kAutoDismissMs);
}

// Must follow each change of the list or the selection. bind() re-keys model_.existing and
// removeExisting() deletes it, so a stale value would alter another target's shortcut.
void QuickCapture::refreshExisting() {
    const Candidate* c = selectedCandidate();
    if (!c || !viewModel_) {
        model_.existing.reset();
        return;
    }
    model_.existing = viewModel_->shortcutForPath(c->targetKey());
}

// Returns whether the key was used, which is false only with no card showing. Any key, a lone
// modifier included, restarts the time-out.
bool QuickCapture::handlePanelKey(uint16_t keyCode, KeyCombo::ModifierFlags modifiers) {
    if (!isShowing_) return false;
    armDismissTimer(kAutoDismissMs);
    // Ctrl on its way to Ctrl+K arrives here first by itself; passed on, it would be bound as a
    // key of its own.
    if (isModifierKey(keyCode) || keyCode == KeyCode::none) return true;
    // These three keys are tested without their modifiers, so no combination with them can be
    // bound from the card.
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
    // Wraps round: with two candidates and index 1 selected, (1 + 1) % 2 gives 0.
    model_.selected = (model_.selected + 1) % int(model_.candidates.size());
    // The conflict was asked about for the previous target. Left in place, a single press would
    // take the combination for the new one without asking.
    model_.pendingConflict.reset();
    model_.phase = CaptureModel::Phase::ready();
    refreshExisting();
    model_.announce();
}

// Deletes by id, since names need not be unique. The changed list is set as a whole and then
// persisted, and the card shows the result until closeLater() ends it.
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

// Works in stages: build the combination, settle a conflict with our own shortcuts, test for other
// programs, store, then report. It returns true even when nothing is bound, because the key was
// meant for the card.
bool QuickCapture::bind(uint16_t keyCode, KeyCombo::ModifierFlags modifiers) {
    const Candidate* selected = selectedCandidate();
    if (!selected || !viewModel_) return true;
    const Candidate c = *selected;
    ShortcutListViewModel& vm = *viewModel_;
    // Keeps the low four modifier bits, so 0x12 becomes 0x2; a stray higher bit would make the
    // combination unequal to a stored one. With the two insertions below, K alone becomes
    // Ctrl+Alt+K.
    KeyCombo::ModifierFlags flags(modifiers.rawValue & 0xF);
    // Ctrl+Alt, the desktops' own habit for global keys: Ctrl with a letter alone is every
    // application's command key (Ctrl+C, Ctrl+T), which a global grab would take from them.
    flags.insert(KeyCombo::ModifierFlags::control());
    flags.insert(KeyCombo::ModifierFlags::option());
    const KeyCombo combo{keyCode, flags};
    // The shortcut about to be re-keyed must not count as a conflict with itself, as when its
    // present combination is pressed again.
    const QUuid* exclude = model_.existing ? &model_.existing->id : nullptr;

    std::optional<ShortcutItem> other;
    for (const ShortcutItem& s : vm.shortcuts()) {
        if (exclude && s.id == *exclude) continue;
        if (s.keyCombo == combo || s.hideKeyCombo == combo) {
            other = s;
            break;
        }
    }
    if (other) {
        // Taking a combination needs two presses of it in a row. If K and J are both in use, K
        // asks, J then asks about J, and K after that asks again.
        if (model_.pendingConflict != combo) {
            model_.pendingConflict = combo;
            model_.phase = CaptureModel::Phase::conflict(combo, other->name);
            model_.announce();
            return true;
        }
        if (other->keyCombo == combo) vm.setKeyCombo(std::nullopt, other->id);
        if (other->hideKeyCombo == combo) {
            // other is a copy from before setKeyCombo(). Writing it back would restore the key
            // just removed, so the stored item is looked up again. The loop stops after the
            // update, which may change the list being walked.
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
    } else if (vm.probeHotkey(combo) == HotkeyCenter::kEventHotKeyExistsErr) {
        // Our own hot keys are suspended while the card shows: a refused grab is another
        // program's, and a shortcut bound there would never open.
        debugLog(QStringLiteral("capture: %1 held by another program").arg(combo.displayString()));
        model_.pendingConflict.reset();
        // No close is planned here: the card stays up for another key until the time-out.
        model_.phase = CaptureModel::Phase::taken(combo);
        model_.announce();
        return true;
    }

    ShortcutItem item;
    if (model_.existing) {
        item = *model_.existing;
        // Starts from the stored item, as model_.existing may be older than the latest edits and
        // would overwrite them.
        for (const ShortcutItem& s : vm.shortcuts())
            if (s.id == item.id) item = s;
        item.keyCombo = combo;
        // One combination cannot both open and hide: it opens, as the card says.
        if (item.hideKeyCombo == combo) item.hideKeyCombo.reset();
        vm.updateShortcut(item);
    } else if (c.browserBundleID) {
        item = vm.addBrowserTabShortcut(c.url, c.name, c.browserBundleID,
                                        [&](ShortcutItem& added) { added.keyCombo = combo; });
    } else {
        // Named and keyed before it is shown or saved: no half-made shortcut in between.
        item = vm.addShortcut(c.url.toLocalFile(), [&](ShortcutItem& added) {
            added.name = c.name;
            added.keyCombo = combo;
        });
    }
    // Asked straight after the change, so that the answer is about this save. On failure the card
    // closes without claiming that the key was bound.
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

// Empty when no candidate is selected, which differs from a candidate whose name is empty.
std::optional<QString> QuickCapture::selectedCandidateName() const {
    const Candidate* selected = selectedCandidate();
    if (!selected) return std::nullopt;
    return selected->name;
}

}  // namespace skimbolt
