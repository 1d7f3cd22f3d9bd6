// The capture card's slow candidates in a private X session: a real file manager (pcmanfm on
// the session's accessibility bus, and without it through the clipboard) and Chromium showing
// a page served from this machine.
#include <gtest/gtest.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QStandardPaths>
#include <atomic>
#include <cstring>
#include <deque>
#include <thread>

#include "core/storage_service.h"
#include "desktop/desktop_support.h"
#include "platform/accessible_tree.h"
#include "platform/linux/atspi_client.h"
#include "platform/paths.h"
#include "support/debug_log_lines.h"
#include "support/fake_service.h"
#include "support/headless_chromium.h"
#include "support/missing_program.h"
#include "support/qt_print.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

using testing::debugLogMessages;
using testing::Program;
using testing::runTool;
using testing::searchWindows;
using testing::stallLines;
using testing::stallsOver;
using testing::waitUntil;
using testing::watchdogOn;

// Gives an empty string when no window is active, so a caller that polls for a title sees a
// mismatch and tries again.
QString activeWindowName() {
    const unsigned long active = testing::activeWindowByXprop();
    if (!active) return {};
    return runTool("xdotool", {"getwindowname", QString::number(active)}).trimmed();
}

// xdotool prints one id per matching window, so empty output means no card. The anchored pattern
// keeps out windows that merely have these words in a longer title.
bool cardVisible() {
    return !searchWindows({"--onlyvisible", "--name", "^Skimbolt quick capture$"})
                .trimmed()
                .isEmpty();
}

// Both taps go out in one xdotool call, so the gap between them does not include the time to start
// a second process.
void doubleTap() {
    runTool("xdotool", {"keydown", "Control_L", "keyup", "Control_L", "keydown", "Control_L",
                        "keyup", "Control_L"});
}

// The list's contains() compares whole entries, so a log line that holds this text and more does
// not count.
bool logged(const QString& line) {
    return debugLogMessages(line).contains(line);
}

QString clipboardText() {
    return runTool("xclip", {"-selection", "clipboard", "-o"});
}

// Where pcmanfm shows an item, read from its accessible tree: the centre of the icon whose
// text is `name`.
std::optional<QPoint> itemCentre(pid_t pid, const QString& name) {
    AtspiClient client(QStringLiteral("capture-test"), 2000, false);
    const auto app = client.application(pid);
    if (!app) return std::nullopt;
    // Breadth-first walk from the application element. The cap of 800 elements ends it even if the
    // tree is huge or keeps changing, and the caller then gets nullopt, as for a name that was not
    // found.
    std::deque<AccessibleElement> queue{*app};
    for (int visited = 0; visited < 800 && !queue.empty(); ++visited) {
        const AccessibleElement e = queue.front();
        queue.pop_front();
        if (client.roleName(e) == QLatin1String("icon") && client.text(e) == name) {
            // Coordinate type 0 asks for screen coordinates, which is what the click helper's
            // mousemove expects. The argument must be a uint because the D-Bus signature is "u"; a
            // plain int would be sent as "i".
            const auto reply = client.call(e, "org.a11y.atspi.Component", "GetExtents",
                                           {QVariant::fromValue(uint(0))});
            if (!reply || reply->isEmpty()) return std::nullopt;
            int x = 0, y = 0, w = 0, h = 0;
            // The four numbers arrive as one D-Bus structure, so it has to be opened before they
            // can be read in order. An item at x 100 that is 48 wide gives a centre of 124.
            const auto argument = reply->first().value<QDBusArgument>();
            argument.beginStructure();
            argument >> x >> y >> w >> h;
            argument.endStructure();
            return QPoint(x + w / 2, y + h / 2);
        }
        const auto role = client.roleName(e);
        // Menus, menu bars and menu items all have "menu" in their role. Leaving out what lies
        // under them saves the visit budget for the file view.
        if (role && role->contains("menu")) continue;
        if (const auto next = client.children(e))
            queue.insert(queue.end(), next->begin(), next->end());
    }
    return std::nullopt;
}

class CaptureCandidatesDesktopTest : public testing::TempHomeTest {
protected:
    // A fatal failure in SetUp keeps googletest from running the test body, so no test goes on
    // without a display.
    void SetUp() override {
        ASSERT_TRUE(qEnvironmentVariableIsSet("DISPLAY")) << "run through run_in_x_session.sh";
    }

