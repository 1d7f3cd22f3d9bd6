/*
 * Plays scripted self-tests of the capture card, the modifier-key gestures and the file manager's
 * selection, and writes their verdicts to the debug log. Registration fills a bundle of functions
 * over the live objects and puts each test under a name in the debug hooks. A test then runs as a
 * chain of timers on the bundle's clock, each step giving the application time to react before the
 * next one looks. Accessibility reads, including the tree dump, run on a pool thread instead,
 * because the file manager may be slow to answer.
 */
#include "diagnostics/capture_self_tests.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QPointer>
#include <QSaveFile>
#include <QThreadPool>
#include <memory>

#include "capture/file_manager_selection.h"
#include "capture/quick_capture.h"
#include "core/debug_log.h"
#include "diagnostics/accessibility_dump.h"
#include "diagnostics/debug_hooks.h"
#include "diagnostics/result_line.h"
#include "diagnostics/test_keys.h"
#include "platform/accessible_tree.h"
#include "platform/clock.h"
#include "platform/main_thread.h"
#include "platform/workspace.h"

namespace skimbolt::selftest {

namespace {

using std::chrono::milliseconds;

const QString kCaptureName = QStringLiteral("skimbolt-capture-test.txt");
const QString kRetargetBName = QStringLiteral("skimbolt-retarget-b.txt");

QString capturePath(const CaptureTestServices& s) {
    return s.folder + QLatin1Char('/') + kCaptureName;
}

// These codes go to postKey as synthetic presses, and to the card directly through bind and
// handlePanelKey.
constexpr uint16_t kControlL = 59;
constexpr uint16_t kAltL = 58;
constexpr uint16_t kDown = 125;
constexpr uint16_t kNine = 25;
constexpr uint16_t kDelete = 51;

// What stands at a fixed test path: nothing, a regular file of ours, or something else.
enum class TestPath { missing, ours, foreign };

// lstat looks at the path itself, so a symbolic link is foreign even if it leads to a file of
// ours. Any failure of the call counts as missing.
TestPath testPathState(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return TestPath::missing;
    return S_ISREG(info.st_mode) && info.st_uid == ::getuid() ? TestPath::ours : TestPath::foreign;
}

// Only a file of ours is removed: another user's file at the same path stays.
void removeOwnTestFile(const QString& path) {
    if (testPathState(path) == TestPath::ours) ::unlink(QFile::encodeName(path).constData());
}

// Delays count from the moment of the call, so several calls in a row lay out one timeline. The
// timer holds its own copy of the services, since the caller's reference need not last until it
// fires.
void postAt(const CaptureTestServices& services, milliseconds at, uint16_t key, bool down) {
    services.clock->after(at, [services, key, down] { services.postKey(key, down); });
}

std::optional<RunningApp> runningFileManager() {
    for (const RunningApp& app : Workspace::shared().runningApplications())
        if (FileManagerSelection::isFileManager(app)) return app;
    return std::nullopt;
}

// The accessible tree blocks on the file manager for as long as it takes to answer: it is read
// on a worker, and what `read` made of it reaches `then` on the main thread.
template <typename Read, typename Then>
void readFileManagerTree(pid_t pid, Read read, Then then) {
    // `read` runs on the pool thread and may be handed a null tree, so it has to check.
    QThreadPool::globalInstance()->start([pid, read, then] {
        std::unique_ptr<AccessibleTree> tree = AccessibleTree::open(pid);
        auto result = read(tree.get());
        // The tree is closed here, on the thread that opened it and before the result is posted.
        // What `read` returns must therefore not refer to the tree or its elements.
        tree.reset();
        onMain([then, result] { then(result); });
    });
}

// One element of the file manager's tree as the dump reads it.
class TreeDumpElement final : public DumpElement {
public:
    // Keeps a reference to the tree, so an element must not outlive it; the dump is done with its
    // elements before the tree is closed.
    TreeDumpElement(AccessibleTree& tree, AccessibleElement element)
        : tree_(tree), element_(std::move(element)) {}