    // The configuration has to be on disk before the launch, since the program is a separate
    // process and the file is how the test hands it its settings. An empty `fileManagerCopy`
    // leaves the question of copying open; true and false answer it beforehand.
    void startSkimbolt(std::optional<bool> fileManagerCopy) {
        AppConfiguration config;
        config.didOnboard = true;
        config.seenOnboardingVersion = 2;
        config.fileManagerCopy = fileManagerCopy;
        ASSERT_TRUE(StorageService(Paths::configDirectory()).save(config));
        ASSERT_TRUE(testing::launchSkimbolt(skimbolt));
    }

    // pcmanfm showing `folder`, in front; with `accessible` it joins the accessibility bus.
    void startFileManager(const QString& folder, bool accessible) {
        // A skip or a failed assertion returns from this helper alone, not from the test, so
        // callers check IsSkipped() before they go on.
        if (QStandardPaths::findExecutable("pcmanfm").isEmpty())
            SKIMBOLT_SKIP_FOR_MISSING("pcmanfm is not installed (scripts/deps)");
        if (accessible) {
            // GTK 2 reaches the bus through these modules once the desktop asks for it.
            qputenv("GTK_MODULES", "gail:atk-bridge");
            qunsetenv("NO_AT_BRIDGE");
            QDBusMessage enable = QDBusMessage::createMethodCall(
                "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set");
            // Properties.Set takes its value as a variant. Without the QDBusVariant wrapper the
            // bool would be sent bare and the call would not match the method's signature.
            enable.setArguments(
                {"org.a11y.Status", "IsEnabled", QVariant::fromValue(QDBusVariant(true))});
            ASSERT_EQ(QDBusConnection::sessionBus().call(enable).type(),
                      QDBusMessage::ReplyMessage);
        } else {
            // Both branches settle both variables, because qputenv changes the test process itself
            // and would otherwise carry one test's choice into the next one run in the same
            // process. The file manager inherits them, so this must come before its start.
            qunsetenv("GTK_MODULES");
            qputenv("NO_AT_BRIDGE", "1");
        }
        ASSERT_TRUE(fileManager.start("pcmanfm", {"--no-desktop", folder}));
        // The window is recognised by the folder's last path component: a folder ending in
        // "/files" is awaited as "files".
        const QString title = QDir(folder).dirName();
        // Later key presses go to whichever window has the focus, so nothing may be typed until
        // this one is in front.
        ASSERT_TRUE(waitUntil([&] { return activeWindowName() == title; }, 60000))
            << activeWindowName().toStdString();
    }

    void click(const QPoint& at) {
        runTool("xdotool",
                {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    }

    // Loads the stored file anew on each call, which lets a wait notice what the other process has
    // written since.
    std::vector<ShortcutItem> saved() const {
        return StorageService(Paths::configDirectory()).load().shortcuts;
    }

    QString makeFolder(const QStringList& files) {
        const QString folder = QDir(home.path()).filePath("files");
        for (const QString& f : files) testing::writeFile(folder + "/" + f, "x");
        return folder;
    }

    // The copy fallback's start: one file selected in a file manager that hides its tree, and
    // the program running, allowed to copy. The folder it made.
    QString startCopyFallback() {
        // With a single file in the folder, ctrl+a selects exactly that file. No item position is
        // needed, which the hidden tree could not give.
        const QString folder = makeFolder({"only.txt"});
        startFileManager(folder, false);
        if (IsSkipped() || HasFatalFailure()) return folder;
        startSkimbolt(true);
        runTool("xdotool", {"key", "ctrl+a"});
        return folder;
    }

    testing::FakeService service;  // the program's web requests stay on this machine
    // Members are destroyed in reverse order, so both programs' objects go before `service`, which
    // is there for as long as they are.
    Program skimbolt;
    Program fileManager;
};

TEST_F(CaptureCandidatesDesktopTest, TheFileManagersSelectionComesFirstAndFollowsAClick) {
    const QString folder = makeFolder({"alpha.txt", "beta.txt", "gamma.txt"});
    startFileManager(folder, true);
    if (IsSkipped()) return;
    // Copying is refused here, so the selection has to come from the accessibility tree and cannot
    // arrive by way of the clipboard.
    startSkimbolt(false);
    std::optional<QPoint> beta, gamma;
    // Both positions are read before the card opens. The second one is used only later, with the
    // card showing, and so relies on the file manager's window staying where it is.
    ASSERT_TRUE(waitUntil([&] {
        beta = itemCentre(pid_t(fileManager.process.processId()), "beta.txt");
        gamma = itemCentre(pid_t(fileManager.process.processId()), "gamma.txt");
        return beta && gamma;
    })) << "pcmanfm's items are not on the accessibility bus";
    click(*beta);

    doubleTap();
    // This line is the one waited for. The checks after it read the log and the screen just once,
    // so they hold only if their effects are there by the time it is written.
    ASSERT_TRUE(waitUntil([] { return logged("capture: finder candidate resolved 'beta.txt'"); }))
        << debugLogMessages().join('\n').toStdString();
    EXPECT_TRUE(cardVisible());
    EXPECT_TRUE(logged("capture: finder selection via AX 'beta.txt'"));
    EXPECT_FALSE(debugLogMessages("capture: AX selection scan").isEmpty());

    // A click on another file while the card shows makes that file the card's target.
    click(*gamma);
    ASSERT_TRUE(waitUntil([] { return logged("capture: retarget → 'gamma.txt'"); }))
        << debugLogMessages().join('\n').toStdString();
    EXPECT_TRUE(cardVisible());
    runTool("xdotool", {"key", "k"});
    // The temporary home starts without shortcuts, so a size of 1 means that this key press stored
    // its target, and once only.
    ASSERT_TRUE(waitUntil([&] { return saved().size() == 1; }));
    EXPECT_EQ(saved()[0].targetPath, folder + "/gamma.txt");
}

// A selection of more files than a selection scan lists is counted whole, as the accessibility
// dump reports it.
TEST_F(CaptureCandidatesDesktopTest, ALargeSelectionIsCountedWhole) {
    QStringList files;
    // The number is padded to two digits, giving "file-00.txt" up to "file-11.txt".
    for (int i = 0; i < 12; ++i) files << QStringLiteral("file-%1.txt").arg(i, 2, 10, QChar('0'));
    startFileManager(makeFolder(files), true);
    if (IsSkipped()) return;
    const pid_t pid = pid_t(fileManager.process.processId());
    // Selecting waits until the first item can be found on the bus, since ctrl+a in a view that is
    // still empty would select nothing.
    ASSERT_TRUE(waitUntil([&] { return itemCentre(pid, "file-00.txt").has_value(); }))
        << "pcmanfm's items are not on the accessibility bus";
    runTool("xdotool", {"key", "--clearmodifiers", "ctrl+a"});
    // The element holding the selection: the first below the window that counts more than one.
    std::optional<int> counted;
    ASSERT_TRUE(waitUntil([&] {
        const std::unique_ptr<AccessibleTree> tree = AccessibleTree::open(pid);
        // A tree that can't be opened, or one without a focused window yet, counts as "not ready":
        // the wait simply tries again.
        const std::optional<AccessibleElement> window = tree ? tree->focusedWindow() : std::nullopt;
        if (!window) return false;
        std::deque<AccessibleElement> queue{*window};
        for (int visited = 0; visited < 800 && !queue.empty(); ++visited) {
            const AccessibleElement e = queue.front();
            queue.pop_front();
            // A container may report its selection as children or as table rows, so both counts
            // are asked for, and one that is absent is passed over. Requiring more than one also
            // passes over elements with a single selected entry, such as a list with one current
            // row.
            for (const std::optional<int> n :
                 {tree->selectedChildCount(e), tree->selectedRowCount(e)})
                if (n && *n > 1) {
                    // Kept outside the wait for the failure message. If a poll finds 10 selected,
                    // it stores 10 and returns false, and the next poll starts from the window
                    // again; the message then shows the last count seen, or -1 if none was.
                    counted = n;
                    return *n == 12;
                }
            const auto role = tree->role(e);
            if (role && role->contains("menu")) continue;
            if (const auto next = tree->children(e))
                queue.insert(queue.end(), next->begin(), next->end());
        }
        return false;
    })) << "counted "
        << counted.value_or(-1);
}

TEST_F(CaptureCandidatesDesktopTest, WithoutItsTreeTheSelectionIsCopiedAndTheClipboardKept) {
    if (QStandardPaths::findExecutable("xclip").isEmpty())
        SKIMBOLT_SKIP_FOR_MISSING("xclip is missing");
    const QString folder = startCopyFallback();
    if (IsSkipped() || HasFatalFailure()) return;

    // The user's own clipboard, served by xclip.
    const QString words = QDir(home.path()).filePath("words");
    testing::writeFile(words, "the user's words");
    // An X clipboard lives only as long as a process answers for it, so xclip is started detached
    // and stays behind to serve the words.
    ASSERT_TRUE(QProcess::startDetached("xclip", {"-selection", "clipboard", "-i", words}));
    // xclip takes the clipboard at some moment after its start. Tapping earlier could let the
    // program find a clipboard that does not hold the words yet.
    ASSERT_TRUE(waitUntil([] { return clipboardText() == "the user's words"; }));

    doubleTap();
    ASSERT_TRUE(waitUntil([] { return logged("capture: finder candidate resolved 'only.txt'"); }))
        << debugLogMessages().join('\n').toStdString();
    EXPECT_TRUE(debugLogMessages("capture: finder selection failed").isEmpty());
    // Read once, without waiting: the words must already be back when the candidate is logged as
    // resolved.
    EXPECT_EQ(clipboardText(), "the user's words");
    runTool("xdotool", {"key", "k"});
    ASSERT_TRUE(waitUntil([&] { return saved().size() == 1; }));
    EXPECT_EQ(saved()[0].targetPath, folder + "/only.txt");
}

// The first copy asks the user; the dialog answered, the file manager is in front again a moment
// later, and only then is its selection copied.
TEST_F(CaptureCandidatesDesktopTest, TheSelectionIsCopiedRightAfterTheUserAllowsIt) {
    // The same start as the copy fallback, except that the configuration leaves the consent
    // unanswered.
    const QString folder = makeFolder({"only.txt"});
    startFileManager(folder, false);
    if (IsSkipped() || HasFatalFailure()) return;
    startSkimbolt(std::nullopt);
    runTool("xdotool", {"key", "ctrl+a"});

    doubleTap();
    // The title has to be equal, not just similar, so the card's "Skimbolt quick capture" is not
    // taken for the dialog.
    ASSERT_TRUE(waitUntil([] { return activeWindowName() == "Skimbolt"; }))
        << "no consent dialog in front: " << debugLogMessages().join('\n').toStdString();
    runTool("xdotool", {"key", "Return"});  // "Allow", the dialog's default
    ASSERT_TRUE(waitUntil([] { return logged("capture: finder candidate resolved 'only.txt'"); }))
        << debugLogMessages().join('\n').toStdString();
    EXPECT_TRUE(logged("capture: file manager copy consent → allowed"));
    EXPECT_TRUE(debugLogMessages("capture: finder selection failed").isEmpty())
        << debugLogMessages().join('\n').toStdString();
    runTool("xdotool", {"key", "k"});
    ASSERT_TRUE(waitUntil([&] { return saved().size() == 1; }));
    EXPECT_EQ(saved()[0].targetPath, folder + "/only.txt");
}

// A program that holds a large image on the clipboard and hands it over in pieces (INCR), as
// owners do with screenshots.
class PiecewiseClipboardOwner {
public:
    // Opens its own X connection, takes the clipboard and only then starts the thread. Everything
    // the thread reads is set by that time, and afterwards it alone uses the connection until the
    // destructor has joined it, so just the stop flag needs to be atomic.
    explicit PiecewiseClipboardOwner(QByteArray image) : image_(std::move(image)) {
        c_ = xcb_connect(nullptr, nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        window_ = xcb_generate_id(c_);
        // The window is never mapped. It exists because a selection must be owned by a window and
        // requests for it are sent there.
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        for (auto [name, a] : {std::pair{"CLIPBOARD", &clipboard_},
                               {"TARGETS", &targets_},
                               {"INCR", &incr_},
                               {"image/png", &png_}}) {
            // Each atom costs a round trip to the server. The reply is allocated by xcb and
            // belongs to the caller, hence the free() below.
            auto* reply = xcb_intern_atom_reply(
                c_, xcb_intern_atom(c_, 0, uint16_t(strlen(name)), name), nullptr);
            *a = reply->atom;
            free(reply);
        }
        xcb_set_selection_owner(c_, window_, clipboard_, XCB_CURRENT_TIME);
        // xcb buffers requests, so without a flush the claim to the clipboard could sit unsent
        // while the thread waits for events.
        xcb_flush(c_);
        thread_ = std::thread([this] { serve(); });
    }
    ~PiecewiseClipboardOwner() {
        // The order matters: the thread sees the flag within about 50 ms when idle, the join waits
        // for that, and only then may the connection go. Closing it also destroys the window and
        // with it the ownership of the clipboard.
        stop_ = true;
        thread_.join();
        xcb_disconnect(c_);
    }

private:
    // The size of one piece. An image of 300 KiB is 307200 bytes, which makes four pieces of
    // 65536, one of 45056 and the empty one that ends the transfer.
    static constexpr int kPiece = 64 * 1024;

    void serve() {
        pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
        while (!stop_) {
            // The queue is asked before the socket is polled, because xcb may already have read
            // events into memory, and poll() would not report those. The 50 ms limit is what lets
            // the loop look at the stop flag when nothing arrives.
            xcb_generic_event_t* event = xcb_poll_for_event(c_);
            if (!event) {
                poll(&fd, 1, 50);
                continue;
            }
            // The top bit only marks events that came through SendEvent; masking it off leaves the
            // event's own type.
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_SELECTION_REQUEST)
                answer(*reinterpret_cast<xcb_selection_request_event_t*>(event));
            if (type == XCB_PROPERTY_NOTIFY)
                nextPiece(*reinterpret_cast<xcb_property_notify_event_t*>(event));
            free(event);
            xcb_flush(c_);
        }
    }
    // Answers one request: the property on the requestor's window is written first and the
    // notification is sent after it, since the requestor reads the property as soon as it is told.
    // The notification repeats the request's fields so that the requestor can match it.
    void answer(const xcb_selection_request_event_t& request) {
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = request.property;
        notify.time = request.time;
        if (request.target == targets_) {
            const xcb_atom_t offered[] = {targets_, png_};
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                                XCB_ATOM_ATOM, 32, 2, offered);
        } else if (request.target == png_) {
            const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
            // Deletions of the property must be subscribed to before the INCR marker is written.
            // Otherwise the requestor could delete it before anyone listens, and the transfer
            // would never move on.
            xcb_change_window_attributes(c_, request.requestor, XCB_CW_EVENT_MASK, &events);
            const uint32_t size = uint32_t(image_.size());
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                                incr_, 32, 1, &size);
            // One transfer is remembered at a time, so a new request for the image replaces one
            // that is under way. A request for TARGETS leaves this state untouched.
            requestor_ = request.requestor;
            property_ = request.property;
            sent_ = 0;
        } else {
            // A property of None tells the requestor that this format is refused.
            notify.property = XCB_NONE;
        }
        xcb_send_event(c_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&notify));
    }
    // The requestor took the last piece (deleted the property): the next, and an empty one last.
    void nextPiece(const xcb_property_notify_event_t& change) {
        // The subscription also reports this owner's own writes, as new values. Only a deletion of
        // the remembered property on the remembered window asks for more, and a negative `sent_`
        // means that no transfer is running.
        if (change.window != requestor_ || change.atom != property_ ||
            change.state != XCB_PROPERTY_DELETE || sent_ < 0)
            return;
        const int length = int(std::min<qsizetype>(kPiece, image_.size() - sent_));
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, requestor_, property_, png_, 8,
                            uint32_t(length), image_.constData() + sent_);
        // For 307200 bytes the offset goes 0, 65536, 131072, 196608, 262144, 307200. At the end
        // the length is 0, an empty property is written, and -1 closes the transfer so that its
        // deletion is ignored.
        sent_ = length ? sent_ + length : -1;
    }

    QByteArray image_;
    xcb_connection_t* c_;
    xcb_window_t window_ = 0, requestor_ = 0;
    xcb_atom_t clipboard_ = 0, targets_ = 0, incr_ = 0, png_ = 0, property_ = 0;
    // The offset of the next byte to hand over while a transfer runs, and -1 when there is none.
    qsizetype sent_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST_F(CaptureCandidatesDesktopTest, AClipboardHandedOverInPiecesIsGivenBackWhole) {
    if (QStandardPaths::findExecutable("xclip").isEmpty())
        SKIMBOLT_SKIP_FOR_MISSING("xclip is missing");
    const QString folder = startCopyFallback();
    if (IsSkipped() || HasFatalFailure()) return;

    QByteArray image(300 * 1024, '\0');
    // Fills the image with varied bytes (the first three are 0, 221 and 187), so a result that is
    // blank or cut short can't equal it.
    for (qsizetype i = 0; i < image.size(); ++i) image[i] = char((i * 7919) >> 3);
    // Collects xclip's output as raw bytes. runTool returns a QString, and decoding an image as
    // text would alter it.
    const auto clipboardImage = [] {
        QProcess xclip;
        xclip.start("xclip", {"-selection", "clipboard", "-t", "image/png", "-o"});
        xclip.waitForFinished(10000);
        return xclip.readAllStandardOutput();
    };
    {
        // The owner lives only inside this block. Once it is gone, the read after the block can
        // succeed only if someone else now serves the image.
        PiecewiseClipboardOwner owner(image);
        ASSERT_TRUE(waitUntil([&] { return clipboardImage() == image; }));
        doubleTap();
        ASSERT_TRUE(waitUntil([] {
            return logged("capture: finder candidate resolved 'only.txt'");
        })) << debugLogMessages().join('\n').toStdString();
    }
    // Compared inside EXPECT_TRUE so that a mismatch does not print two images of 300 KiB.
    EXPECT_TRUE(clipboardImage() == image) << "the image was not given back whole";
}