    std::optional<QString> role() override { return tree_.role(element_); }
    // Counted whole: an empty selection is 0, a large one is not cut at the scan's length.
    std::optional<int> selectedChildCount() override { return tree_.selectedChildCount(element_); }
    std::optional<int> selectedRowCount() override { return tree_.selectedRowCount(element_); }
    std::optional<QString> fileName() override {
        const auto url = tree_.fileURL(element_);
        // A URL that ends in a slash has no last component and counts as no file name, which the
        // dump writes as "-".
        if (!url || url->fileName().isEmpty()) return std::nullopt;
        return url->fileName();
    }
    // The children are fetched once and kept, so the count and the later childAt calls speak of
    // the same list even if the application changes meanwhile. A failed read becomes an empty
    // list.
    int childCount() override {
        if (!children_)
            children_ = tree_.children(element_).value_or(std::vector<AccessibleElement>{});
        return int(children_->size());
    }
    std::shared_ptr<DumpElement> childAt(int index) override {
        // The call to childCount() also fills children_, which the next line relies on.
        if (index < 0 || index >= childCount()) return nullptr;
        return std::make_shared<TreeDumpElement>(tree_, (*children_)[size_t(index)]);
    }
    bool selected() override { return tree_.isSelected(element_); }

private:
    AccessibleTree& tree_;
    AccessibleElement element_;
    std::optional<std::vector<AccessibleElement>> children_;
};

class FileManagerDumpTree final : public FileManagerTree {
public:
    // A null tree is accepted: both focus reads then give none, and the dump logs that there is no
    // focused window.
    explicit FileManagerDumpTree(AccessibleTree* tree) : tree_(tree) {}
    // The hook looks for a running file manager before it opens the tree, so the question is
    // already settled here.
    bool running() override { return true; }
    std::shared_ptr<DumpElement> focusedWindow() override {
        return wrap(tree_ ? tree_->focusedWindow() : std::nullopt);
    }
    std::shared_ptr<DumpElement> focusedElement() override {
        return wrap(tree_ ? tree_->focusedElement() : std::nullopt);
    }

private:
    // Dereferences tree_ only for an element that exists, and with a null tree both callers pass
    // none.
    std::shared_ptr<DumpElement> wrap(const std::optional<AccessibleElement>& element) {
        if (!element) return nullptr;
        return std::make_shared<TreeDumpElement>(*tree_, *element);
    }
    AccessibleTree* tree_;
};

}  // namespace

// Returns an empty string on success, else words that complete a log line after the path. A
// missing file is created and one of ours is replaced; a foreign one is left as it is.
QString writeOwnTestFile(const QString& path, const QByteArray& content) {
    if (testPathState(path) == TestPath::foreign) return QStringLiteral("is not a file of ours");
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write does
    // not leave a half-written file at the path.
    QSaveFile file(path);
    // A test of a file that is not there would fail for a reason it does not name.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        return QStringLiteral("could not be written");
    return QString();
}

// Binds a key to a test file through the card, checks it, then deletes it through the card and
// checks again. Counted from the start, the card is presented at 0 ms, the key bound at 400 and
// verified at 700, the card presented again at 1700, Delete pressed at 2000 and the removal
// verified at 2300.
void runCaptureTest(const CaptureTestServices& services) {
    if (!services.alive()) return;
    const QString captureFile = capturePath(services);
    debugLog(QStringLiteral("CAPTEST: start"));
    if (const QString failure = writeOwnTestFile(captureFile, "skimbolt capture test");
        !failure.isEmpty()) {
        debugLog(QLatin1String("CAPTEST: ") + captureFile + QLatin1Char(' ') + failure + kArrow +
                 verdict(false));
        return;
    }
    services.present(captureFile);
    services.clock->after(milliseconds(400), [services, captureFile] {
        // A card that is not showing skips the bind but does not end the test: the verify step
        // still runs and logs what it finds.
        if (services.isShowing()) {
            // Holds the card open well beyond the steps that follow, so that it does not close by
            // itself in between.
            services.armDismissTimer(10000);
            services.bind(kNine, 0);
        }
        services.clock->after(milliseconds(300), [services, captureFile] {
            if (!services.alive()) return;
            const auto found = services.comboForPath(captureFile);
            // Flattens two levels: no entry for the path, and an entry that has no combination.
            // Either one fails the check.
            const std::optional<KeyCombo> combo = found ? *found : std::nullopt;
            // The card adds Ctrl+Alt to the pressed key.
            const bool ok = combo && combo->keyCode == kNine &&
                            combo->modifiers.rawValue == (KeyCombo::ModifierFlags::kControl |
                                                          KeyCombo::ModifierFlags::kOption);
            debugLog(QLatin1String("CAPTEST: bind verify") + kArrow + verdict(ok) +
                     QLatin1String(" (") +
                     (combo ? combo->displayString() : QStringLiteral("none")) + QLatin1Char(')'));
            services.clock->after(milliseconds(1000), [services, captureFile] {
                // Brings the test file's card up again, as Delete acts on the card's current
                // candidate.
                services.present(captureFile);
                services.clock->after(milliseconds(300), [services, captureFile] {
                    // A retarget in between would have Delete remove one of the user's own
                    // shortcuts: press it only on the test file's card.
                    const bool ours = services.selectedCandidateName() == kCaptureName;
                    if (ours) services.handlePanelKey(kDelete, 0);
                    services.clock->after(milliseconds(300), [services, captureFile, ours] {
                        // Here the entry itself must be gone; one that had merely lost its
                        // combination would still have a value and fail.
                        const bool removed =
                            services.alive() && !services.comboForPath(captureFile).has_value();
                        // Without the key press the verdict is a failure, even if no entry is
                        // found.
                        debugLog(QLatin1String("CAPTEST: remove verify") + kArrow +
                                 verdict(ours && removed));
                        // Done whatever the verdict was.
                        removeOwnTestFile(captureFile);
                    });
                });
            });
        });
    });
}

// Two taps of Ctrl: down at 0 ms, up at 80, down at 250, up at 330. The card is looked for at 1200
// ms and dismissed at 1700.
void runDoubleTapTest(const CaptureTestServices& services) {
    debugLog(QStringLiteral("TAPTEST: start (posting synthetic Ctrl tap-tap)"));
    for (const int start : {0, 250}) {
        postAt(services, milliseconds(start), kControlL, true);
        postAt(services, milliseconds(start + 80), kControlL, false);
    }
    services.clock->after(milliseconds(1200), [services] {
        debugLog(QLatin1String("TAPTEST: card shown") + kArrow + verdict(services.isShowing()));
        services.clock->after(milliseconds(500), [services] { services.dismiss(); });
    });
}

// Presses Ctrl+Alt twice and releases it in a different order each time, because either order has
// to count as the gesture. The first press should open the popover and the second should close it,
// so part B builds on the state part A leaves.
void runMenuComboTest(const CaptureTestServices& services) {
    debugLog(QStringLiteral("COMBOTEST: start (posting synthetic Ctrl+Alt press/release)"));
    postAt(services, milliseconds(0), kControlL, true);
    postAt(services, milliseconds(80), kAltL, true);
    postAt(services, milliseconds(250), kAltL, false);
    postAt(services, milliseconds(330), kControlL, false);
    services.clock->after(milliseconds(1200), [services] {
        const bool open = services.alive() && services.popoverShown();
        debugLog(QLatin1String("COMBOTEST A (Alt up first): popover open") + kArrow +
                 verdict(open));
        // These delays count from the check of part A at 1200 ms: Ctrl goes down at 1400 and Alt
        // at 1480, Ctrl comes up at 1650 and Alt at 1730. Part B is checked at 2800.
        postAt(services, milliseconds(200), kControlL, true);
        postAt(services, milliseconds(280), kAltL, true);
        postAt(services, milliseconds(450), kControlL, false);
        postAt(services, milliseconds(530), kAltL, false);
        services.clock->after(milliseconds(1600), [services] {
            const bool alive = services.alive();
            // If the services are no longer alive, the popover counts as still open: the test
            // fails instead of passing on a question it could not ask. The cleanup below then
            // leaves the popover alone.
            const bool stillOpen = !alive || services.popoverShown();
            debugLog(QLatin1String("COMBOTEST B (Ctrl up first): popover closed") + kArrow +
                     verdict(!stillOpen));
            if (stillOpen && alive) services.closePopover();
        });
    });
}

// Shows the card for one file, points it at a second while it is up, and checks that the card's
// candidate has followed.
void runRetargetTest(const CaptureTestServices& services) {
    debugLog(QStringLiteral("RETARGETTEST: start"));
    const QString fileA = services.folder + QStringLiteral("/skimbolt-retarget-a.txt");
    const QString fileB = services.folder + QLatin1Char('/') + kRetargetBName;
    for (const QString& file : {fileA, fileB}) {
        const QString failure = writeOwnTestFile(file, file == fileA ? "a" : "b");
        // Goes on to the next file; the first failure logs its verdict and ends the test before
        // any card is shown.
        if (failure.isEmpty()) continue;
        debugLog(QLatin1String("RETARGETTEST: ") + file + QLatin1Char(' ') + failure + kArrow +
                 verdict(false));
        // The first file, written before the second failed, is not left behind.
        if (file == fileB) removeOwnTestFile(fileA);
        return;
    }
    services.present(fileA);
    services.clock->after(milliseconds(400), [services, fileA, fileB] {
        services.retarget(fileB);
        services.clock->after(milliseconds(300), [services, fileA, fileB] {
            // A card without a candidate gives "?", which differs from the expected name and so
            // fails.
            const QString name = services.selectedCandidateName().value_or(QStringLiteral("?"));
            debugLog(QLatin1String("RETARGETTEST: target now '") + name + QLatin1Char('\'') +
                     kArrow + verdict(name == kRetargetBName));
            // The card goes first, so that it is not left presenting files that have been removed.
            services.dismiss();
            removeOwnTestFile(fileA);
            removeOwnTestFile(fileB);
        });
    });
}

// Brings the file manager to the front, presses Down and asks for the selected path. The press
// waits 600 ms for the activation and the question another 400 ms for the press to take effect.
void runFileManagerSelectionTest(const CaptureTestServices& services) {
    debugLog(QStringLiteral("FINDERAX: start"));
    const std::optional<RunningApp> manager = services.fileManager();
    if (!manager) {
        // Logged without a verdict: a file manager that is not running is neither a pass nor a
        // failure.
        debugLog(QStringLiteral("FINDERAX: file manager not running"));
        return;
    }
    services.activate(*manager);
    services.clock->after(milliseconds(600), [services] {
        services.postKey(kDown, true);
        services.postKey(kDown, false);
        services.clock->after(milliseconds(400), [services] {
            services.fileManagerSelection([](const std::optional<QString>& path) {
                debugLog(QLatin1String("FINDERAX: selection") + kArrow +
                         path.value_or(QStringLiteral("nil")) + QLatin1Char(' ') +
                         verdict(path.has_value()));
            });
        });
    });
}

void registerCaptureSelfTests(DebugHooks& hooks, CaptureTestServices delegate,
                              QuickCapture* capture) {
    // Shared by the hooks' closures, so the bundle lives as long as one of them is held. The
    // delegate must arrive with alive, folder, comboForPath, popoverShown and closePopover set;
    // the rest of what the tests use is filled in below.
    auto services = std::make_shared<CaptureTestServices>(std::move(delegate));
    // The capture ends with the application delegate, before the hooks do.
    const QPointer<QuickCapture> live(capture);
    services->clock = &Clock::system();
    services->present = [live](const QString& path) {
        if (live) live->present(path);
    };
    services->isShowing = [live] { return live && live->isShowing(); };
    services->armDismissTimer = [live](int ms) {
        if (live) live->holdOpenFor(ms);
    };
    services->bind = [live](uint16_t key, uint32_t modifiers) {
        if (live) live->bind(key, KeyCombo::ModifierFlags(modifiers));
    };
    services->handlePanelKey = [live](uint16_t key, uint32_t modifiers) {
        if (live) live->handlePanelKey(key, KeyCombo::ModifierFlags(modifiers));
    };
    services->retarget = [live](const QString& path) {
        if (live) live->retarget(QUrl::fromLocalFile(path));
    };
    services->dismiss = [live] {
        if (live) live->dismiss();
    };
    services->selectedCandidateName = [live]() -> std::optional<QString> {
        if (live) return live->selectedCandidateName();
        return std::nullopt;
    };
    services->fileManager = &runningFileManager;
    services->activate = [](const RunningApp& app) { Workspace::shared().activate(app, false); };
    services->fileManagerSelection = [](const std::function<void(std::optional<QString>)>& then) {
        // Looked up again, since the file manager may have quit after the test's own check. In
        // that case `then` is called at once, within this call; otherwise it runs later on the
        // main thread.
        const std::optional<RunningApp> manager = runningFileManager();
        if (!manager) return then(std::nullopt);
        readFileManagerTree(
            manager->pid,
            [](AccessibleTree* tree) -> std::optional<QUrl> {
                if (!tree) return std::nullopt;
                return FileManagerSelection::viaAccessibility(*tree);
            },
            [then](const std::optional<QUrl>& url) {
                // A selection whose URL is not a local file is reported as none, which the test
                // logs as nil and a failure.
                then(url && url->isLocalFile() ? std::optional(url->toLocalFile()) : std::nullopt);
            });
    };
    services->postKey = &postTestKey;
    hooks.setTest(QStringLiteral("capturetest"), [services] { runCaptureTest(*services); });
    hooks.setTest(QStringLiteral("doubletaptest"), [services] { runDoubleTapTest(*services); });
    hooks.setTest(QStringLiteral("menucombotest"), [services] { runMenuComboTest(*services); });
    hooks.setTest(QStringLiteral("retargettest"), [services] { runRetargetTest(*services); });
    hooks.setTest(QStringLiteral("finderaxtest"),
                  [services] { runFileManagerSelectionTest(*services); });
}

// Without a running file manager the hook writes nothing at all.
void registerAccessibilityDump(DebugHooks& hooks) {
    hooks.setTest(QStringLiteral("axdump"), [] {
        const std::optional<RunningApp> manager = runningFileManager();
        if (!manager) return;
        // The dump's lines are written from the reading thread; the log takes any thread.
        readFileManagerTree(
            manager->pid,
            [](AccessibleTree* tree) {
                // Lives only within the read, so the elements it hands out are gone before the
                // tree is closed.
                FileManagerDumpTree dump(tree);
                dumpFileManager(dump);
                // The value is ignored; readFileManagerTree stores what `read` returns, so it has
                // to return something.
                return 0;
            },
            [](int) {});
    });
}

}  // namespace skimbolt::selftest