// A program that takes the clipboard and then never answers for it, as a hung one does.
class SilentClipboardOwner {
public:
    SilentClipboardOwner() {
        c_ = xcb_connect(nullptr, nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        const xcb_window_t window = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        auto* reply = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, 9, "CLIPBOARD"), nullptr);
        xcb_set_selection_owner(c_, window, reply->atom, XCB_CURRENT_TIME);
        free(reply);
        // Waiting for any reply makes the server work through the earlier requests first, so the
        // clipboard is already taken when the constructor returns. No event is read after this,
        // which is what makes the owner silent.
        free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }
    ~SilentClipboardOwner() { xcb_disconnect(c_); }

private:
    xcb_connection_t* c_;
};

TEST_F(CaptureCandidatesDesktopTest,
       AClipboardOwnerThatNeverAnswersHoldsNeitherTheScreenNorTheCopy) {
    const QString folder = startCopyFallback();
    if (IsSkipped() || HasFatalFailure()) return;
    SilentClipboardOwner owner;
    // Stalls logged during the start are not this test's concern: only the lines after this count
    // are looked at below.
    const qsizetype stallsBefore = stallLines().size();

    QElapsedTimer took;
    took.start();
    doubleTap();
    ASSERT_TRUE(waitUntil([] { return logged("capture: finder candidate resolved 'only.txt'"); }))
        << debugLogMessages().join('\n').toStdString();
    // The owner's silence costs one bounded wait, then the file manager's copy is read.
    EXPECT_LT(took.elapsed(), 3000);
    // Without the watchdog the absence of stall lines would prove nothing, so the check is made
    // only when it runs.
    if (watchdogOn()) {
        const QStringList stalls = stallLines().mid(stallsBefore);
        EXPECT_TRUE(stallsOver(stalls, 250, QString()).isEmpty())
            << stalls.join('\n').toStdString();
    }
    runTool("xdotool", {"key", "k"});
    ASSERT_TRUE(waitUntil([&] { return saved().size() == 1; }));
    EXPECT_EQ(saved()[0].targetPath, folder + "/only.txt");
}

TEST_F(CaptureCandidatesDesktopTest, ChromiumsTabComesBeforeChromium) {
    const QString chromium = QStandardPaths::findExecutable("chromium");
    if (chromium.isEmpty()) SKIMBOLT_SKIP_FOR_MISSING("chromium is not installed");
    const QString pages = home.path() + "/pages";
    testing::writeFile(pages + "/a.html", "<title>Page A</title>A");
    testing::PageServer server;
    QString error;
    ASSERT_TRUE(server.start(pages, &error)) << error.toStdString();
    // A windowed browser with a profile folder named on its command line, as the README advises:
    // its windows' class is then "chromium (<folder>)", "Chromium", still Debian's Chromium.
    const QString profile = Paths::configHome() + "/chromium";
    Program browser;
    ASSERT_TRUE(browser.start(
        chromium, {"--no-sandbox", "--remote-debugging-port=0", "--user-data-dir=" + profile,
                   "--no-first-run", "--no-default-browser-check", "--disable-gpu",
                   "--disable-background-networking", "--disable-sync", "--password-store=basic",
                   server.url("a.html")}));
    ASSERT_TRUE(waitUntil(
        [&] {
            // With port 0 Chromium picks a port itself and writes it to this file in its profile.
            // Both the file and the page's title are awaited, so the browser can be reached and is
            // in front before the program starts.
            return QFile::exists(profile + "/DevToolsActivePort") &&
                   activeWindowName().startsWith("Page A");
        },
        60000))
        << activeWindowName().toStdString();
    startSkimbolt(std::nullopt);

    doubleTap();
    ASSERT_TRUE(waitUntil([] { return logged("capture: browser tab candidate 'Page A'"); }))
        << debugLogMessages().join('\n').toStdString();
    const QStringList trigger = debugLogMessages("capture: trigger");
    // One double tap must be taken as exactly one trigger, and that entry has to name the browser.
    ASSERT_EQ(trigger.size(), 1);
    EXPECT_TRUE(trigger[0].contains("Chromium")) << trigger[0].toStdString();
    runTool("xdotool", {"key", "k"});
    ASSERT_TRUE(waitUntil([&] { return saved().size() == 1; }));
    EXPECT_EQ(saved()[0].targetType, ShortcutItem::TargetType::browserTab);
    EXPECT_EQ(saved()[0].targetPath, server.url("a.html"));
    EXPECT_EQ(saved()[0].name, "Page A");
}

// Two windows of a browser started on a fixed port (no DevToolsActivePort to read), each with a
// current tab: the card offers the tab of the window in front, whichever that is.
TEST_F(CaptureCandidatesDesktopTest, TheCardOffersTheTabOfTheBrowserWindowInFront) {
    if (QStandardPaths::findExecutable("chromium").isEmpty())
        SKIMBOLT_SKIP_FOR_MISSING("chromium is not installed");
    const QString pages = home.path() + "/pages";
    testing::writeFile(pages + "/design.html", "<title>Design Doc - Skyline</title>D");
    testing::writeFile(pages + "/wiki.html", "<title>Team Wiki - Home</title>W");
    testing::PageServer server;
    QString error;
    ASSERT_TRUE(server.start(pages, &error)) << error.toStdString();
    testing::WindowedChromium browser;
    ASSERT_TRUE(browser.start(testing::WindowedChromium::freePort(), {server.url("design.html")}));
    ASSERT_TRUE(waitUntil([] { return activeWindowName() == "Design Doc - Skyline - Chromium"; }));
    // The window's id is noted while it is in front, because the next window opened takes that
    // place.
    const unsigned long design = testing::activeWindowByXprop();
    ASSERT_TRUE(browser.openWindow({server.url("wiki.html")}));
    ASSERT_TRUE(waitUntil([] { return activeWindowName() == "Team Wiki - Home - Chromium"; }));
    const unsigned long wiki = testing::activeWindowByXprop();
    QFile::remove(Paths::configHome() + "/chromium/DevToolsActivePort");
    startSkimbolt(std::nullopt);

    // Brings the given window to the front, taps, and checks the one tab candidate logged since.
    // An ASSERT in here leaves only the lambda, not the test.
    const auto offered = [&](unsigned long front, const QString& title) {
        ASSERT_TRUE(testing::activate(front));
        // The count so far is also the index of the next message: 0 for the first call, 1 for the
        // second. Reading it with value() gives an empty string when there is no such entry, so
        // the check fails without an out-of-range access.
        const int before = int(debugLogMessages("capture: browser tab candidate").size());
        doubleTap();
        ASSERT_TRUE(waitUntil([&] {
            return debugLogMessages("capture: browser tab candidate").size() > before;
        })) << debugLogMessages().join('\n').toStdString();
        EXPECT_EQ(debugLogMessages("capture: browser tab candidate").value(before),
                  "capture: browser tab candidate '" + title + "'");
    };
    offered(wiki, "Team Wiki - Home");
    runTool("xdotool", {"key", "Escape"});
    // The first card has to be gone before the other window is activated and tapped, so that the
    // second offer comes from a new card.
    ASSERT_TRUE(waitUntil([] { return !cardVisible(); }));
    // This window was opened first and is now behind the other, so offering its tab shows that the
    // choice follows the window in front and not the newest one.
    offered(design, "Design Doc - Skyline");
    // Bound, it is the tab of the window in front.
    runTool("xdotool", {"key", "k"});
    ASSERT_TRUE(waitUntil([&] { return saved().size() == 1; }));
    EXPECT_EQ(saved()[0].targetType, ShortcutItem::TargetType::browserTab);
    EXPECT_EQ(saved()[0].targetPath, server.url("design.html"));
    EXPECT_EQ(saved()[0].name, "Design Doc - Skyline");
}

}  // namespace
}  // namespace skimbolt
